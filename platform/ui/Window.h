#pragma once

#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace morvelt {

class ViewController;

// The root of a view tree shown on screen. The window never rotates by a transform: it takes the size
// of the screen in the current interface orientation (1024 x 768 for an iPad in landscape), and its
// coordinates are the screen's in that orientation. The status bar covers its top 20 points; the root
// controller's view fills the rest (`contentFrame`).
//
// A window is hidden until made visible; it then appears its root controller. The window holds its
// root controller and, through its subviews, everything presented on it. Main thread only.
class Window : public View {
public:
    ~Window() override;
    // Sized to the screen in the current interface orientation.
    static std::shared_ptr<Window> create();
    static std::shared_ptr<Window> create(const Rect& frame) { return make<Window>(frame); }

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    // Puts the controller's view at the back of the window, below anything added earlier (overlays
    // made at launch stay in front), and appears it when the window is visible.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // The window's bounds below the status bar.
    Rect contentFrame() const;

    // Presented screens (modal views, sheets) go above the root view and earlier presentations but
    // below everything else the window holds (overlays, popovers).
    void insertPresentationView(const std::shared_ptr<View>& view);

    // Raw touches in window coordinates (the window host and the test driver).
    TouchDispatcher& touchDispatcher() { return dispatcher_; }
    void sendTouchBegan(int id, Point location) { dispatcher_.touchBegan(id, location); }
    void sendTouchMoved(int id, Point location) { dispatcher_.touchMoved(id, location); }
    void sendTouchEnded(int id, Point location) { dispatcher_.touchEnded(id, location); }
    void sendTouchCancelled(int id) { dispatcher_.touchCancelled(id); }

    // Takes the screen's size for the current interface orientation and places the root view again
    // (everything else follows its autoresizing).
    void updateForInterfaceOrientation();

    // Every live window, oldest first.
    static std::vector<std::shared_ptr<Window>> allWindows();

protected:
    friend class View; // View::make constructs it
    explicit Window(const Rect& frame);
    void didInit() override;

private:
    std::shared_ptr<ViewController> rootViewController_;
    std::vector<std::weak_ptr<View>> presentationViews_;
    TouchDispatcher dispatcher_;
};

} // namespace morvelt
