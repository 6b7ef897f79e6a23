#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/EditingKey.h"

#include <string>
#include <vector>

namespace morvelt {

class GraphicsContext;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// What a window host shows and feeds: the host owns the platform window and its events, the content
// owns everything drawn in it. All calls come on the main thread.
class WindowContent {
public:
    // The window's size in points (one point is one pixel); read again after rotate().
    virtual Size windowSize() const = 0;
    // Draws the whole window into a context of the window's size, transparent at first.
    virtual void draw(GraphicsContext& context) = 0;
    // Whether something changed since the last draw: the host draws only then (and when the window's
    // size changes). Anything that changes what is shown, an animation's next frame included, must make
    // this true.
    virtual bool needsRedraw() const { return false; }

    virtual void touch(TouchPhase phase, Point location) = 0;
    // The mouse wheel at `location` asks to move what lies under it by `delta` points (positive: towards
    // the content's end, as dragging the other way would).
    virtual void scrollWheel(Point location, Point delta) = 0;
    virtual void typeText(const std::string& utf8) = 0;
    virtual void pressKey(EditingKey key, KeyModifiers modifiers) = 0;
    // An input method's composition in progress (empty: none); `cursor` counts characters into it.
    virtual void setMarkedText(const std::string& utf8, size_t cursor) = 0;
    // Turns the device a quarter; windowSize() answers the new size afterwards.
    virtual void rotate() = 0;
    virtual void filesDropped(const std::vector<std::string>& paths) = 0;
    // The window was minimised (the application goes to the background) or restored from that.
    virtual void minimised() {}
    virtual void restored() {}

protected:
    ~WindowContent() = default;
};

} // namespace morvelt
