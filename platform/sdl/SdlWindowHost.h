#pragma once

#include "platform/foundation/Result.h"
#include "platform/sdl/WindowContent.h"

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_MouseWheelEvent;

namespace morvelt {

class Bitmap;

// An SDL2 window showing a WindowContent: mouse button and motion become touches, the mouse wheel scrolls
// the content under the pointer; text input, input-method compositions and editing keys (Ctrl+A, C, X, V
// as their commands) go to the content; the desktop's clipboard serves as the general pasteboard while the
// window is open; Ctrl+R turns the device (the window takes the new aspect); dropped files go to the content.
//
// Sizing: the window is resizable and shows the content scaled to fit at its aspect, centred (SDL's
// logical size, through which SDL also maps the mouse back to content points). It opens at the content's
// size, smaller where that does not fit the display's usable area. Frames are drawn at the device pixels
// the content covers, so a HiDPI output or an enlarged window stays sharp.
//
// Idle: the loop sleeps in SDL's event wait until an event comes, the run loop's next timer is due, or
// another thread posts to the run loop (its wake hook pushes an event). The content is drawn again only
// when it says it changed (needsRedraw) or the window's size changed; otherwise an exposed window shows
// the last frame again. Main thread only; one host per process (SDL's video subsystem is process-wide).
class SdlWindowHost {
public:
    enum class Renderer { Accelerated, Software };

    // Opens the window (the video driver is SDL's choice, or $SDL_VIDEODRIVER).
    static Result<std::unique_ptr<SdlWindowHost>> open(WindowContent& content, const std::string& title,
                                                       Renderer renderer = Renderer::Accelerated);
    ~SdlWindowHost();
    SdlWindowHost(const SdlWindowHost&) = delete;
    SdlWindowHost& operator=(const SdlWindowHost&) = delete;

    // Handles every pending event; answers false once the window was asked to close.
    bool handlePendingEvents();
    // Draws the content when it changed or the window's size did; shows the last frame again when only
    // the window was exposed.
    void redrawIfNeeded();
    // One pass of the main loop: pending events, due run-loop work, a redraw if needed, then a sleep until
    // the next event, the next timer, or `maxWait` seconds of real time. Answers false once the window
    // was asked to close.
    bool runOnce(double maxWait);
    // The main loop: passes until the window closes. Answers the exit status.
    int run();

    // Brings the window to the front, restored when minimised, as a single-instance application does
    // when it is started again; the window system decides whether it also takes the focus.
    void raise();

    // In the window system's units (points on a HiDPI output).
    Size windowSize() const;
    // The window's size in device pixels.
    Size outputSize() const;
    // The last frame drawn (what the window shows), in device pixels.
    std::shared_ptr<const Bitmap> lastFrame() const { return frame_; }
    // How often the content was drawn.
    uint64_t redrawCount() const { return redraws_; }
    // The SDL event type that wakes the loop for blocks posted from other threads.
    uint32_t wakeEventType() const { return wakeEvent_; }
    SDL_Window* sdlWindow() const { return window_; }

private:
    explicit SdlWindowHost(WindowContent& content) : content_(content) {}
    void handle(const SDL_Event& event);
    void scrollWheel(const SDL_MouseWheelEvent& wheel);
    // Sizes the window for the content's current size at the scale the user chose (1 at first), made
    // smaller where the display is too small.
    void fitToContent();
    void redraw();
    void present();

    WindowContent& content_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::shared_ptr<Bitmap> frame_;
    uint32_t wakeEvent_ = 0;
    Size contentSize_; // the content's size the window is fitted to
    Size fittedSize_; // the window size the last fit asked for
    double wantedScale_ = 1; // window units per point the user chose (1 until the window is sized by hand)
    Point pointer_; // the mouse in content points, from the last motion
    uint64_t redraws_ = 0;
    bool mouseDown_ = false;
    bool quit_ = false;
    bool minimised_ = false;
    bool dirty_ = true; // the content must be drawn again
    bool needsPresent_ = false; // the window must show the last frame again
};

} // namespace morvelt
