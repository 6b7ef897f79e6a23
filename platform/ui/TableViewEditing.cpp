/*
 * Implements TableView's editing mode, its delete confirmation and its row deletion, insertion and
 * reload. The cell's buttons call deleteControlTapped, deleteConfirmed and accessoryTapped, which
 * map the cell back to its index path and pass the request to the data source or delegate. The
 * data source then changes its data and calls deleteRowsAtIndexPaths or insertRowsAtIndexPaths.
 * These renumber the visible cells, the selection and the confirmation row through moveRows, which
 * retiles at once unless it runs inside beginUpdates/endUpdates.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Button.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <set>

// Editing mode, delete confirmation and the row updates of TableView.

namespace morvelt {

// --- Editing ------------------------------------------------------------------------------------

void TableView::setEditing(bool editing, bool animated)
{
    // Repeating the current state does nothing, so no cell is reconfigured or animated again.
    if (editing == editing_) return;
    editing_ = editing;
    // A pending delete confirmation is dropped whenever editing turns on or off.
    hideDeleteConfirmation();
    for (auto& [ip, cell] : visible_) {
        configure(*cell, ip);
        cell->setEditing(editing, animated);
    }
}

void TableView::hideDeleteConfirmation()
{
    if (!deleteConfirmationRow_) return;
    // If the row has scrolled out of view there is no cell, and only the row is forgotten.
    if (auto cell = cellForRowAtIndexPath(*deleteConfirmationRow_)) cell->setShowingDeleteConfirmation(false);
    deleteConfirmationRow_.reset();
}

void TableView::deleteControlTapped(const TableViewCell& cell)
{
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    // Holds a strong reference to the table while the data source runs its code.
    auto self = sharedView();
    // Insert commits at once; only Delete goes through a confirmation step.
    if (cell.editingStyle() == TableViewCellEditingStyle::Insert) {
        if (auto ds = dataSource()) ds->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Insert, *ip);
        return;
    }
    // A second tap on the control of the row already confirming hides the confirmation; a tap on
    // another row moves it there.
    const bool same = deleteConfirmationRow_ == ip;
    hideDeleteConfirmation();
    if (same) return;
    deleteConfirmationRow_ = ip;
    configure(*cellForRowAtIndexPath(*ip), *ip);
}

void TableView::deleteConfirmed(const TableViewCell& cell)
{
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    auto self = sharedView();
    // The confirmation is hidden before the data source is told, whether or not it then deletes
    // the row.
    hideDeleteConfirmation();
    if (auto ds = dataSource()) ds->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Delete, *ip);
}

void TableView::accessoryTapped(const TableViewCell& cell)
{
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    auto self = sharedView();
    if (auto d = delegate()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, *ip);
}

void TableView::beginUpdates()
{
    ++updateDepth_;
}

void TableView::endUpdates()
{
    // Calls nest, so only the outermost endUpdates retiles; an unmatched endUpdates at depth 0 is
    // ignored.
    if (updateDepth_ > 0 && --updateDepth_ == 0) retileAll();
}

void TableView::moveRows(const std::function<std::optional<IndexPath>(const IndexPath&)>& remap)
{
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    // Rows that remap to nothing drop out of the visible cells; the rest are re-keyed under their
    // new index paths.
    for (auto& [ip, cell] : visible_)
        if (auto to = remap(ip)) moved[*to] = cell;
    visible_ = std::move(moved);
    std::set<IndexPath> selected;
    for (auto& ip : selected_)
        if (auto to = remap(ip)) selected.insert(*to);
    selected_ = std::move(selected);
    needsReload_ = true;
    if (!inUpdates()) retileAll();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    auto self = sharedView();
    std::set<IndexPath> deleted(indexPaths.begin(), indexPaths.end());
    // Deleted rows vanish, and each other row moves up by the number of deleted rows before it in
    // its section: deleting rows 1 and 3 of section 0 maps row 4 to 2 and row 2 to 1.
    auto remap = [&](const IndexPath& ip) -> std::optional<IndexPath> {
        if (deleted.count(ip)) return std::nullopt;
        int before = 0;
        for (auto& d : deleted)
            if (d.section == ip.section && d.row < ip.row) ++before;
        return IndexPath{ip.section, ip.row - before};
    };
    if (deleteConfirmationRow_ && deleted.count(*deleteConfirmationRow_)) hideDeleteConfirmation();
    // A confirmation on a surviving row follows that row to its new number.
    if (deleteConfirmationRow_) deleteConfirmationRow_ = remap(*deleteConfirmationRow_);
    // Recycled before the renumbering, while the cells are still keyed by their old index paths.
    for (auto& ip : deleted) recycle(ip);
    moveRows(remap);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    auto self = sharedView();
    std::vector<IndexPath> inserted(indexPaths.begin(), indexPaths.end());
    // Sorted so that the shifted row is compared with each later insertion: inserting rows 1 and 2
    // of section 0 moves old row 1 to 2, and then 2 <= 2 moves it to 3.
    std::sort(inserted.begin(), inserted.end());
    hideDeleteConfirmation();
    moveRows([&](IndexPath ip) -> std::optional<IndexPath> {
        for (auto& n : inserted)
            if (n.section == ip.section && n.row <= ip.row) ++ip.row;
        return ip;
    });
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    for (auto& ip : indexPaths) recycle(ip);
    // Inside an update block the tiling waits for endUpdates.
    if (!inUpdates()) tile();
}

} // namespace morvelt
