#pragma once

#include "platform/ui/View.h"

#include <string>

namespace morvelt {

class Button;
class ImageView;
class Label;
class TableView;

// Platform numbering.
enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None = 0, Blue, Gray };
enum class TableViewCellEditingStyle { None = 0, Delete, Insert };

// One row of a table. Layers, back to front: the background view, the selected-background view (shown
// while the cell is selected or highlighted, unless the selection style is None), the editing control
// (while editing), the content view with the image view and the text labels, the accessory, and the
// delete-confirmation button (while asked to confirm a delete).
//
// Styles: Default shows the image and one text label; Subtitle puts the detail label under the text;
// Value1 puts the detail at the right, Value2 at the left in blue. The table sets `selected` on every
// cell it shows from its own selection, so a reused cell shows the state of its new row.
class TableViewCell : public View {
public:
    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style, const std::string& reuseIdentifier)
    {
        return make<TableViewCell>(style, reuseIdentifier);
    }

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before the table hands the cell out again from its reuse pool.
    virtual void prepareForReuse();

    std::shared_ptr<View> contentView() const { return contentView_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }
    std::shared_ptr<Label> textLabel() const { return textLabel_; }
    // None in the Default style.
    std::shared_ptr<Label> detailTextLabel() const { return detailTextLabel_; }

    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // The one shown while selected: the view set, or a plain one in the selection style's colour.
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    // Where the accessory (the view, or the standard one the renderer draws) lies.
    Rect accessoryRect() const;
    // The standard detail-disclosure button (DetailDisclosureButton type only).
    std::shared_ptr<Button> detailDisclosureButton() const { return disclosureButton_; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    std::shared_ptr<Button> editingControl() const { return editingControl_; }
    std::shared_ptr<Button> deleteConfirmationButton() const { return deleteConfirmationButton_; }

    void layoutSubviews() override;

    static constexpr double editingIndent = 32;

protected:
    friend class View; // View::make constructs it
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    void didInit() override;

private:
    friend class TableView;
    void setEditingStyle(TableViewCellEditingStyle style);
    void setShowingDeleteConfirmation(bool showing);
    void updateSelectionLook();
    double accessoryWidth() const;
    // The table's handlers for the cell's own buttons.
    void wire(const std::shared_ptr<Button>& button, void (TableView::*handler)(const TableViewCell&));

    std::weak_ptr<TableView> table_;

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool customSelectedBackground_ = false;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<Button> disclosureButton_;
    std::shared_ptr<Button> editingControl_;
    std::shared_ptr<Button> deleteConfirmationButton_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showingDeleteConfirmation_ = false;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
};

} // namespace morvelt
