#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/EditingKey.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class ViewController;
class Window;

struct DriverOptions {
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad;
    // The device's portrait size; by default 768 x 1024 (iPad) or 320 x 480 (iPhone).
    std::optional<Size> portraitSize;
    InterfaceOrientation orientation = Orientation::Portrait;
    bool statusBarHidden = false;
};

// Drives the user interface headless, for tests of screens.
//
// Making a driver resets the process-wide state (the run loop goes to its virtual clock at time 0, the
// application, first responder, keyboard and an in-memory pasteboard start afresh), sets the device's
// idiom, size and orientation, and makes a visible key window of the screen's size. Touches are sent at points in window
// coordinates; time moves only through `advance`. Views are found by class, text or tag among the views
// that are on screen (not hidden themselves or through an ancestor). Destroying the driver resets the
// state again, dropping pending timers. One driver at a time; main thread only.
class Driver {
public:
    explicit Driver(DriverOptions options = {});
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    static DriverOptions pad(InterfaceOrientation orientation = Orientation::Portrait);
    static DriverOptions phone(InterfaceOrientation orientation = Orientation::Portrait);

    Window& window() const { return *window_; }
    std::shared_ptr<Window> windowPtr() const { return window_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Turns the device; the interface follows when the front screen allows it.
    void setOrientation(InterfaceOrientation orientation);

    // Touches. A tap goes down and up at once; `tap(view)` taps the view's centre.
    void tap(Point point);
    void tap(const View& view);
    void doubleTap(Point point);
    // Down at `from`, `steps` moves spread over `seconds` on the clock, up at `to`.
    void drag(Point from, Point to, int steps = 8, double seconds = 0.2);
    // Down, hold for `seconds` on the clock, up.
    void longPress(Point point, double seconds = 1.0);
    void touchDown(Point point, int id = 1);
    void touchMove(Point point, int id = 1);
    void touchUp(Point point, int id = 1);
    void touchCancel(int id = 1);

    // Typing into the first responder, one character per key; answers whether one took the text.
    bool typeText(const std::string& text);
    bool pressReturn();
    bool deleteBackward(int count = 1);
    // An editing key to the first responder, as the window host sends it; answers whether one took it.
    bool pressKey(EditingKey key, KeyModifiers modifiers = {});
    // An input method's composition to the first responder (empty: none).
    bool setMarkedText(const std::string& text, size_t cursor);

    // Moves the virtual clock, firing what is due, then runs the pending layout.
    void advance(double seconds);
    // Runs posted blocks and the pending layout without moving the clock.
    void layout();

    // Finding views on screen, front to back in tree order (depth first).
    std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& predicate) const;
    template<typename T>
    std::vector<std::shared_ptr<T>> findAll() const
    {
        std::vector<std::shared_ptr<T>> result;
        for (auto& v : findAll([](const View& v) { return dynamic_cast<const T*>(&v) != nullptr; }))
            result.push_back(std::dynamic_pointer_cast<T>(v));
        return result;
    }
    template<typename T>
    std::shared_ptr<T> find() const
    {
        auto all = findAll<T>();
        return all.empty() ? nullptr : all.front();
    }
    // Labels by text, buttons by current title, text fields and text views by text.
    std::shared_ptr<View> findByText(const std::string& text) const;
    std::shared_ptr<View> findByTag(int tag) const;
    static std::optional<std::string> textOf(const View& view);

    // Geometry in window coordinates.
    Rect frameInWindow(const View& view) const;
    Point centerInWindow(const View& view) const;
    // In this window, with neither it nor an ancestor hidden or transparent.
    bool isOnScreen(const View& view) const;

    // One line per view on screen, indented by depth: class, frame, text.
    std::string describe() const;

    // Writes a PNG of the window through the renderer registered by the drawing library; answers false
    // (and writes nothing) when none is registered or it fails.
    using SnapshotRenderer = std::function<bool(Window& window, const std::string& path)>;
    static void setSnapshotRenderer(SnapshotRenderer renderer);
    static bool hasSnapshotRenderer();
    bool snapshot(const std::string& path) const;

private:
    static void resetProcessState();

    std::shared_ptr<Window> window_;
    int nextTouchId_ = 100;
};

} // namespace morvelt
