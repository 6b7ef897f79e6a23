#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvelt {

class TableViewDataSource;
class TableViewDelegate;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle };
enum class TableViewScrollPosition { None = 0, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine, SingleLineEtched };

// A scrolling list of rows in sections.
//
// Only the rows inside the visible bounds have cells (`cellForRowAtIndexPath` answers none for the
// others); a cell that scrolls out goes to a reuse pool under its identifier and comes back through
// `dequeueReusableCellWithIdentifier`. The table keeps the selection itself, by index path, and sets
// each cell's selected state whenever it shows the cell, so reuse never carries a selection over.
//
// Touches: a touch on a row highlights its cell; the lift selects it (with multiple selection a tap on
// a selected row deselects it), asking the delegate's will-select/will-deselect and then telling
// did-select/did-deselect. Gesture recognisers on the table's ancestors see the lift first. If the
// table starts scrolling the touch is cancelled and nothing is selected.
//
// Editing: `setEditing(true)` shows each row's editing control (the delegate's editing style, Delete by
// default); tapping a delete control shows the row's "Delete" button, tapping that asks the data source
// to commit the delete, which then calls `deleteRowsAtIndexPaths`. A touch elsewhere while the button
// shows only hides it.
class TableView : public ScrollView {
public:
    static std::shared_ptr<TableView> create(const Rect& frame, TableViewStyle style = TableViewStyle::Plain)
    {
        return make<TableView>(frame, style);
    }

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    // Behind the rows, as large as the visible bounds; it does not scroll.
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    // Asks the data source again for everything; clears the selection.
    void reloadData();
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;

    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    // `point` in the table's coordinates (content coordinates).
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect) const;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    std::shared_ptr<View> headerViewForSection(int section) const;
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // Selection
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
    bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool allows) { allowsMultipleSelectionDuringEditing_ = allows; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Programmatic selection: no delegate calls.
    void selectRowAtIndexPath(const IndexPath& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // Editing
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    static constexpr double groupedInset = 10;

protected:
    friend class View; // View::make constructs it
    TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {}
    void didInit() override;
    void didScroll() override;

private:
    friend class TableViewCell;
    struct Section {
        double y = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
        std::vector<double> rowHeights;
    };

    void computeSections();
    void ensureSections() const;
    void tile();
    // Measures the sections again and tiles rows and headers.
    void retileAll();
    // After rows were inserted or deleted: moves the visible cells and the selection to the index paths
    // `remap` gives (none: dropped), then retiles unless inside beginUpdates/endUpdates.
    void moveRows(const std::function<std::optional<IndexPath>(const IndexPath&)>& remap);
    void recycle(const IndexPath& indexPath);
    void configure(TableViewCell& cell, const IndexPath& indexPath);
    void tileHeaders();
    bool validIndexPath(const IndexPath& indexPath) const;
    void tapRow(const IndexPath& indexPath);
    void setSelected(const IndexPath& indexPath, bool selected, bool animated);
    void hideDeleteConfirmation();
    void deleteControlTapped(const TableViewCell& cell);
    void deleteConfirmed(const TableViewCell& cell);
    void accessoryTapped(const TableViewCell& cell);
    bool inUpdates() const { return updateDepth_ > 0; }

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = 22;
    double sectionFooterHeight_ = 22;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::white(0.88);
    std::shared_ptr<View> backgroundView_;

    mutable std::vector<Section> sections_;
    mutable bool needsReload_ = true;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    std::map<int, std::shared_ptr<View>> headers_;
    std::set<IndexPath> selected_;

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    bool allowsMultipleSelectionDuringEditing_ = false;
    bool editing_ = false;
    int updateDepth_ = 0;
    bool tiling_ = false;

    std::optional<IndexPath> touchedRow_;
    bool swallowTouch_ = false;
    std::optional<IndexPath> deleteConfirmationRow_;
};

} // namespace morvelt
