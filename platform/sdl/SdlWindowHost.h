#pragma once

#include "platform/foundation/Result.h"
#include "platform/sdl/WindowContent.h"

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace morvelt {

class Bitmap;

// An SDL2 window showing a WindowContent: mouse button and motion become touches; text input,
// input-method compositions and editing keys (Ctrl+A, C, X, V as their commands) go to the content;
// the desktop's clipboard serves as the general pasteboard while the window is open; Ctrl+R turns the
// device (the window takes the new size); dropped files go to the content; and the window is redrawn
// after any input or run-loop work. Main thread only; one host per process (SDL's video subsystem is
// process-wide).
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
    // Redraws when input or run-loop work happened since the last redraw, or the content asks.
    void redrawIfNeeded();
    // The main loop: events, run-loop work and redraws until the window closes. Answers the exit status.
    int run();

    Size windowSize() const;
    void setNeedsRedraw() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    // The last frame drawn (what the window shows).
    std::shared_ptr<const Bitmap> lastFrame() const { return frame_; }

private:
    explicit SdlWindowHost(WindowContent& content) : content_(content) {}
    void handle(const SDL_Event& event);
    void resizeToContent();
    void redraw();

    WindowContent& content_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::shared_ptr<Bitmap> frame_;
    bool mouseDown_ = false;
    bool quit_ = false;
    bool minimised_ = false;
    bool dirty_ = true;
};

} // namespace morvelt
