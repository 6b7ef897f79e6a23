#pragma once

namespace morvelt {

class NavigationController;
class ViewController;

// Optional notices from a navigation controller (held weakly).
class NavigationControllerDelegate {
public:
    // Before the controller's view is shown (its viewWillAppear has been called).
    virtual void navigationControllerWillShowViewController(NavigationController&, ViewController&, bool /*animated*/)
    {
    }
    // After the transition has finished.
    virtual void navigationControllerDidShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}

protected:
    ~NavigationControllerDelegate() = default;
};

} // namespace morvelt
