// Gestures on the browser's view: the tap that clears the selection and, on the iPad, the drag of the
// selected rows to the other pane.
#include "browser/FileVC.h"

#include "shell/AppDelegate.h"
#include "shell/FileCell.h"
#include "shell/Notifications.h"
#include "shell/TQRSplitViewController.h"

#include "core/ClipboardManager.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

namespace morvelt {

namespace {

constexpr double rowHeight = 44;
// Taps at or left of this x in the list toggle the row's check box.
constexpr double checkBoxColumnWidth = 50;

} // namespace

std::optional<int> FileVC::rowAtListPoint(Point point) const
{
    // The list's own coordinates already hold its scroll offset: the point is where the row is drawn.
    if (!tableView_ || !currentFileList_ || point.y < 0) return std::nullopt;
    const int row = int(std::floor(point.y / rowHeight));
    if (row >= int(currentFileList_->size())) return std::nullopt;
    return row;
}

void FileVC::handleTapGesture(TapGestureRecognizer& recognizer)
{
    if (recognizer.state() != GestureState::Ended || !tableView_) return;
    if (!tableView_->frame().contains(recognizer.locationInView(view().get()))) return;

    const Point inList = recognizer.locationInView(tableView_.get());
    const auto row = rowAtListPoint(inList);
    if (row) {
        // The row button and the check-box column are the list's own business.
        auto cell = tableView_->cellForRowAtIndexPath(IndexPath::forRow(*row, 0));
        if (auto accessory = cell ? cell->accessoryView() : nullptr)
            if (accessory->bounds().contains(recognizer.locationInView(accessory.get()))) return;
        if (inList.x <= checkBoxColumnWidth) return;
    }
    // The list then selects the tapped row, which is left as the only selection.
    deselectAllRows();
}

void FileVC::handlePanGesture(PanGestureRecognizer& recognizer)
{
    auto app = appDelegate_.lock();
    auto split = app ? app->splitVC() : nullptr;
    if (!split || split->isDetailHidden() || !tableView_) return;
    // The ghosts live in the split view and move in its coordinates, over both panes.
    auto host = split->view();

    switch (recognizer.state()) {
    case GestureState::Began: {
        if (!tableView_->frame().contains(recognizer.locationInView(view().get()))) return;
        const auto row = rowAtListPoint(recognizer.locationInView(tableView_.get()));
        auto touched = row ? tableView_->cellForRowAtIndexPath(IndexPath::forRow(*row, 0)) : nullptr;
        if (!touched || !touched->isSelected()) return;
        for (const auto& indexPath : tableView_->indexPathsForVisibleRows()) {
            auto cell = std::dynamic_pointer_cast<FileCell>(tableView_->cellForRowAtIndexPath(indexPath));
            if (!cell || !cell->isSelected()) continue;
            auto ghost = FileCell::create(0, "");
            ghost->setFrame(cell->frame());
            ghost->fileLabel()->setText(cell->fileLabel()->text());
            ghost->icon()->setImage(cell->icon()->image());
            ghost->setAlpha(0.5);
            ghost->setCenter(tableView_->convertPointToView(cell->center(), host.get()));
            cellsToMove_.push_back(ghost);
            host->addSubview(ghost);
        }
        previousMoveLocation_ = recognizer.locationInView(host.get());
        break;
    }
    case GestureState::Changed: {
        if (cellsToMove_.empty()) return;
        const Point location = recognizer.locationInView(host.get());
        const double dx = location.x - previousMoveLocation_.x, dy = location.y - previousMoveLocation_.y;
        for (const auto& ghost : cellsToMove_) {
            const Point center = ghost->center();
            ghost->setCenter({center.x + dx, center.y + dy});
            ghost->setSelected(true, false);
        }
        previousMoveLocation_ = location;
        break;
    }
    case GestureState::Ended: {
        if (cellsToMove_.empty()) return;
        // Lifted outside this browser: the other pane takes the files from the clipboard.
        if (!view()->bounds().contains(recognizer.locationInView(view().get()))) {
            auto& clipboard = ClipboardManager::sharedManager();
            clipboard.copyFiles(selectedFiles_, fileSource(), currentFolder_);
            clipboard.setUserInfo(clipboardUserInfo());
            clipboard.setSourceDelegate(std::static_pointer_cast<ClipboardSourceDelegate>(sharedFileVC()));
            removeGhosts();
            NotificationCenter::defaultCenter().post(DRAG_FILES_NOTIFICATION, notificationSender());
            return;
        }
        removeGhosts();
        break;
    }
    case GestureState::Cancelled: removeGhosts(); break;
    default: break;
    }
}

void FileVC::removeGhosts()
{
    for (const auto& ghost : cellsToMove_) ghost->removeFromSuperview();
    cellsToMove_.clear();
}

} // namespace morvelt
