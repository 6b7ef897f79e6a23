/*
 * Keeps a stack of child view controllers. Push, pop and set update the stack and the parent/child
 * links, then call transition to swap the top view and, when on screen, send the appearance
 * callbacks. An animated transition defers its did-callbacks to a timer recorded in
 * pendingFinish_; the next transition cancels that timer. The bar is created lazily, and content
 * goes below it unless it is hidden. Lifecycle and rotation calls are forwarded to the top
 * controller only.
 */
#include "platform/ui/NavigationController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationControllerDelegate.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace morvelt {

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root)
{
    auto nav = std::make_shared<NavigationController>();
    // Here the view is not loaded yet, so transition returns early and loadView places the root
    // later.
    if (root) nav->pushViewController(root, false);
    return nav;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    auto top = topViewController();
    // A controller presented over the top one counts as visible instead.
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar()
{
    if (!bar_) {
        bar_ = NavigationBar::create({0, 0, 320, NavigationBar::height});
        // shared_from_this needs the controller to be owned by a shared_ptr, as create ensures.
        // The callback holds it weakly, so the bar does not keep its controller alive.
        std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
        bar_->setOnBack([weak] {
            if (auto self = weak.lock()) self->popViewController(true);
        });
        // Applies a hidden setting made before the bar existed.
        bar_->setHidden(navigationBarHidden_);
    }
    return bar_;
}

Rect NavigationController::contentFrame() const
{
    // Without a loaded view there is no frame to share out.
    if (!isViewLoaded()) return {};
    Rect b = const_cast<NavigationController*>(this)->view()->bounds();
    if (navigationBarHidden_) return b;
    // Bounds of 320x480 give {0, 44, 320, 436}; the height never goes below 0.
    return {b.x(), b.y() + NavigationBar::height, b.width(), std::max(0.0, b.height() - NavigationBar::height)};
}

void NavigationController::updateBar()
{
    if (!bar_) return;
    auto top = topViewController();
    bar_->setTitle(top ? top->title() : std::string());
    // The back button shows only when a controller lies below the top one.
    bar_->setBackButtonShown(stack_.size() > 1);
}

void NavigationController::topTitleDidChange()
{
    updateBar();
}

void NavigationController::loadView()
{
    ViewController::loadView();
    // The bar is added first, so the top view can be inserted below it and the bar stays drawn on
    // top.
    auto bar = navigationBar();
    bar->setFrame({0, 0, view()->bounds().width(), NavigationBar::height});
    view()->addSubview(bar);
    if (auto top = topViewController()) {
        auto v = top->view();
        v->setFrame(contentFrame());
        v->setAutoresizingMask(Autoresizing::FlexibleSize);
        view()->insertSubviewBelow(v, bar);
    }
    updateBar();
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller)
{
    addChildViewController(controller);
}

void NavigationController::release(const std::shared_ptr<ViewController>& controller)
{
    // Only a controller still parented here is detached, so one moved to another parent is left
    // alone.
    if (controller->parentViewController().get() == this) controller->removeFromParentViewController();
}

void NavigationController::transition(const std::shared_ptr<ViewController>& oldTop,
                                      const std::shared_ptr<ViewController>& newTop, bool animated)
{
    // An unchanged top gets no callbacks and no view changes.
    if (oldTop == newTop) return;
    if (!isViewLoaded()) return; // the top view is placed when the view loads
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    // Appearance callbacks are sent only while this controller is on screen.
    const bool appearing = onScreen_;
    // The new view is loaded before any will-appear callback runs.
    std::shared_ptr<View> newView = newTop ? newTop->view() : nullptr; // loads before it appears

    if (appearing) {
        // A still-pending animated finish is cancelled first, and its leaving controller gets its
        // did-disappear.
        dropPendingFinish(newTop);
        if (oldTop) oldTop->viewWillDisappear(animated);
        if (newTop) newTop->viewWillAppear(animated);
        if (auto d = delegate(); d && newTop) d->navigationControllerWillShowViewController(*this, *newTop, animated);
    }
    // The old view is removed only if it is still a direct subview of this controller's view.
    if (oldTop && oldTop->isViewLoaded() && oldTop->view()->superview() == view())
        oldTop->view()->removeFromSuperview();
    if (newView) {
        newView->setFrame(contentFrame());
        newView->setAutoresizingMask(Autoresizing::FlexibleSize);
        view()->insertSubviewBelow(newView, navigationBar());
    }
    updateBar();
    if (!appearing) return;

    // The lambda holds self strongly, so the controller outlives a pending timer.
    auto finish = [self, oldTop, newTop, animated] {
        self->pendingFinish_.reset();
        if (oldTop) oldTop->viewDidDisappear(animated);
        if (newTop) newTop->viewDidAppear(animated);
        if (auto d = self->delegate(); d && newTop)
            d->navigationControllerDidShowViewController(*self, *newTop, animated);
    };
    if (!animated) return finish();
    // The timer is kept along with the leaving controller and the animated flag, so
    // dropPendingFinish can complete that controller's did-disappear.
    pendingFinish_ =
        PendingFinish{RunLoop::main().scheduleTimer(transitionDuration, std::move(finish)), oldTop, animated};
}

void NavigationController::dropPendingFinish(const std::shared_ptr<ViewController>& newTop)
{
    if (!pendingFinish_) return;
    // Taken out and cleared first, so the state is empty before the timer is touched.
    PendingFinish pending = std::move(*pendingFinish_);
    pendingFinish_.reset();
    auto timer = pending.timer.lock();
    // A missing or already invalid timer means there is nothing left to cancel.
    if (!timer || !timer->isValid()) return; // dropped with the run loop's timers (a test's reset)
    timer->invalidate();
    // The did-disappear is skipped when the leaving controller is becoming the top again.
    if (pending.leaving && pending.leaving != newTop) pending.leaving->viewDidDisappear(pending.animated);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    if (!controller) return;
    // A controller already on the stack is refused with a log line, and the stack is unchanged.
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        Log::line("NavigationController", "A screen already on the stack cannot be pushed again");
        return;
    }
    auto oldTop = topViewController();
    // Adopted and pushed before transition, so updateBar sees the new count.
    adopt(controller);
    stack_.push_back(controller);
    transition(oldTop, controller, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    // The root is never popped; with fewer than two controllers the result is null.
    if (stack_.size() < 2) return nullptr;
    auto oldTop = stack_.back();
    stack_.pop_back();
    release(oldTop);
    transition(oldTop, topViewController(), animated);
    return oldTop;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end()) return {};
    // Copied before the erase, ordered bottom to top; empty when the given controller is already
    // on top.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    if (popped.empty()) return {};
    auto oldTop = stack_.back();
    stack_.erase(it + 1, stack_.end());
    // Each popped controller is released, but only the old top gets disappear callbacks.
    for (auto& vc : popped) release(vc);
    transition(oldTop, topViewController(), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    auto oldTop = topViewController();
    for (auto& vc : stack_)
        if (std::find(controllers.begin(), controllers.end(), vc) == controllers.end()) release(vc);
    stack_.clear();
    for (auto& vc : controllers) {
        // Nulls and repeats are skipped; the first occurrence keeps its place.
        if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) continue;
        adopt(vc);
        stack_.push_back(vc);
    }
    transition(oldTop, topViewController(), animated);
    // transition skips updateBar when the top is unchanged or the view is not loaded, so the bar
    // is refreshed here.
    updateBar();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // The animated flag is ignored; the change takes effect at once.
    navigationBarHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    if (isViewLoaded())
        if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrame());
}

void NavigationController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Set before the top controller is told, so transitions started from its callbacks send
    // appearance callbacks.
    onScreen_ = true;
    if (auto top = topViewController()) top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (auto top = topViewController()) top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (auto top = topViewController()) top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    onScreen_ = false;
    if (auto top = topViewController()) top->viewDidDisappear(animated);
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    auto top = topViewController();
    // With an empty stack, the base class answers.
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation)
               : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

void NavigationController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    if (auto top = topViewController()) top->willRotateToInterfaceOrientation(orientation, duration);
}

void NavigationController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    if (auto top = topViewController()) top->willAnimateRotationToInterfaceOrientation(orientation, duration);
}

void NavigationController::didRotateFromInterfaceOrientation(InterfaceOrientation orientation)
{
    if (auto top = topViewController()) top->didRotateFromInterfaceOrientation(orientation);
}

} // namespace morvelt
