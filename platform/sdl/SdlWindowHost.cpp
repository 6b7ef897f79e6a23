#include "platform/sdl/SdlWindowHost.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/sdl/SdlPasteboard.h"
#include "platform/sdl/ContentFit.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace morvelt {

namespace {

std::optional<EditingKey> editingKeyFor(SDL_Keycode key, bool ctrl)
{
    if (ctrl) {
        switch (key) {
        case SDLK_a: return EditingKey::SelectAll;
        case SDLK_c: return EditingKey::Copy;
        case SDLK_x: return EditingKey::Cut;
        case SDLK_v: return EditingKey::Paste;
        default: break;
        }
    }
    switch (key) {
    case SDLK_BACKSPACE: return EditingKey::Backspace;
    case SDLK_DELETE: return EditingKey::Delete;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return EditingKey::Return;
    case SDLK_TAB: return EditingKey::Tab;
    case SDLK_ESCAPE: return EditingKey::Escape;
    case SDLK_LEFT: return EditingKey::Left;
    case SDLK_RIGHT: return EditingKey::Right;
    case SDLK_UP: return EditingKey::Up;
    case SDLK_DOWN: return EditingKey::Down;
    case SDLK_HOME: return EditingKey::Home;
    case SDLK_END: return EditingKey::End;
    default: return std::nullopt;
    }
}

int pixels(double points)
{
    return std::max(1, int(std::lround(points)));
}

// Points the content moves for one step of the mouse wheel.
constexpr double kPointsPerWheelStep = 40;

// SDL's wait in milliseconds: rounded up, so that a timer is due when the wait ends; -1 waits for ever.
int waitMilliseconds(double seconds)
{
    if (seconds >= INT_MAX / 1000.0) return -1;
    return std::max(1, int(std::ceil(seconds * 1000)));
}

// The part of the display the window may take: the usable area less the window manager's frame, where
// the window manager has told it.
Rect availableArea(SDL_Window* window)
{
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        constexpr double kUnlimited = std::numeric_limits<double>::max();
        return {0, 0, kUnlimited, kUnlimited};
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    return {double(usable.x + left), double(usable.y + top), double(std::max(1, usable.w - left - right)),
            double(std::max(1, usable.h - top - bottom))};
}

} // namespace

Result<std::unique_ptr<SdlWindowHost>> SdlWindowHost::open(WindowContent& content, const std::string& title,
                                                           Renderer renderer)
{
    // A software window must not borrow a GL renderer for its frame buffer either.
    if (renderer == Renderer::Software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A click that brings the window back from another one is a tap like any other: without this, SDL on
    // X11 drops a click that arrives within 10 ms of the window gaining the focus, which is how a window
    // manager that focuses on click delivers it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Error{std::string("cannot start SDL video: ") + SDL_GetError()};
    std::unique_ptr<SdlWindowHost> host(new SdlWindowHost(content));
    const Size size = content.windowSize();
    host->window_ =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pixels(size.width),
                         pixels(size.height), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!host->window_) return Error{std::string("cannot open a window: ") + SDL_GetError()};
    const Uint32 flags = renderer == Renderer::Software ? SDL_RENDERER_SOFTWARE : 0;
    host->renderer_ = SDL_CreateRenderer(host->window_, -1, flags);
    if (!host->renderer_) host->renderer_ = SDL_CreateRenderer(host->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!host->renderer_) return Error{std::string("cannot draw in the window: ") + SDL_GetError()};
    host->wakeEvent_ = SDL_RegisterEvents(1);
    if (host->wakeEvent_ == Uint32(-1)) return Error{std::string("cannot register an SDL event: ") + SDL_GetError()};

    // The frame's size is known once the window is shown; fit again then.
    host->fitToContent();
    SDL_ShowWindow(host->window_);
    host->fitToContent();
    const Rect area = availableArea(host->window_);
    const Size shown = host->windowSize();
    SDL_SetWindowPosition(host->window_, int(area.x() + (area.width() - shown.width) / 2),
                          int(area.y() + (area.height() - shown.height) / 2));

    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_StartTextInput();
    Pasteboard::setGeneral(std::make_shared<SdlPasteboard>());
    RunLoop::main().setWakeHook([type = host->wakeEvent_] {
        SDL_Event wake{};
        wake.type = type;
        SDL_PushEvent(&wake);
    });
    return host;
}

SdlWindowHost::~SdlWindowHost()
{
    Pasteboard::setGeneral(nullptr); // SDL's clipboard goes with its video subsystem
    RunLoop::main().setWakeHook(nullptr);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindowHost::raise()
{
    if (minimised_) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

Size SdlWindowHost::windowSize() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {double(w), double(h)};
}

Size SdlWindowHost::outputSize() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {double(w), double(h)};
}

bool SdlWindowHost::handlePendingEvents()
{
    SDL_Event event;
    while (!quit_ && SDL_PollEvent(&event)) handle(event);
    return !quit_;
}

void SdlWindowHost::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: quit_ = true; return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        // A restore counts only after a minimise (SDL also sends it when a maximised window shrinks).
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
            minimised_ = true;
            content_.minimised();
        }
        if (event.window.event == SDL_WINDOWEVENT_RESTORED && minimised_) {
            minimised_ = false;
            content_.restored();
            dirty_ = true;
        }
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) dirty_ = true; // drawn at the new device pixels
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) needsPresent_ = true;
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT || mouseDown_) return;
        mouseDown_ = true;
        content_.touch(TouchPhase::Began, {double(event.button.x), double(event.button.y)});
        break;
    case SDL_MOUSEMOTION:
        pointer_ = {double(event.motion.x), double(event.motion.y)};
        if (!mouseDown_) return;
        content_.touch(TouchPhase::Moved, pointer_);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT || !mouseDown_) return;
        mouseDown_ = false;
        content_.touch(TouchPhase::Ended, {double(event.button.x), double(event.button.y)});
        break;
    case SDL_MOUSEWHEEL: scrollWheel(event.wheel); break;
    case SDL_TEXTINPUT: content_.typeText(event.text.text); break;
    case SDL_TEXTEDITING: content_.setMarkedText(event.edit.text, size_t(std::max(0, event.edit.start))); break;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
        if (ctrl && key == SDLK_r) {
            if (mouseDown_) {
                // A touch does not survive the turn.
                mouseDown_ = false;
                content_.touch(TouchPhase::Cancelled, {});
            }
            content_.rotate();
            fitToContent();
        } else if (ctrl && key == SDLK_q) {
            quit_ = true;
            return;
        } else if (auto editing = editingKeyFor(key, ctrl)) {
            content_.pressKey(*editing, KeyModifiers{.shift = (event.key.keysym.mod & KMOD_SHIFT) != 0});
        } else {
            return;
        }
        break;
    }
    case SDL_DROPFILE: {
        std::vector<std::string> paths{event.drop.file ? event.drop.file : ""};
        SDL_free(event.drop.file);
        if (!paths.front().empty()) content_.filesDropped(paths);
        break;
    }
    default: return; // the wake event only ends the wait: the pass goes on to the run loop's work
    }
}

void SdlWindowHost::scrollWheel(const SDL_MouseWheelEvent& wheel)
{
    // Wheel up (positive y) shows what lies above: the content offset goes down.
    const double step = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -kPointsPerWheelStep : kPointsPerWheelStep;
    content_.scrollWheel(pointer_, {step * wheel.preciseX + 0.0, -step * wheel.preciseY + 0.0}); // no -0
}

void SdlWindowHost::fitToContent()
{
    // The scale the user chose is kept for the new content size where it fits. A window still at the
    // size given to it last keeps the scale wanted then, so a turn that had to shrink the window is undone
    // by the turn back; a window the user (or the window manager) sized shows the scale wanted now.
    const Size current = windowSize();
    if (contentSize_.width > 0 && current != fittedSize_) wantedScale_ = ContentFit::of(contentSize_, current).scale;
    contentSize_ = content_.windowSize();
    SDL_RenderSetLogicalSize(renderer_, pixels(contentSize_.width), pixels(contentSize_.height));
    fittedSize_ = windowSizeFitting(contentSize_, wantedScale_, availableArea(window_).size);
    SDL_SetWindowSize(window_, int(fittedSize_.width), int(fittedSize_.height));
    dirty_ = true;
}

void SdlWindowHost::redrawIfNeeded()
{
    if (content_.windowSize() != contentSize_) fitToContent(); // the device turned other than by Ctrl+R
    if (dirty_ || content_.needsRedraw()) redraw();
    else if (needsPresent_) present();
}

void SdlWindowHost::redraw()
{
    dirty_ = false;
    // The content covers this many device pixels of the window's output: drawn at that size, the
    // renderer copies it one to one.
    const Size points = content_.windowSize();
    const Rect shown = ContentFit::of(points, outputSize()).rect;
    const int w = pixels(shown.width()), h = pixels(shown.height());
    if (frame_ && frame_.use_count() > 1) frame_ = Bitmap::create(w, h); // a reader holds the last frame
    if (!frame_ || frame_->width() != w || frame_->height() != h || !texture_) {
        frame_ = Bitmap::create(w, h);
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture_) {
            Log::line("SdlWindowHost", std::string("cannot make the window's texture: ") + SDL_GetError());
            return;
        }
    }
    {
        GraphicsContext context(*frame_);
        context.clearRect({0, 0, double(w), double(h)});
        context.scale(w / points.width, h / points.height);
        content_.draw(context);
    }
    ++redraws_;
    // cairo's ARGB32 is a native-endian 32-bit word per pixel, which is SDL's ARGB8888.
    cairo_surface_t* surface = frame_->surface();
    cairo_surface_flush(surface);
    SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface),
                      cairo_image_surface_get_stride(surface));
    present();
}

void SdlWindowHost::present()
{
    needsPresent_ = false;
    if (!texture_) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

bool SdlWindowHost::runOnce(double maxWait)
{
    if (!handlePendingEvents()) return false;
    RunLoop& loop = RunLoop::main();
    loop.runOnce(0);
    redrawIfNeeded();
    const double wait = std::min(maxWait, loop.secondsUntilNextWork());
    if (wait <= 0) return !quit_;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, waitMilliseconds(wait))) handle(event);
    return !quit_;
}

int SdlWindowHost::run()
{
    while (runOnce(std::numeric_limits<double>::infinity())) {}
    return 0;
}

} // namespace morvelt

#if defined(__SANITIZE_ADDRESS__)
// Leak checking: SDL's video drivers (and the GL libraries they load and unload) keep allocations for
// the life of the process; pango's font map keeps fontconfig patterns, and minizip loses a buffer on a
// failed write (see PangoText.cpp). libdbus loses one read buffer (1 KB) when SDL's video start-up looks
// for the session bus and libdbus, finding no bus address but a display, tries to start one through
// the X server and fails; the loss is libdbus's own (SDL_Quit does not give it back), and its stack, as
// the fast unwinder sees it, ends inside libdbus before reaching SDL, so only that library can be named.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libSDL2-2.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:zipOpenNewFileInZip4_64\n";
}
#endif
