#pragma once

#include "platform/ui/ViewController.h"

#include <optional>

namespace morvelt {

class NavigationBar;
class NavigationControllerDelegate;
class Timer;

// A stack of screens; the top one's view fills the navigation controller's view below the bar (or all
// of it when the bar is hidden). The stack holds its controllers.
//
// A change of the top screen while the navigation controller is on screen calls, in order: the old
// top's viewWillDisappear, the new top's viewWillAppear, the delegate's will-show; the views swap at
// once; then (after `transitionDuration` on the run loop's clock when animated, else at once) the old
// top's viewDidDisappear, the new top's viewDidAppear, the delegate's did-show. Off screen the views
// swap without appearance calls. A change of the top while an animated one is still running drops the
// running one's end: the screen it brought in never hears did-appear (nor the delegate did-show), and
// the screen it took away hears did-disappear at once unless it is the new top. Appearance and rotation
// callbacks of the navigation controller go on to its top screen.
class NavigationController : public ViewController {
public:
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root = nullptr);

    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Answers the popped screen; the root is never popped.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);

    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    std::shared_ptr<NavigationBar> navigationBar();

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    static constexpr double transitionDuration = 0.35;

    // ViewController
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation orientation) override;

private:
    friend class ViewController;
    void topTitleDidChange();
    // Shows `newTop` in place of `oldTop` with the appearance calls described above.
    void transition(const std::shared_ptr<ViewController>& oldTop, const std::shared_ptr<ViewController>& newTop,
                    bool animated);
    void dropPendingFinish(const std::shared_ptr<ViewController>& newTop);
    void adopt(const std::shared_ptr<ViewController>& controller);
    void release(const std::shared_ptr<ViewController>& controller);
    Rect contentFrame() const;
    void updateBar();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool navigationBarHidden_ = false;
    bool onScreen_ = false;
    // The end of the animated change of the top that is still running. The run loop holds the timer,
    // whose callback holds this controller.
    struct PendingFinish {
        std::weak_ptr<Timer> timer;
        std::shared_ptr<ViewController> leaving;
        bool animated = false;
    };
    std::optional<PendingFinish> pendingFinish_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
};

} // namespace morvelt
