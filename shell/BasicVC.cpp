/*
 * Base screen controller that builds the shared screen furniture when its view loads and runs the
 * phone's slide-in preview panel. viewDidLoad builds the two border strips, then the navigation
 * bar below the top strip, then the optional tool bar; each step reads frames the step before it
 * made. Enabling, showing, hiding and disabling the panel each work out a horizontal shift and
 * hand it to movePanel, which animates every direct subview except the strips, the navigation bar
 * and a leaving panel. previewOnPhone_ holds the live panel, and panelLeaving_ holds a disabled
 * one until its move-out completion removes its view. viewDidUnload drops every one of these
 * references.
 */
#include "shell/BasicVC.h"

#include "shell/AppDelegate.h"
#include "shell/ScreenMaker.h"
#include "shell/TQRSplitViewController.h"
#include "shell/ToolBar.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

#include <cmath>

namespace morvelt {

// Only stores the style and the tool-bar flag; no view exists until viewDidLoad.
BasicVC::BasicVC(NavBarStyle navBarStyle, bool toolbar) : navBarStyle_(navBarStyle), needToolbar_(toolbar) {}

void BasicVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    // Kept weak, so each later use locks it and copes with a missing application delegate.
    appDelegate_ = AppDelegate::shared();
    // The order matters: initNavBar reads imgViewTop_'s height, and initToolBar reads the
    // navigation bar's and imgViewBottom_'s frames, so running either before initBorders would
    // dereference a null strip.
    initBorders();
    initNavBar(navBarStyle_);
    if (needToolbar_) initToolBar();
}

void BasicVC::viewDidUnload()
{
    // References are dropped before the base unloads the view, so canPreviewFile on the phone
    // answers false afterwards.
    cleanBasicVC();
    ViewController::viewDidUnload();
}

void BasicVC::initBorders()
{
    auto v = view();
    const Size size = v->bounds().size;
    imgViewTop_ = ImageView::create({0, 0, size.width, borderHeight});
    imgViewTop_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    v->addSubview(imgViewTop_);
    // For a 320x480 view the bottom strip sits at y 475; the flexible top margin keeps it on the
    // bottom edge when the height changes.
    imgViewBottom_ = ImageView::create({0, size.height - borderHeight, size.width, borderHeight});
    imgViewBottom_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    v->addSubview(imgViewBottom_);
}

void BasicVC::initNavBar(NavBarStyle style)
{
    auto v = view();
    // The bar starts at the top strip's height (5) and is 44 high, so its maxY is 49.
    navBar_ = NavBar::create({0, imgViewTop_->frame().height(), v->bounds().width(), navBarHeight}, style);
    navBar_->setDelegate(std::static_pointer_cast<BasicVC>(sharedController()));
    // The master pane hides the custom button; every other screen shows the view-mode button.
    navBar_->setCustomButtonType(isMaster_ ? NavBarCustomButtonTypes::Hidden : NavBarCustomButtonTypes::ViewMode);
    v->addSubview(navBar_);
}

void BasicVC::initToolBar()
{
    auto v = view();
    const Size size = v->bounds().size;
    const double y = navBar_->frame().maxY();
    // Example: 480 high, navigation maxY 49, bottom strip 5 gives a tool bar 426 high; a detail
    // screen 320 wide puts it at x 276, a master one at x 0.
    const double height = size.height - y - imgViewBottom_->frame().height();
    const double x = isMaster_ ? 0 : size.width - toolBarWidth;
    toolBar_ = ToolBar::create({x, y, toolBarWidth, height});
    toolBar_->setDelegate(std::static_pointer_cast<BasicVC>(sharedController()));
    // Only the detail-pane bar gets a flexible left margin, which keeps it against the right edge
    // on rotation.
    if (!isMaster_) toolBar_->setAutoresizingMask(toolBar_->autoresizingMask() | Autoresizing::FlexibleLeftMargin);
    v->addSubview(toolBar_);
}

void BasicVC::cleanBasicVC()
{
    imgViewTop_.reset();
    imgViewBottom_.reset();
    toolBar_.reset();
    navBar_.reset();
    previewOnPhone_.reset();
    panelLeaving_.reset();
}

void BasicVC::setImageBorder(ImageRef image)
{
    // Each strip is checked, so calling this before the view loads is harmless; the image is moved
    // only into the last use.
    if (imgViewTop_) imgViewTop_->setImage(image);
    if (imgViewBottom_) imgViewBottom_->setImage(std::move(image));
}

bool BasicVC::canPreviewFile()
{
    if (Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad) {
        auto app = appDelegate_.lock();
        // On the iPad the answer is false unless the application delegate is alive and in Preview
        // mode, a split controller exists and its detail pane shows.
        if (!app || app->detailViewMode() != DetailViewMode::Preview) return false;
        auto split = app->splitVC();
        return split && !split->isDetailHidden();
    }
    // On the phone only the panel's existence counts, not whether it is shown.
    return previewOnPhone_ != nullptr;
}

std::vector<std::shared_ptr<View>> BasicVC::movingViews() const
{
    std::vector<std::shared_ptr<View>> views;
    // Returns an empty list instead of loading the view just to move it.
    if (!isViewLoaded()) return views;
    // A panel on its way out has finished its last move.
    auto leaving = panelLeaving_ && panelLeaving_->isViewLoaded() ? panelLeaving_->view() : nullptr;
    for (auto& subview : const_cast<BasicVC*>(this)->view()->subviews()) {
        // The subviews are matched by pointer; leaving is null when no panel is leaving.
        if (subview == imgViewTop_ || subview == imgViewBottom_ || subview == navBar_ || subview == leaving) continue;
        views.push_back(subview);
    }
    return views;
}

void BasicVC::movePanel(double dx, std::optional<double> panelX, Animation::Completion completion)
{
    auto panelView = previewOnPhone_ ? previewOnPhone_->view() : nullptr;
    auto views = movingViews();
    Animation::animate(
        previewMoveDuration,
        [&] {
            for (auto& view : views) {
                Rect frame = view->frame();
                // Only the panel's view takes panelX; e.g. hiding on a 320-wide screen moves every
                // view by dx while the panel lands at exactly 276.
                frame.origin.x = panelX && view == panelView ? *panelX : frame.origin.x + dx;
                view->setFrame(frame);
            }
        },
        std::move(completion));
}

void BasicVC::enablePreviewOnPhone()
{
    if (previewOnPhone_) return;
    if (!toolBar_) {
        Log::line("BasicVC", "No tool bar to make room for the preview panel");
        return;
    }
    auto app = appDelegate_.lock();
    auto panel = app && app->screenMaker() ? app->screenMaker()->preview() : nullptr;
    if (!panel) {
        Log::line("BasicVC", "No preview screen to show");
        return;
    }
    // A newly enabled panel is in the ready state, not shown.
    isPreviewShownOnPhone_ = false;
    const double d = std::trunc(toolBar_->frame().width());
    auto v = view();
    const double width = v->bounds().width();
    previewOnPhone_ = panel;
    auto panelView = panel->view();
    // The panel starts just past the right edge (x equals the screen width), under the navigation
    // bar and as tall as the tool bar.
    panelView->setFrame({width, navBar_->frame().maxY(), width, toolBar_->frame().height()});
    v->addSubview(panelView);
    // With a 44-wide tool bar at x 0, everything shifts left by 44: the tool bar goes to -44 and
    // the panel to 276, showing a 44-wide strip of it.
    movePanel(-d);
}

void BasicVC::showPreviewOnPhone()
{
    if (!previewOnPhone_) return;
    isPreviewShownOnPhone_ = true;
    // Shifting by the panel's own x puts it at 0: from 276 everything moves by -276 and the tool
    // bar goes from -44 to -320.
    const double d = std::trunc(previewOnPhone_->view()->frame().x());
    movePanel(-d);
}

void BasicVC::hidePreviewOnPhone()
{
    if (!previewOnPhone_ || !toolBar_) return;
    isPreviewShownOnPhone_ = false;
    const Rect bar = toolBar_->frame();
    // From the shown state the tool bar is at -320, so e is -276 and everything moves right by
    // 276, returning the tool bar to -44.
    const double e = std::trunc(bar.x() + bar.width());
    movePanel(-e, view()->bounds().width() - bar.width());
}

void BasicVC::disablePreviewOnPhone()
{
    if (!previewOnPhone_ || !toolBar_) return;
    isPreviewShownOnPhone_ = false;
    // The shift returns the tool bar to x 0: from the ready state (-44) everything moves right by
    // 44, from the shown state by 320, which pushes the panel off the right edge.
    const double d = std::trunc(toolBar_->frame().x());

    // The screen is off at once; the panel's view stays until the move has ended. A panel still leaving
    // from an earlier disable goes now.
    if (panelLeaving_ && panelLeaving_->isViewLoaded()) panelLeaving_->view()->removeFromSuperview();
    panelLeaving_.reset();
    std::weak_ptr<BasicVC> weakSelf = std::static_pointer_cast<BasicVC>(sharedController());
    // Weak captures keep the completion from holding the screen or the panel alive.
    std::weak_ptr<BasicVC> weakPanel = previewOnPhone_;
    movePanel(-d, std::nullopt, [weakSelf, weakPanel](bool) {
        auto self = weakSelf.lock();
        auto panel = weakPanel.lock();
        // The check against panelLeaving_ skips a stale completion whose panel was already removed
        // and replaced by a later disable.
        if (self && panel && self->panelLeaving_ == panel) self->disablePreviewOnPhoneFinish();
    });
    // The handover comes after movePanel because movingViews skips panelLeaving_'s view; assigning
    // first would leave this panel behind instead of sliding it out.
    panelLeaving_ = std::move(previewOnPhone_);
}

void BasicVC::disablePreviewOnPhoneFinish()
{
    // This is safe to call twice; the second call finds nothing to remove.
    if (!panelLeaving_) return;
    if (panelLeaving_->isViewLoaded()) panelLeaving_->view()->removeFromSuperview();
    panelLeaving_.reset();
}

void BasicVC::didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation)
{
    ViewController::didRotateFromInterfaceOrientation(fromOrientation);
    // Only a panel in the ready state is re-placed; a shown panel already sits at x 0.
    if (!previewOnPhone_ || isPreviewShownOnPhone_ || !toolBar_) return;
    auto panelView = previewOnPhone_->view();
    // After turning to a 480-wide screen the strip goes to 480 - 44 = 436.
    const double x = view()->bounds().width() - toolBar_->frame().width();
    Animation::animate(previewMoveDuration, [&] {
        Rect frame = panelView->frame();
        frame.origin.x = x;
        panelView->setFrame(frame);
    });
}

void BasicVC::previewButtonClick()
{
    if (previewOnPhone_) disablePreviewOnPhone();
    else enablePreviewOnPhone();
}

void BasicVC::navBarDidChooseViewMode(DetailViewMode mode)
{
    auto app = appDelegate_.lock();
    if (!app || !app->detailNC() || !app->screenMaker()) {
        Log::line("BasicVC", "No detail pane to show the view mode in");
        return;
    }
    auto& maker = *app->screenMaker();
    std::shared_ptr<BasicVC> screen;
    // None and any other value leave screen empty, so the call logs and stops.
    switch (mode) {
    case DetailViewMode::List: screen = maker.home(false); break;
    case DetailViewMode::Preview: screen = maker.preview(); break;
    case DetailViewMode::Archive: screen = maker.archiveDropZone(); break;
    default: break;
    }
    if (!screen) {
        Log::line("BasicVC", "No screen for view mode " + std::to_string(int(mode)));
        return;
    }
    // Popping may release this screen; the menu's bar keeps the call alive until it returns.
    auto keep = sharedController();
    auto detailNC = app->detailNC();
    // The stack is popped to its root without animation and the new screen is pushed animated; the
    // mode is recorded only after the push.
    detailNC->popToRootViewController(false);
    detailNC->pushViewController(screen, true);
    app->setDetailViewMode(mode);
}

} // namespace morvelt
