/*
 * Connects the SDL window host to the application: drawing, redraw checks, touches, wheel, text
 * and keys, rotation, dropped files and minimising all go through the shared Application, its key
 * window or the first responder. draw and needsRedraw share drawnChangeCount_: draw records the
 * scheduler's change count at the time it drew. A redraw is then needed while an update is pending
 * or that count has moved. touch keeps one touch at a time in touching_ and numbers each new one
 * in touchId_.
 */
#include "platform/sdl/ApplicationWindowContent.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/DocumentHandOver.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayScheduler.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace morvelt {

Size ApplicationWindowContent::windowSize() const
{
    // The size follows the status bar orientation, so a rotation changes the size the host draws
    // at.
    return Screen::mainScreen().sizeForOrientation(Application::shared().statusBarOrientation());
}

void ApplicationWindowContent::draw(GraphicsContext& context)
{
    // Flushing first means the count recorded is the one after the pending updates ran.
    DisplayScheduler::flush();
    drawnChangeCount_ = DisplayScheduler::changeCount();
    const Size size = windowSize();
    context.fillRect({0, 0, size.width, size.height}, Color::black()); // the screen behind the windows
    // Each window is drawn in the order windows() gives, translated to its frame origin.
    // save/restore undoes the translation before the next window.
    for (const auto& window : Application::shared().windows()) {
        const Rect frame = window->frame();
        context.save();
        context.translate(frame.x(), frame.y());
        Renderer::render(*window, context);
        context.restore();
    }
    // The status bar lies over the windows along the top edge of the current orientation.
    Application& app = Application::shared();
    // Drawn last so the black bar covers any window content beneath it.
    if (!app.isStatusBarHidden()) context.fillRect({0, 0, size.width, app.statusBarHeight()}, Color::black());
}

bool ApplicationWindowContent::needsRedraw() const
{
    // Before the first draw the field holds UINT64_MAX, so a redraw is needed unless the count
    // happens to equal that.
    return DisplayScheduler::isUpdatePending() || DisplayScheduler::changeCount() != drawnChangeCount_;
}

void ApplicationWindowContent::touch(TouchPhase phase, Point location)
{
    auto window = Application::shared().keyWindow();
    if (!window) return;
    // Content coordinates become key-window coordinates by subtracting the frame origin: (100, 50)
    // in a window at (20, 10) becomes (80, 40).
    const Point inWindow{location.x - window->frame().x(), location.y - window->frame().y()};
    switch (phase) {
    case TouchPhase::Began:
        // A new touch while one is open cancels the old one first. The new touch takes the next
        // id, 1 for the first touch.
        if (touching_) window->sendTouchCancelled(touchId_);
        touching_ = true;
        window->sendTouchBegan(++touchId_, inWindow);
        break;
    case TouchPhase::Moved:
        // Moves, ends and cancels with no open touch are dropped. Ended and Cancelled clear
        // touching_ either way.
        if (touching_) window->sendTouchMoved(touchId_, inWindow);
        break;
    case TouchPhase::Ended:
        if (touching_) window->sendTouchEnded(touchId_, inWindow);
        touching_ = false;
        break;
    case TouchPhase::Cancelled:
        if (touching_) window->sendTouchCancelled(touchId_);
        touching_ = false;
        break;
    }
}

void ApplicationWindowContent::scrollWheel(Point location, Point delta)
{
    auto window = Application::shared().keyWindow();
    if (!window) return;
    const Point inWindow{location.x - window->frame().x(), location.y - window->frame().y()};
    // An inner list at its end leaves the wheel to the scroll view around it.
    for (auto view = window->hitTest(inWindow, nullptr); view; view = view->superview()) {
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view); scroll && scroll->scrollBy(delta)) return;
    }
}

void ApplicationWindowContent::typeText(const std::string& utf8)
{
    auto responder = Responder::firstResponder();
    // Text is dropped when there is no first responder or it does not accept text input.
    if (responder && responder->acceptsTextInput()) responder->insertText(utf8);
}

void ApplicationWindowContent::pressKey(EditingKey key, KeyModifiers modifiers)
{
    // Keys go up the responder chain from the first responder, so a dialog hears the Escape its field
    // leaves.
    if (auto responder = Responder::firstResponder()) responder->pressKey(key, modifiers);
}

void ApplicationWindowContent::setMarkedText(const std::string& utf8, size_t cursor)
{
    auto responder = Responder::firstResponder();
    if (responder && responder->acceptsTextInput()) responder->setMarkedText(utf8, cursor);
}

void ApplicationWindowContent::rotate()
{
    Application& app = Application::shared();
    // Portrait becomes LandscapeRight; every non-portrait orientation becomes Portrait.
    const InterfaceOrientation next =
        Orientation::isPortrait(app.statusBarOrientation()) ? Orientation::LandscapeRight : Orientation::Portrait;
    app.setDeviceOrientation(next);
}

void ApplicationWindowContent::filesDropped(const std::vector<std::string>& paths)
{
    auto container = Container::current();
    // Without a current container the drop is ignored. Each path is handed over on its own, and a
    // failure is only logged with its path.
    if (!container) return;
    for (const std::string& path : paths) {
        DocumentHandOver::handOver(path, *container, [path](const Result<std::string>& handed) {
            if (!handed)
                Log::line("ApplicationWindowContent", "cannot hand over " + path + ": " + handed.error().message);
        });
    }
}

void ApplicationWindowContent::minimised()
{
    Application::shared().resignActive();
    Application::shared().enterBackground();
}

void ApplicationWindowContent::restored()
{
    Application::shared().enterForeground();
    Application::shared().becomeActive();
}

} // namespace morvelt
