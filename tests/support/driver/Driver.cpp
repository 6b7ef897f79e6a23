/*
 * Drives the UI in tests without a display. A Driver resets process-wide singletons, sizes the
 * device and screen, and makes a key window. It then feeds that window synthetic touches,
 * keystrokes and clock steps. After each input it calls layout(), which drains the main run loop,
 * flushes scheduled display work and lays out the window, so queries see a settled view tree.
 * Finding walks the window's tree depth-first and skips hidden or nearly transparent views
 * together with their subtrees. Snapshots go through one process-wide renderer, which is set
 * separately.
 */
#include "tests/support/driver/Driver.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/DisplayScheduler.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cxxabi.h>
#include <sstream>

namespace morvelt {

namespace {
// Function-local static, so every Driver shares one renderer; it stays empty until
// setSnapshotRenderer is called.
Driver::SnapshotRenderer& snapshotRenderer()
{
    static Driver::SnapshotRenderer renderer;
    return renderer;
}

std::string className(const View& view)
{
    int status = 0;
    // Demangles the dynamic type and falls back to the raw typeid name on failure; the ABI call
    // allocates with malloc, hence the free.
    char* name = abi::__cxa_demangle(typeid(view).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : typeid(view).name();
    std::free(name);
    // Strips the namespace prefix, so "morvelt::Label" becomes "Label".
    if (result.rfind("morvelt::", 0) == 0) result.erase(0, 9);
    return result;
}

bool shown(const View& view)
{
    // Alpha below 0.01 counts as not shown, the same as hidden.
    return !view.isHidden() && view.alpha() >= 0.01;
}
} // namespace

void Driver::resetProcessState()
{
    // Called at both construction and destruction, so singleton state from one Driver does not
    // reach the next.
    RunLoop::main().resetForTesting();
    Responder::resetForTesting();
    Keyboard::shared().resetForTesting();
    Application::shared().resetForTesting();
    Pasteboard::setGeneral(nullptr);
}

DriverOptions Driver::pad(InterfaceOrientation orientation)
{
    DriverOptions o;
    o.idiom = UserInterfaceIdiom::Pad;
    o.orientation = orientation;
    return o;
}

DriverOptions Driver::phone(InterfaceOrientation orientation)
{
    DriverOptions o;
    o.idiom = UserInterfaceIdiom::Phone;
    o.orientation = orientation;
    return o;
}

Driver::Driver(DriverOptions options)
{
    resetProcessState();
    Device::current().setUserInterfaceIdiom(options.idiom);
    Screen::mainScreen().setPortraitSize(options.portraitSize.value_or(Screen::defaultSize(options.idiom)));
    auto& app = Application::shared();
    app.setStatusBarHidden(options.statusBarHidden);
    app.setStatusBarOrientation(options.orientation);
    window_ = Window::create();
    window_->makeKeyAndVisible();
    // Settles the first layout so the window is sized before any test input.
    layout();
}

Driver::~Driver()
{
    window_->touchDispatcher().cancelAll();
    // Hidden first, so that taking the root controller away sends it no disappearance calls.
    window_->setHidden(true);
    window_->setRootViewController(nullptr);
    resetProcessState();
}

void Driver::setRootViewController(std::shared_ptr<ViewController> controller)
{
    window_->setRootViewController(std::move(controller));
    layout();
}

void Driver::setOrientation(InterfaceOrientation orientation)
{
    Application::shared().setDeviceOrientation(orientation);
    layout();
}

// --- Touches ------------------------------------------------------------------------------------

void Driver::touchDown(Point point, int id)
{
    // Layout before the touch lets hit-testing see current frames; layout after it settles the
    // touch's effects.
    layout();
    window_->sendTouchBegan(id, point);
    layout();
}

void Driver::touchMove(Point point, int id)
{
    window_->sendTouchMoved(id, point);
    layout();
}

void Driver::touchUp(Point point, int id)
{
    window_->sendTouchEnded(id, point);
    layout();
}

void Driver::touchCancel(int id)
{
    window_->sendTouchCancelled(id);
    layout();
}

void Driver::tap(Point point)
{
    // Each gesture takes a fresh touch id from nextTouchId_.
    const int id = nextTouchId_++;
    touchDown(point, id);
    touchUp(point, id);
}

void Driver::tap(const View& view)
{
    tap(centerInWindow(view));
}

void Driver::doubleTap(Point point)
{
    tap(point);
    // The two taps are 0.1 seconds apart on the run-loop clock.
    advance(0.1);
    tap(point);
}

void Driver::drag(Point from, Point to, int steps, double seconds)
{
    const int id = nextTouchId_++;
    // Clamps steps to at least 1 to avoid dividing by zero. For example, steps 4 over 1 second
    // moves at 0.25 s intervals to 25%, 50%, 75% and 100% of the way, then lifts at `to`.
    steps = std::max(1, steps);
    touchDown(from, id);
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        const double f = double(i) / steps;
        touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, id);
    }
    touchUp(to, id);
}

void Driver::longPress(Point point, double seconds)
{
    const int id = nextTouchId_++;
    touchDown(point, id);
    advance(seconds);
    touchUp(point, id);
}

// --- Typing and time ----------------------------------------------------------------------------

bool Driver::typeText(const std::string& text)
{
    auto responder = Responder::firstResponder();
    if (!responder || !responder->acceptsTextInput()) return false;
    // One key at a time, as typed: each UTF-8 character on its own.
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        responder->insertText(text.substr(i, n));
        i += n;
    }
    layout();
    return true;
}

bool Driver::pressReturn()
{
    // Return is inserted as a newline, so it fails the same way when no text-accepting responder
    // is first.
    return typeText("\n");
}

bool Driver::deleteBackward(int count)
{
    auto responder = Responder::firstResponder();
    if (!responder || !responder->acceptsTextInput()) return false;
    // A count of zero or less deletes nothing, but still lays out and returns true.
    for (int i = 0; i < count; ++i) responder->deleteBackward();
    layout();
    return true;
}

bool Driver::pressKey(EditingKey key, KeyModifiers modifiers)
{
    auto responder = Responder::firstResponder();
    // Unlike text input, any first responder may take the key; layout runs even when nothing took
    // it.
    const bool taken = responder && responder->pressKey(key, modifiers);
    layout();
    return taken;
}

bool Driver::setMarkedText(const std::string& text, size_t cursor)
{
    auto responder = Responder::firstResponder();
    if (!responder || !responder->acceptsTextInput()) return false;
    responder->setMarkedText(text, cursor);
    layout();
    return true;
}

void Driver::advance(double seconds)
{
    RunLoop::main().advance(seconds);
    layout();
}

void Driver::layout()
{
    RunLoop::main().drain();
    DisplayScheduler::flush();
    window_->layoutIfNeeded();
}

// --- Finding ------------------------------------------------------------------------------------

std::vector<std::shared_ptr<View>> Driver::findAll(const std::function<bool(const View&)>& predicate) const
{
    std::vector<std::shared_ptr<View>> result;
    std::function<void(const std::shared_ptr<View>&)> visit = [&](const std::shared_ptr<View>& view) {
        if (!shown(*view)) return;
        if (predicate(*view)) result.push_back(view);
        // Children come after their parent in subviews() order, so results are in pre-order.
        for (auto& child : view->subviews()) visit(child);
    };
    visit(window_);
    return result;
}

std::optional<std::string> Driver::textOf(const View& view)
{
    // Label is tried first, so a view matching several casts reports the text of the first match.
    if (auto* label = dynamic_cast<const Label*>(&view)) return label->text();
    if (auto* button = dynamic_cast<const Button*>(&view)) return button->currentTitle();
    if (auto* field = dynamic_cast<const TextField*>(&view)) return field->text();
    if (auto* textView = dynamic_cast<const TextView*>(&view)) return textView->text();
    return std::nullopt;
}

std::shared_ptr<View> Driver::findByText(const std::string& text) const
{
    // A button's title label carries the same text; the button is the one to find.
    auto all = findAll([&](const View& v) {
        if (dynamic_cast<const Label*>(&v))
            if (auto parent = v.superview(); parent && dynamic_cast<const Button*>(parent.get())) return false;
        auto t = textOf(v);
        return t && *t == text;
    });
    // Returns the first match in pre-order, or null when there is none.
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> Driver::findByTag(int tag) const
{
    auto all = findAll([&](const View& v) { return v.tag() == tag; });
    return all.empty() ? nullptr : all.front();
}

Rect Driver::frameInWindow(const View& view) const
{
    return view.convertRectToView(view.bounds(), window_.get());
}

Point Driver::centerInWindow(const View& view) const
{
    return frameInWindow(view).center();
}

bool Driver::isOnScreen(const View& view) const
{
    // A view outside this window's tree is off screen; otherwise the view and each of its
    // ancestors must be shown.
    if (view.rootView() != window_.get()) return false;
    for (const View* v = &view; v; v = v->superview().get())
        if (!shown(*v)) return false;
    return true;
}

std::string Driver::describe() const
{
    std::ostringstream out;
    std::function<void(const std::shared_ptr<View>&, int)> visit = [&](const std::shared_ptr<View>& view, int depth) {
        if (!shown(*view)) return;
        out << std::string(size_t(depth) * 2, ' ') << className(*view) << " " << view->frame();
        if (auto t = textOf(*view); t && !t->empty()) out << " \"" << *t << "\"";
        // Tag 0 is left out of the description.
        if (view->tag()) out << " tag=" << view->tag();
        out << "\n";
        for (auto& child : view->subviews()) visit(child, depth + 1);
    };
    visit(window_, 0);
    return out.str();
}

// --- Snapshots ----------------------------------------------------------------------------------

void Driver::setSnapshotRenderer(SnapshotRenderer renderer)
{
    snapshotRenderer() = std::move(renderer);
}

bool Driver::hasSnapshotRenderer()
{
    return static_cast<bool>(snapshotRenderer());
}

bool Driver::snapshot(const std::string& path) const
{
    auto renderer = snapshotRenderer();
    // Without a renderer, returns false and renders nothing.
    if (!renderer) return false;
    // Lays out first so the image shows settled state; the const_cast is needed because layout
    // mutates.
    const_cast<Driver*>(this)->layout();
    return renderer(*window_, path);
}

} // namespace morvelt
