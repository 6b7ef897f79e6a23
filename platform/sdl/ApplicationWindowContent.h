#pragma once

#include "platform/sdl/WindowContent.h"

#include <cstdint>

namespace morvelt {

class TextField;

// Shows the application's visible windows and feeds them: touches to the key window, the wheel to the
// innermost scroll view under the pointer that can move that way, typing, editing keys and compositions
// to the first responder, Ctrl+R turns the device between portrait and landscape, dropped files are
// handed over as documents (copied on a worker, handed over on the main thread), minimising and
// restoring the window move the application to the background and back. Main thread only.
class ApplicationWindowContent final : public WindowContent {
public:
    // WindowContent
    Size windowSize() const override;
    void draw(GraphicsContext& context) override;
    bool needsRedraw() const override;
    void touch(TouchPhase phase, Point location) override;
    void scrollWheel(Point location, Point delta) override;
    void typeText(const std::string& utf8) override;
    void pressKey(EditingKey key, KeyModifiers modifiers) override;
    void setMarkedText(const std::string& utf8, size_t cursor) override;
    void rotate() override;
    void filesDropped(const std::vector<std::string>& paths) override;
    // Minimising resigns active and enters the background; restoring enters the foreground and becomes
    // active again, each through the application's delegate and notifications.
    void minimised() override;
    void restored() override;

private:
    uint64_t drawnChangeCount_ = UINT64_MAX;
    int touchId_ = 0;
    bool touching_ = false;
};

} // namespace morvelt
