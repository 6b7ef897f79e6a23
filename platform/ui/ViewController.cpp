/*
 * Manages a controller's lazily loaded view, its appearance callbacks, its child controllers and
 * modal presentation. A presented controller is linked to its presenter through presented_ and
 * presenting_. Its view goes into the window either full screen or, on a pad with a form or page
 * sheet style, inside a centred container on a dimming SheetLayer; presentationRoot_ and
 * presentedFullScreen_ record which, so dismissal can undo it. The will-appear and will-disappear
 * callbacks run at once, while the did-callbacks and the completion run at once or, when animated,
 * after presentationDuration.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShieldView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace morvelt {

namespace {
// The dimming layer behind a form or page sheet; it keeps the sheet centred below the status bar.
class SheetLayer : public ShieldView {
public:
    using ShieldView::ShieldView;
    // The layer owns the container through its subview list; this is only a lookup.
    std::weak_ptr<View> sheet;

    // Runs after the layer is resized (it resizes with the window), and puts the container back in
    // the centre at its current size. Example: bounds 1024x768, bar 20, container 540x620 give x
    // (1024−540)/2 = 242 and y 20 + (748−620)/2 = 84.
    void layoutSubviews() override
    {
        auto container = sheet.lock();
        if (!container) return;
        const double bar = Application::shared().statusBarHeight();
        const Rect b = bounds();
        const Rect area{b.x(), b.y() + bar, b.width(), std::max(0.0, b.height() - bar)};
        const Size size = container->frame().size;
        container->setFrame({area.x() + (area.width() - size.width) / 2, area.y() + (area.height() - size.height) / 2,
                             size.width, size.height});
    }
};
} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Clears the view's back link, so the view no longer reports this controller.
    if (view_) view_->viewController_.reset();
}

std::shared_ptr<View> ViewController::view()
{
    // loading_ makes a view() call made inside loadView return null instead of loading again.
    if (!view_ && !loading_) {
        // Keeps the controller alive through loadView and viewDidLoad.
        auto self = sharedController();
        loading_ = true;
        loadView();
        loading_ = false;
        // An override that sets no view gets the base class's default view.
        if (!view_) ViewController::loadView();
        // Runs after each load, once a view exists.
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // The old view's back link is cleared, so only the current view points at this controller.
    if (view_) view_->viewController_.reset();
    view_ = std::move(view);
    if (view_) view_->viewController_ = sharedController();
}

void ViewController::loadView()
{
    // The application frame, seen in the current orientation.
    Size size = Screen::mainScreen().sizeForOrientation(Application::shared().statusBarOrientation());
    // The application frame's height excludes the status bar: a 320x480 screen with a 20-point bar
    // gives a 320x460 view at (0,0).
    size.height -= Application::shared().statusBarHeight();
    auto view = View::create({{0, 0}, size});
    view->setAutoresizingMask(Autoresizing::FlexibleSize);
    setView(view);
}

void ViewController::viewWillAppear(bool) {}

void ViewController::viewDidAppear(bool)
{
    // visible_ is set only here and cleared only in viewWillDisappear, so it follows the screen
    // only when overrides call these bases.
    visible_ = true;
}

void ViewController::viewWillDisappear(bool)
{
    visible_ = false;
}

void ViewController::viewDidDisappear(bool) {}

void ViewController::setTitle(std::string title)
{
    title_ = std::move(title);
    if (auto nav = navigationController()) nav->topTitleDidChange();
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    // By default only portrait is accepted.
    return orientation == Orientation::Portrait;
}

InterfaceOrientation ViewController::interfaceOrientation() const
{
    return Application::shared().statusBarOrientation();
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child.get() == this) return;
    // Adding an existing child does nothing; a child with another parent is taken from it first.
    // Views are not touched.
    if (child->parentViewController().get() == this) return;
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = sharedController();
}

void ViewController::removeFromParentViewController()
{
    auto parent = parentViewController();
    if (!parent) return;
    // Keeps this controller alive while the parent's list drops its reference.
    auto self = sharedController();
    std::erase(parent->children_, self);
    parent_.reset();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    // Starts at the parent, so a navigation controller's own answer is the nearest navigation
    // controller above it, never itself.
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    // The view's superview, not the view: events go up the hierarchy past this controller's own
    // view.
    if (view_) return view_->superview();
    return nullptr;
}

// --- Presentation -------------------------------------------------------------------------------

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion)
{
    if (!controller) return;
    // One presented screen at a time; a second request is logged and dropped.
    if (presented_) {
        Log::line("ViewController", "Already presenting a screen; the new one is not shown");
        return;
    }
    // Checks isViewLoaded first, so presenting does not load a view that was never shown.
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (!window) {
        Log::line("ViewController", "Cannot present from a screen whose view is not in a window");
        return;
    }
    auto self = sharedController();
    presented_ = controller;
    controller->presenting_ = self;

    const bool pad = Device::current().isPad();
    const auto style = controller->modalPresentationStyle();
    // Sheets exist only on a pad; on other devices every style presents full screen.
    const bool sheet =
        pad && (style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet);
    // Remembered so that dismissal knows whether the presenter disappeared.
    controller->presentedFullScreen_ = !sheet;
    auto presentedView = controller->view();

    // Only a full-screen presentation hides the presenter, so only then does the presenter get the
    // disappear callbacks.
    if (!sheet) {
        viewWillDisappear(animated);
        controller->viewWillAppear(animated);
        presentedView->setFrame(window->contentFrame());
        presentedView->setAutoresizingMask(Autoresizing::FlexibleSize);
        window->insertPresentationView(presentedView);
        // For full screen, the root to remove later is the presented view itself.
        controller->presentationRoot_ = presentedView;
    } else {
        controller->viewWillAppear(animated);
        auto shield = View::make<SheetLayer>(window->bounds());
        shield->setAutoresizingMask(Autoresizing::FlexibleSize);
        shield->setBackgroundColor(Color::rgba(0, 0, 0, 0.4));
        const Rect area = window->contentFrame();
        // A page sheet is 768 wide and as tall as the content area; both sizes are then clamped to
        // the area.
        Size size = style == ModalPresentationStyle::FormSheet ? formSheetSize : Size{768, area.height()};
        size.width = std::min(size.width, area.width());
        size.height = std::min(size.height, area.height());
        auto container = View::create({area.x() + (area.width() - size.width) / 2,
                                       area.y() + (area.height() - size.height) / 2, size.width, size.height});
        // Flexible margins keep the sheet's size when the window resizes, and SheetLayer
        // re-centres it.
        container->setAutoresizingMask(Autoresizing::FlexibleMargins);
        container->setClipsToBounds(true);
        container->setBackgroundColor(Color::whiteColor());
        presentedView->setFrame(container->bounds());
        presentedView->setAutoresizingMask(Autoresizing::FlexibleSize);
        container->addSubview(presentedView);
        shield->addSubview(container);
        shield->sheet = container;
        window->insertPresentationView(shield);
        controller->presentationRoot_ = shield;
    }

    // The lambda captures both controllers, so both stay alive until the delayed callbacks have
    // run.
    auto finish = [self, controller, animated, sheet, completion = std::move(completion)] {
        controller->viewDidAppear(animated);
        if (!sheet) self->viewDidDisappear(animated);
        if (completion) completion();
    };
    // Only the callbacks are delayed here; the views are already in place.
    if (animated) RunLoop::main().performAfterDelay(presentationDuration, std::move(finish));
    else finish();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    if (!presented_) {
        // A controller that presents nothing but was presented passes the dismissal to its
        // presenter, so a presented screen can dismiss itself.
        if (auto presenting = presentingViewController())
            presenting->dismissViewController(animated, std::move(completion));
        return;
    }
    auto self = sharedController();
    auto controller = presented_;
    // Whatever the presented screen presents goes with it.
    if (controller->presented_) controller->dismissViewController(false);
    const bool fullScreen = controller->presentedFullScreen_;

    controller->viewWillDisappear(animated);
    if (fullScreen) viewWillAppear(animated);
    if (auto root = controller->presentationRoot_.lock()) {
        // For a sheet, the root is the shield, so the presented view is first taken out of the
        // container.
        if (root != controller->view()) controller->view()->removeFromSuperview();
        root->removeFromSuperview();
    }
    // The links are cleared before the completion runs, so a completion can present again.
    controller->presentationRoot_.reset();
    controller->presenting_.reset();
    presented_.reset();

    auto finish = [self, controller, animated, fullScreen, completion = std::move(completion)] {
        controller->viewDidDisappear(animated);
        // A full-screen dismissal gives the presenter its did-appear callback back.
        if (fullScreen) self->viewDidAppear(animated);
        if (completion) completion();
    };
    if (animated) RunLoop::main().performAfterDelay(presentationDuration, std::move(finish));
    else finish();
}

std::shared_ptr<View> ViewController::presentationContainerView() const
{
    if (!presentingViewController() || !view_) return nullptr;
    // For a sheet this is the centred container; for full screen it is whatever holds the
    // presented view.
    return view_->superview();
}

} // namespace morvelt
