/*
 * Builds a sectioned, scrolling list of rows on top of ScrollView. computeSections asks the data
 * source and delegate for counts, titles and heights and caches each section's top y and row
 * heights in sections_. Every geometry query rebuilds that cache through ensureSections whenever a
 * setter has set needsReload_. layoutSubviews and didScroll drive tile, which returns cells for
 * rows that left the bounds to reusePool_ and asks the data source for cells for rows that came
 * in; configure stamps each cell with the table's editing, delete-confirmation and selection
 * state, and tileHeaders then creates or places header views. A touch highlights a row when it
 * starts and calls tapRow when it lifts on the same row; tapRow applies the selection rules and
 * the delegate's will/did callbacks.
 */
#include "platform/ui/TableView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <numeric>

namespace morvelt {

void TableView::didInit()
{
    ScrollView::didInit();
    setBackgroundColor(style_ == TableViewStyle::Grouped ? Color::rgba(0.77, 0.8, 0.85) : Color::whiteColor());
    setAlwaysBounceVertical(true);
    setNeedsLayout();
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
    // Setting the data source only marks the geometry stale; the next layoutSubviews sees
    // needsReload_ and runs a full reloadData, which also clears the selection.
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    delegate_ = delegate;
    // ScrollView receives the same object as its scroll delegate; if the delegate has already been
    // released, the lock yields null and ScrollView's delegate ends up empty.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    // This is the height used for any row the delegate gives no height for; like the other height
    // setters, it forces a full reload, and so a cleared selection, on the next layout.
    rowHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    sectionHeaderHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    sectionFooterHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    separatorStyle_ = style;
    // Separators only affect drawing, so no section rebuild or reload is needed.
    setNeedsDisplay();
}

void TableView::setSeparatorColor(const Color& color)
{
    separatorColor_ = color;
    setNeedsDisplay();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    // The old view is detached before being replaced; index 0 keeps the new one below every cell
    // and header, and tile resizes it to bounds on each pass so it stays fixed while the content
    // scrolls.
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        insertSubview(backgroundView_, 0);
    }
}

// --- Geometry -----------------------------------------------------------------------------------

void TableView::computeSections()
{
    // Cleared before the data source is called, so a callback that queries the table's geometry
    // does not re-enter computeSections; such a callback sees only the sections built so far.
    needsReload_ = false;
    sections_.clear();
    auto ds = dataSource();
    auto d = delegate();
    // Negative counts clamp to 0; with no data source there are no sections and the content height
    // becomes 0.
    const int count = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    const bool grouped = style_ == TableViewStyle::Grouped;
    double y = 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        section.y = y;
        section.headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
        section.footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
        // The delegate's header view is requested here only to learn whether one exists;
        // tileHeaders asks for it again when it places headers.
        const bool customHeader = d && d->tableViewViewForHeaderInSection(*this, s);
        std::optional<double> header = d ? d->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
        // An explicit delegate height wins, even 0. Otherwise, with the default 22, a grouped
        // section with a title or custom header gets 32, a grouped section without either gets 10,
        // and a plain one without either gets 0.
        if (header) section.headerHeight = *header;
        else if (section.headerTitle || customHeader) section.headerHeight = sectionHeaderHeight_ + (grouped ? 10 : 0);
        else section.headerHeight = grouped ? 10 : 0;
        // Footers never consult the delegate: a titled footer gets sectionFooterHeight_, an
        // untitled one gets 10 when grouped and 0 when plain.
        section.footerHeight = section.footerTitle ? sectionFooterHeight_ : (grouped ? 10 : 0);
        const int rows = std::max(0, ds->tableViewNumberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            std::optional<double> h = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            // Rows fall back to rowHeight_, 44 by default.
            section.rowHeights.push_back(h.value_or(rowHeight_));
        }
        // y is the running top of the next section. For example, a plain section at 0 with a title
        // and three 44-high rows spans 22+132+0 = 154, so section 1 starts at y 154.
        y += section.headerHeight + std::accumulate(section.rowHeights.begin(), section.rowHeights.end(), 0.0) +
            section.footerHeight;
        sections_.push_back(std::move(section));
    }
    // Content width tracks the bounds width; the height is the sum over all sections.
    setContentSize({bounds().width(), y});
}

void TableView::ensureSections() const
{
    // Geometry queries are const but rebuild lazily, which is why sections_ and needsReload_ are
    // mutable.
    if (needsReload_) const_cast<TableView*>(this)->computeSections();
}

int TableView::numberOfSections() const
{
    ensureSections();
    return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section) const
{
    ensureSections();
    // Out-of-range sections report 0 rows; validIndexPath relies on this to reject them.
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[size_t(section)].rowHeights.size());
}

bool TableView::validIndexPath(const IndexPath& ip) const
{
    return ip.row >= 0 && ip.row < numberOfRowsInSection(ip.section);
}

Rect TableView::rectForSection(int section) const
{
    ensureSections();
    if (section < 0 || section >= int(sections_.size())) return {};
    const auto& s = sections_[size_t(section)];
    const double rows = std::accumulate(s.rowHeights.begin(), s.rowHeights.end(), 0.0);
    return {0, s.y, bounds().width(), s.headerHeight + rows + s.footerHeight};
}

Rect TableView::rectForHeaderInSection(int section) const
{
    ensureSections();
    if (section < 0 || section >= int(sections_.size())) return {};
    const auto& s = sections_[size_t(section)];
    return {0, s.y, bounds().width(), s.headerHeight};
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const
{
    // validIndexPath reaches ensureSections through numberOfRowsInSection, so sections_ is current
    // before it is indexed.
    if (!validIndexPath(ip)) return {};
    const auto& s = sections_[size_t(ip.section)];
    double y = s.y + s.headerHeight;
    // Sums the heights of the preceding rows. With the section at y 154, a 22 header and rows of
    // 44 and 60, row 1 starts at 154+22+44 = 220.
    for (int r = 0; r < ip.row; ++r) y += s.rowHeights[size_t(r)];
    const double inset = style_ == TableViewStyle::Grouped ? groupedInset : 0;
    // In grouped style, rows are inset 10 on each side, so a 320-wide table gives x 10 and width
    // 300; the width never goes negative.
    return {inset, y, std::max(0.0, bounds().width() - 2 * inset), s.rowHeights[size_t(ip.row)]};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    ensureSections();
    for (size_t si = 0; si < sections_.size(); ++si) {
        const auto& s = sections_[si];
        double y = s.y + s.headerHeight;
        for (size_t r = 0; r < s.rowHeights.size(); ++r) {
            // Rows are half-open intervals and x is ignored; points in headers, footers or below
            // the last row give nullopt.
            if (point.y >= y && point.y < y + s.rowHeights[r]) return IndexPath{int(si), int(r)};
            y += s.rowHeights[r];
        }
    }
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) const
{
    ensureSections();
    std::vector<IndexPath> result;
    for (size_t si = 0; si < sections_.size(); ++si) {
        const auto& s = sections_[si];
        double y = s.y + s.headerHeight;
        for (size_t r = 0; r < s.rowHeights.size(); ++r) {
            const double h = s.rowHeights[r];
            // Zero-height rows are never returned, so they never get cells. The overlap test is
            // strict, so a row ending exactly at rect.minY is excluded. Results come out in
            // section-then-row order, and tile binary-searches them, so that order must agree with
            // IndexPath's comparison.
            if (h > 0 && y < rect.maxY() && y + h > rect.minY()) result.push_back({int(si), int(r)});
            y += h;
        }
    }
    return result;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    // Searches by identity among visible cells only; a pooled cell, or any other cell, gives
    // nullopt.
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const
{
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [ip, c] : visible_) cells.push_back(c);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> result;
    for (auto& [ip, c] : visible_) result.push_back(ip);
    return result;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) const
{
    // Only sections that have a delegate view or a header title ever get an entry.
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = reusePool_.find(identifier);
    // Returns null when the pool is empty; the data source must then create a cell.
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    // Pool entries are taken last-in-first-out. Selection and editing state are restored later by
    // configure, not here.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated)
{
    if (!validIndexPath(ip)) return;
    const Rect row = rectForRowAtIndexPath(ip);
    const double h = bounds().height();
    Point offset = contentOffset();
    switch (position) {
    case TableViewScrollPosition::Top: offset.y = row.y(); break;
    // With a 480-high bounds and a row at y 220 of height 60, Middle gives 250 - 240 = 10.
    case TableViewScrollPosition::Middle: offset.y = row.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: offset.y = row.maxY() - h; break;
    // None defers to scrollRectToVisible and bypasses the clamp below.
    case TableViewScrollPosition::None: scrollRectToVisible(row, animated); return;
    }
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    // Clamping keeps rows near either end of the content from scrolling past the limits.
    offset.y = std::clamp(offset.y, min.y, max.y);
    setContentOffset(offset, animated);
}

// --- Cells --------------------------------------------------------------------------------------

void TableView::configure(TableViewCell& cell, const IndexPath& ip)
{
    // Back-reference that the cell's button actions lock to reach the table.
    cell.table_ = sharedAs<TableView>();
    cell.setFrame(rectForRowAtIndexPath(ip));
    auto ds = dataSource();
    auto d = delegate();
    TableViewCellEditingStyle style = TableViewCellEditingStyle::None;
    // A row gets an editing control only if the data source allows editing; the delegate chooses
    // its style, and Delete is the default when there is no delegate.
    if (ds && ds->tableViewCanEditRowAtIndexPath(*this, ip))
        style = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete;
    cell.setEditingStyle(style);
    // Applied without animation so that a reused cell matches the table at once.
    cell.setEditing(editing_, false);
    cell.setShowingDeleteConfirmation(deleteConfirmationRow_ == ip);
    // Only the row currently recorded in deleteConfirmationRow_ shows the button, and its title
    // comes from the delegate.
    if (deleteConfirmationRow_ == ip && d)
        cell.deleteConfirmationButton()->setTitle(d->tableViewTitleForDeleteConfirmationButton(*this, ip),
                                                  ControlState::Normal);
    cell.setHighlighted(false, false);
    // Selection comes from selected_, so a reused cell never keeps its previous row's selection.
    cell.setSelected(selected_.count(ip) != 0, false);
}

void TableView::recycle(const IndexPath& ip)
{
    auto it = visible_.find(ip);
    if (it == visible_.end()) return;
    auto cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    cell->setHighlighted(false, false);
    // Cells with an empty identifier are not pooled; the table simply drops its reference.
    if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::tile()
{
    // Re-entrancy guard: a data source or delegate callback that triggers layout or scrolling
    // during tiling returns here immediately.
    if (tiling_) return;
    tiling_ = true;
    // Holds a strong reference so that a callback releasing the table's last owner cannot destroy
    // it mid-pass.
    auto self = sharedView();
    ensureSections();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    const auto needed = indexPathsForRowsInRect(bounds());
    std::vector<IndexPath> gone;
    // Stale paths are collected first because recycle erases from visible_, which would invalidate
    // this loop.
    for (auto& [ip, cell] : visible_)
        if (!std::binary_search(needed.begin(), needed.end(), ip)) gone.push_back(ip);
    for (auto& ip : gone) recycle(ip);

    auto ds = dataSource();
    for (auto& ip : needed) {
        if (auto it = visible_.find(ip); it != visible_.end()) {
            // An already visible cell only gets a fresh frame, since heights above it may have
            // changed.
            it->second->setFrame(rectForRowAtIndexPath(ip));
            continue;
        }
        if (!ds) break;
        auto cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
        // A missing cell leaves the row empty; the row is requested again on the next tile.
        if (!cell) {
            Log::line("TableView", "The data source gave no cell for a row");
            continue;
        }
        configure(*cell, ip);
        visible_[ip] = cell;
        // New cells go just above the background view when it is attached; otherwise they are
        // added on top.
        if (backgroundView_ && backgroundView_->superview().get() == this) insertSubviewAbove(cell, backgroundView_);
        else addSubview(cell);
        // willDisplay fires only after the cell is configured and in the view hierarchy.
        if (auto d = delegate()) d->tableViewWillDisplayCell(*this, *cell, ip);
    }
    tiling_ = false;
}

void TableView::tileHeaders()
{
    auto d = delegate();
    // Reads sections_ without ensureSections, so it relies on tile having run first, as both
    // callers ensure.
    for (int s = 0; s < int(sections_.size()); ++s) {
        const auto& section = sections_[size_t(s)];
        auto it = headers_.find(s);
        // Each header is created once and cached until reloadData clears headers_.
        if (it == headers_.end()) {
            std::shared_ptr<View> header = d ? d->tableViewViewForHeaderInSection(*this, s) : nullptr;
            if (!header && section.headerTitle) {
                auto label = Label::create();
                label->setText(*section.headerTitle);
                label->setFont(Font::boldSystemFont(style_ == TableViewStyle::Grouped ? 17 : 18));
                if (style_ == TableViewStyle::Plain) {
                    label->setBackgroundColor(Color::white(0.6, 0.9));
                    label->setTextColor(Color::whiteColor());
                } else {
                    label->setBackgroundColor(Color::clear());
                    label->setTextColor(Color::rgba(0.3, 0.34, 0.42));
                }
                header = label;
            }
            // A section with neither a view nor a title stays without a header, and the delegate
            // is asked again on the next pass.
            if (!header) continue;
            it = headers_.emplace(s, header).first;
            addSubview(header);
        }
        Rect r = rectForHeaderInSection(s);
        if (style_ == TableViewStyle::Grouped)
            r = {groupedInset + 10, r.y(), r.width() - 2 * groupedInset - 10, r.height()};
        it->second->setFrame(r);
    }
}

void TableView::reloadData()
{
    auto self = sharedView();
    hideDeleteConfirmation();
    // A copy is needed because recycle mutates visible_. Cells are recycled before retileAll
    // recomputes sections, so every recycled path still refers to the old layout.
    std::vector<IndexPath> all = indexPathsForVisibleRows();
    for (auto& ip : all) recycle(ip);
    for (auto& [s, header] : headers_) header->removeFromSuperview();
    headers_.clear();
    selected_.clear();
    retileAll();
}

void TableView::retileAll()
{
    // Rebuilds unconditionally, whether or not needsReload_ is set; tile must precede tileHeaders.
    computeSections();
    tile();
    tileHeaders();
}

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (needsReload_) {
        // A stale table takes the full reload path, which also tiles, so the code below is
        // skipped.
        reloadData();
        return;
    }
    // Keeps the content width in step with a resized bounds without re-measuring heights.
    if (contentSize().width != bounds().width()) setContentSize({bounds().width(), contentSize().height});
    tile();
    tileHeaders();
}

void TableView::didScroll()
{
    // Headers need no update on scroll, because they are placed in content coordinates.
    tile();
}

// --- Selection ----------------------------------------------------------------------------------

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (selected_.empty()) return std::nullopt;
    // Gives the smallest path in the set's order, not the most recently selected one.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return {selected_.begin(), selected_.end()};
}

void TableView::setSelected(const IndexPath& ip, bool selected, bool animated)
{
    // The set ignores duplicates, and no validity check is done; an off-screen row is only
    // recorded, and configure applies it when the row appears.
    if (selected) selected_.insert(ip);
    else selected_.erase(ip);
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(selected, animated);
}

void TableView::selectRowAtIndexPath(const IndexPath& ip, bool animated, TableViewScrollPosition position)
{
    if (!validIndexPath(ip)) return;
    // Which multiple-selection flag applies depends on whether the table is editing.
    const bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    if (!multiple) {
        // Iterates a copy because setSelected erases from selected_.
        auto old = selected_;
        for (auto& other : old)
            if (other != ip) setSelected(other, false, animated);
    }
    setSelected(ip, true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated)
{
    setSelected(ip, false, animated);
}

void TableView::tapRow(const IndexPath& ip)
{
    if (!validIndexPath(ip)) return;
    auto self = sharedView();
    auto d = delegate();
    const bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    // While editing, either the single or the multiple flag enables taps; otherwise only
    // allowsSelection_ does.
    if (editing_ ? !(allowsSelectionDuringEditing_ || allowsMultipleSelectionDuringEditing_) : !allowsSelection_)
        return;

    // With multiple selection, tapping an already selected row deselects it; the delegate may
    // redirect the deselection or cancel it by returning nullopt.
    if (multiple && selected_.count(ip)) {
        std::optional<IndexPath> target = d ? d->tableViewWillDeselectRowAtIndexPath(*this, ip) : ip;
        if (!target) return;
        setSelected(*target, false, false);
        if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *target);
        return;
    }
    std::optional<IndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
    // The delegate may redirect the selection to another row or cancel it; a redirected path is
    // validated first.
    if (!target || !validIndexPath(*target)) return;
    // In single selection, every other selected row is deselected and reported before the new row
    // is selected. Re-tapping the selected row selects it again and calls didSelect again.
    if (!multiple) {
        auto old = selected_;
        for (auto& other : old) {
            if (other == *target) continue;
            setSelected(other, false, false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, other);
        }
    }
    setSelected(*target, true, false);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

// --- Touches ------------------------------------------------------------------------------------

void TableView::touchesBegan(const TouchSet& touches, const Event&)
{
    // Per-touch state is reset on every new touch.
    touchedRow_.reset();
    swallowTouch_ = false;
    if (touches.empty()) return;
    // While a delete button shows, the touch only hides it, and swallowTouch_ makes touchesEnded
    // ignore the lift.
    if (deleteConfirmationRow_) {
        hideDeleteConfirmation();
        swallowTouch_ = true;
        return;
    }
    // Only the first touch is tracked.
    touchedRow_ = indexPathForRowAtPoint(touches.front()->locationInView(this));
    const bool selectable =
        editing_ ? (allowsSelectionDuringEditing_ || allowsMultipleSelectionDuringEditing_) : allowsSelection_;
    // The row is recorded even when it cannot be selected, but it is highlighted only when it can;
    // tapRow checks again on the lift.
    if (touchedRow_ && selectable)
        if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(true, false);
}

// Movement neither cancels the touch nor clears the highlight; the lift location alone decides.
void TableView::touchesMoved(const TouchSet&, const Event&) {}

void TableView::touchesEnded(const TouchSet& touches, const Event&)
{
    auto row = touchedRow_;
    // Cleared before tapRow, so delegate callbacks see no pending row.
    touchedRow_.reset();
    if (swallowTouch_ || !row || touches.empty()) {
        swallowTouch_ = false;
        return;
    }
    if (auto cell = cellForRowAtIndexPath(*row)) cell->setHighlighted(false, false);
    // The highlight is always cleared, but the row is selected only if the lift lands on the same
    // row where the touch began.
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) == row) tapRow(*row);
}

void TableView::touchesCancelled(const TouchSet&, const Event&)
{
    // A cancelled touch removes the highlight and selects nothing.
    if (touchedRow_)
        if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(false, false);
    touchedRow_.reset();
    swallowTouch_ = false;
}

} // namespace morvelt
