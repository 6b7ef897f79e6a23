/*
 * Simulates the on-screen keyboard as one shared object. It tracks whether the keyboard is up,
 * works out its frame from the status bar orientation and the main screen, and posts show and hide
 * notices through the default notification center. The did-notices run on the main run loop after
 * the animation duration, and only if the keyboard is still in the matching state by then.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace morvelt {

Keyboard& Keyboard::shared()
{
    static Keyboard keyboard;
    return keyboard;
}

double Keyboard::height(bool landscape)
{
    // Fixed heights by idiom and orientation; only pad and other devices are told apart.
    if (Device::current().isPad()) return landscape ? 352 : 264;
    return landscape ? 162 : 216;
}

Rect Keyboard::frame() const
{
    const InterfaceOrientation o = Application::shared().statusBarOrientation();
    const Size screen = Screen::mainScreen().sizeForOrientation(o);
    const double h = height(Orientation::isLandscape(o));
    // Bottom-aligned, full width: on a phone in portrait, a 480-point-high screen gives {0, 264,
    // width, 216}.
    return {0, screen.height - h, screen.width, h};
}

Rect Keyboard::offscreenFrame() const
{
    Rect f = frame();
    // The same frame moved down by its own height, so it lies just below the screen.
    return f.offsetBy(0, f.height());
}

void Keyboard::post(const char* name, const Rect& begin, const Rect& end)
{
    UserInfo info;
    info.set(FrameBeginKey, begin);
    info.set(FrameEndKey, end);
    info.set(AnimationDurationKey, animationDuration);
    NotificationCenter::defaultCenter().post(name, this, std::move(info));
}

void Keyboard::textInputBegan()
{
    // A second call while the keyboard is up posts nothing.
    if (visible_) return;
    visible_ = true;
    const Rect begin = offscreenFrame(), end = frame();
    post(WillShowNotification, begin, end);
    // The frames are captured now. If the keyboard is hidden before the delay ends, did-show is
    // skipped. Capturing this is fine because the shared keyboard is a static that is never
    // destroyed.
    RunLoop::main().performAfterDelay(animationDuration, [this, begin, end] {
        if (visible_) post(DidShowNotification, begin, end);
    });
}

void Keyboard::textInputEnded()
{
    if (!visible_) return;
    visible_ = false;
    const Rect begin = frame(), end = offscreenFrame();
    post(WillHideNotification, begin, end);
    RunLoop::main().performAfterDelay(animationDuration, [this, begin, end] {
        if (!visible_) post(DidHideNotification, begin, end);
    });
}

void Keyboard::interfaceOrientationDidChange(InterfaceOrientation oldOrientation)
{
    if (!visible_) return;
    // The default 0 is replaced by the current orientation, so both notices use the current frame.
    if (!Orientation::isValid(oldOrientation)) oldOrientation = Application::shared().statusBarOrientation();
    // The keyboard leaves along the old bottom edge and comes back along the new one, so observers that
    // take their resting layout at will-show first get back to it at will-hide.
    const Size oldScreen = Screen::mainScreen().sizeForOrientation(oldOrientation);
    const double oldHeight = height(Orientation::isLandscape(oldOrientation));
    const Rect oldFrame{0, oldScreen.height - oldHeight, oldScreen.width, oldHeight};
    // The old frame slides down by its own height; no did-notices are posted for this pair.
    post(WillHideNotification, oldFrame, oldFrame.offsetBy(0, oldHeight));
    post(WillShowNotification, offscreenFrame(), frame());
}

} // namespace morvelt
