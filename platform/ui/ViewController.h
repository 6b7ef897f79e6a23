#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvelt {

class NavigationController;
class View;

// Platform numbering.
enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };

// Manages one screen's view.
//
// The view is made on first use of `view()` (`loadView`, then `viewDidLoad`) and never unloaded. The
// default view fills the screen's application frame and stretches in width and height. The controller
// owns its view; the view knows its controller weakly and passes unhandled touches to it.
//
// Appearance (`viewWillAppear` ... `viewDidDisappear`) is called by whoever shows the view: the window
// for its root controller, navigation controllers for their top controller, presentation for presented
// controllers. Containers forward appearance and rotation callbacks to their children in their
// overrides. Main thread only; make controllers with std::make_shared (they hand out weak references).
class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    static std::shared_ptr<ViewController> create() { return std::make_shared<ViewController>(); }

    std::shared_ptr<ViewController> sharedController()
    {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // The view, loaded on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Never called by the platform (views are not unloaded); screens may call their clean-up from it.
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void didReceiveMemoryWarning() {}
    // Between viewDidAppear and viewWillDisappear.
    bool isVisible() const { return visible_; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    // Rotation. The default allows portrait only, as the platform's does.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double /*duration*/) {}
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double /*duration*/) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) {}
    // The two-step rotation callbacks; the platform here only uses the one-step ones above, containers
    // may forward these to their children.
    virtual void willAnimateFirstHalfOfRotationToInterfaceOrientation(InterfaceOrientation, double) {}
    virtual void didAnimateFirstHalfOfRotationToInterfaceOrientation(InterfaceOrientation) {}
    virtual void willAnimateSecondHalfOfRotationFromInterfaceOrientation(InterfaceOrientation, double) {}
    InterfaceOrientation interfaceOrientation() const;

    // Containment: a parent holds its children; a child knows its parent weakly.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    // The nearest navigation controller among the ancestors.
    std::shared_ptr<NavigationController> navigationController() const;

    // Modal presentation. Full screen covers the window below the status bar; on the iPad a form sheet
    // is a 540 x 620 box (a page sheet 768 wide and as high as the window) centred over a dimming layer
    // that takes every touch, and the presenting screen stays visible; on the iPhone every style is full
    // screen. Animated presentations finish (did-appear, completion) after `presentationDuration` on the
    // run loop's clock; others at once. A controller presents one screen at a time.
    ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    void presentModalViewController(const std::shared_ptr<ViewController>& controller, bool animated)
    {
        presentViewController(controller, animated);
    }
    // Dismisses what this controller presents, or, when it presents nothing, this controller itself.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    void dismissModalViewController(bool animated) { dismissViewController(animated); }
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    // The view holding this presented controller's view: the sheet's container for a form or page
    // sheet, the window for full screen; none when not presented.
    std::shared_ptr<View> presentationContainerView() const;
    static constexpr double presentationDuration = 0.3;
    static constexpr Size formSheetSize{540, 620};

    // Popovers take this as their content size when none is given.
    Size contentSizeForViewInPopover() const { return contentSizeForViewInPopover_; }
    void setContentSizeForViewInPopover(Size size) { contentSizeForViewInPopover_ = size; }

    std::shared_ptr<Responder> nextResponder() const override;

private:
    std::shared_ptr<View> view_;
    std::string title_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<View> presentationRoot_; // what presentation put into the window (the view or its shield)
    bool presentedFullScreen_ = true;
    ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::FullScreen;
    Size contentSizeForViewInPopover_{320, 1100};
    bool visible_ = false;
    bool loading_ = false;
};

} // namespace morvelt
