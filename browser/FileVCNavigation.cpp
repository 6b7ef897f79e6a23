// Navigation between folders: the row button, the back button, the breadcrumbs (the iPad popover and the
// iPhone panel that slides in from the left) and the navigation bar's icon.
#include "browser/FileVC.h"

#include "shell/AppDelegate.h"
#include "shell/NavBar.h"
#include "shell/PopoverContent.h"
#include "shell/TQRSplitViewController.h"

#include "core/FileObject.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

namespace {

constexpr double breadcrumbsMoveDuration = 0.25;

// Climbs from the view itself up the superview chain and returns the first TableViewCell it meets.
// A button inside a cell's content view is found after two steps: content view, then cell. If no
// cell is found before the top of the chain, it returns null.
TableViewCell* cellHolding(View& view)
{
    for (View* v = &view; v; v = v->superview().get())
        if (auto* cell = dynamic_cast<TableViewCell*>(v)) return cell;
    return nullptr;
}

} // namespace

// Works out the row from the button's enclosing cell. A folder is pushed and entered. A zip or rar
// file is extracted when archives are supported. Any other file is opened from the row's on-screen
// rectangle. Each lookup that fails (no table, no cell, no row, no file) ends the call silently.
void FileVC::accessoryBtnClicked(Button& button)
{
    auto* cell = tableView_ ? cellHolding(button) : nullptr;
    if (!cell) return;
    auto indexPath = tableView_->indexPathForCell(*cell);
    auto file = indexPath ? fileAtRow(indexPath->row) : nullptr;
    if (!file) return;

    if (file->isFolder()) {
        // The push comes before the folder is shown, so backButtonClick's pop_back later returns
        // to the folder that was current here.
        breadcrumbs_.push_back(file);
        setCurrentFolder(file);
        return;
    }
    if (canWorkWithArchives()) {
        // The extension is compared lowercased, so "ZIP" and "Zip" also extract; any other
        // extension falls through to open.
        const std::string extension = lowercasedExtension(*file);
        if (extension == "zip") {
            // The first attempt carries no password; answerPasswordDialog calls unZip again with
            // the typed one.
            unZip(file, std::nullopt);
            return;
        }
        if (extension == "rar") {
            unRar(file);
            return;
        }
    }
    // The row's rectangle in the split view's coordinates, or the window's where there is none.
    std::shared_ptr<View> target;
    if (auto app = appDelegate_.lock())
        if (auto split = app->splitVC()) target = split->view();
    const Rect cellRect = tableView_->convertRectToView(cell->frame(), target.get());
    open(file, cellRect);
}

// On a phone, an open preview is closed first and nothing else happens. With one folder or none on
// the breadcrumbs, the whole browser is popped off the navigation stack. Otherwise the last folder
// is dropped and the one before it is shown: [A, B, C] becomes [A, B] and B is listed.
void FileVC::backButtonClick()
{
    if (!Device::current().isPad() && isPreviewShownOnPhone()) {
        hidePreviewOnPhone();
        updateNavBar();
        return;
    }
    if (breadcrumbs_.size() <= 1) {
        if (auto nc = navigationController()) nc->popViewController(true);
        return;
    }
    breadcrumbs_.pop_back();
    setCurrentFolder(breadcrumbs_.back());
}

// The index counts folders in breadcrumbs_, starting at 0. The phone panel is hidden even when the
// index is out of range. With [A, B, C], index 0 truncates to [A] and shows A. Picking the last
// index shows the same folder again.
void FileVC::didSelectBreadcrumbsWithIndex(int index)
{
    if (!Device::current().isPad()) hideBreadcrumbsOnPhone();
    if (index < 0 || index >= int(breadcrumbs_.size())) return;
    breadcrumbs_.resize(size_t(index) + 1);
    setCurrentFolder(breadcrumbs_.back());
}

// The content is built once and reused; only the button count is refreshed on each call. Button 0
// is Home, so the count is one more than the folders: with two folders there are three buttons.
// The last button, the current folder, is disabled.
void FileVC::setupPopoverContentBreadcrumbs()
{
    if (!popoverContentBreadcrumbs_) {
        popoverContentBreadcrumbs_ = PopoverContent::create(PopoverContentStyles::Stepped);
        popoverContentBreadcrumbs_->setDelegate(std::static_pointer_cast<PopoverContentDelegate>(sharedFileVC()));
        popoverContentBreadcrumbs_->setHorizontAlingment(1);
        popoverContentBreadcrumbs_->setBtnSize({150, 45});
        popoverContentBreadcrumbs_->setBtnBackgroundImage(Image::named("NavBarPopoverBtn"));
        popoverContentBreadcrumbs_->setBtnBackgroundImagePush(Image::named("NavBarPopoverBtnPush"));
        popoverContentBreadcrumbs_->setTextColor(Color::whiteColor());
    }
    const int count = int(breadcrumbs_.size()) + 1;
    popoverContentBreadcrumbs_->setBtnCount(count);
    popoverContentBreadcrumbs_->setup();
    popoverContentBreadcrumbs_->setEnabled(false, count - 1);
}

std::shared_ptr<PopoverController> FileVC::popoverControllerBreadcrumbs()
{
    // The content is set up first, so the size passed below matches the current button count.
    setupPopoverContentBreadcrumbs();
    if (!popoverControllerBreadcrumbs_) {
        popoverControllerBreadcrumbs_ = PopoverController::create(popoverContentBreadcrumbs_);
        popoverControllerBreadcrumbs_->setDelegate(std::static_pointer_cast<PopoverControllerDelegate>(sharedFileVC()));
        popoverControllerBreadcrumbs_->setPopoverBackgroundViewClass(PopoverBgViewToolbarDark);
    }
    popoverControllerBreadcrumbs_->setPopoverContentSize(popoverContentBreadcrumbs_->view()->bounds().size, true);
    return popoverControllerBreadcrumbs_;
}

std::optional<std::string> FileVC::breadcrumbsTextForBtnAtIndex(int index) const
{
    // Button 0 is Home; buttons 1 to size map to breadcrumbs_[index - 1]. With two folders, index
    // 2 gives breadcrumbs_[1] and index 3 gives nullopt.
    if (index == 0) return L("Home");
    if (index < 1 || index > int(breadcrumbs_.size())) return std::nullopt;
    // Folder names are shown as they are.
    return breadcrumbs_[size_t(index - 1)]->displayName();
}

ImageRef FileVC::breadcrumbsImageForBtnAtIndex(int index) const
{
    if (index == 0) return Image::named("homeNavBarIcon");
    // Every folder button shares the nav bar's icon; without a nav bar there is no image.
    return navBar_ ? navBar_->iconImage() : nullptr;
}

void FileVC::breadcrumbsClickedBtnAtIndex(int index)
{
    // The dismissal hook is run before the popover is closed from code.
    if (popoverControllerBreadcrumbs_ && popoverControllerBreadcrumbs_->isPopoverVisible()) {
        popoverControllerShouldDismissPopover(*popoverControllerBreadcrumbs_);
        popoverControllerBreadcrumbs_->dismissPopoverAnimated(true);
    }
    if (index == 0) {
        if (auto nc = navigationController()) nc->popViewController(true);
        return;
    }
    // Buttons are shifted by one for Home: button 2 selects breadcrumbs_[1].
    didSelectBreadcrumbsWithIndex(index - 1);
}

// On iPad, the breadcrumbs popover is anchored at the icon's frame, converted from nav bar to view
// coordinates. On a phone, a tap closes an open preview, or disables preview when a file could be
// previewed, or else slides the breadcrumbs panel out.
void FileVC::clickedNavBarIcon(const Rect& iconFrame)
{
    if (Device::current().isPad()) {
        auto popover = popoverControllerBreadcrumbs();
        const Rect rect = navBar_->convertRectToView(iconFrame, view().get());
        popover->presentPopoverFromRect(rect, *view(), PopoverArrowDirection::Any, true);
        return;
    }
    if (isPreviewShownOnPhone()) {
        hidePreviewOnPhone();
        updateNavBar();
    } else if (canPreviewFile()) {
        disablePreviewOnPhone();
    } else {
        showBreadcrumbsOnPhone();
    }
}

std::vector<std::shared_ptr<View>> FileVC::viewsMovedByBreadcrumbs() const
{
    std::vector<std::shared_ptr<View>> views;
    // Every subview except the two image views moves. That includes the panel and the hide control
    // whenever they are subviews at the time of the call.
    for (auto& subview : const_cast<FileVC*>(this)->view()->subviews())
        if (subview != imgViewTop_ && subview != imgViewBottom_) views.push_back(subview);
    return views;
}

void FileVC::showBreadcrumbsOnPhone()
{
    if (breadcrumbsScroll_) return; // already out
    setupPopoverContentBreadcrumbs();
    auto menu = popoverContentBreadcrumbs_->view();
    // The panel is at most three quarters of the view wide. With a view 320 wide and content 150
    // wide, pw is min(150, 240) = 150. Its height leaves the bottom image view's height free at
    // both top and bottom.
    const double cw = menu->bounds().width(), ch = menu->bounds().height();
    auto v = view();
    const Rect bounds = v->bounds();
    const double pw = std::min(cw, bounds.width() - bounds.width() / 4);
    const double b = imgViewBottom_->frame().height();

    // The panel starts just off the left edge at x = -pw.
    breadcrumbsScroll_ = ScrollView::create({-pw, b, pw, bounds.height() - 2 * b});
    breadcrumbsScroll_->setAutoresizingMask(Autoresizing::FlexibleHeight);
    breadcrumbsScroll_->setIndicatorStyle(ScrollIndicatorStyle::White);
    breadcrumbsScroll_->setBackgroundColor(Color::white(1.0 / 3));
    breadcrumbsScroll_->setContentSize({cw, ch});
    breadcrumbsScroll_->addSubview(menu);
    // The panel is added before the moved views are collected, so it slides in with the rest and
    // ends at x = 0.
    v->addSubview(breadcrumbsScroll_);

    // The panel slides in from the left edge and pushes the screen to the right.
    const double dx = std::trunc(pw);
    auto views = viewsMovedByBreadcrumbs();
    Animation::animate(breadcrumbsMoveDuration, [&] {
        for (auto& moved : views) moved->setFrame(moved->frame().offsetBy(dx, 0));
    });

    // The control covers the pushed-aside screen, so a tap there hides the panel. It is created
    // after the moved views are collected, so it is placed directly at its final offset and is not
    // animated.
    hideBreadcrumbsCtrl_ = View::make<Control>(bounds.offsetBy(pw, 0));
    hideBreadcrumbsCtrl_->setAutoresizingMask(Autoresizing::FlexibleSize);
    hideBreadcrumbsCtrl_->addTarget(sharedFileVC(), &FileVC::hideBreadcrumbsOnPhone, ControlEvent::TouchUpInside);
    v->addSubview(hideBreadcrumbsCtrl_);
}

void FileVC::hideBreadcrumbsOnPhone()
{
    if (!breadcrumbsScroll_ || !navBar_) return;
    // Back by the distance the screen was pushed.
    const double dx = std::trunc(navBar_->frame().x());
    auto views = viewsMovedByBreadcrumbs();
    std::weak_ptr<FileVC> weak = sharedFileVC();
    std::weak_ptr<ScrollView> panel = breadcrumbsScroll_;
    Animation::animate(
        breadcrumbsMoveDuration,
        [&] {
            for (auto& moved : views) moved->setFrame(moved->frame().offsetBy(-dx, 0));
        },
        [weak, panel](bool) {
            // A panel shown again meanwhile is a new one and stays.
            auto self = weak.lock();
            if (self && self->breadcrumbsScroll_ == panel.lock()) self->breadcrumbsDidHide();
        });
}

// Resetting breadcrumbsScroll_ is what lets showBreadcrumbsOnPhone build a panel again.
void FileVC::breadcrumbsDidHide()
{
    if (hideBreadcrumbsCtrl_) hideBreadcrumbsCtrl_->removeFromSuperview();
    hideBreadcrumbsCtrl_.reset();
    if (breadcrumbsScroll_) breadcrumbsScroll_->removeFromSuperview();
    breadcrumbsScroll_.reset();
}

} // namespace morvelt
