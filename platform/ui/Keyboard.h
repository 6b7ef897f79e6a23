#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/Orientation.h"

namespace morvelt {

// Stands in for the on-screen keyboard. It comes up when a text input becomes first responder and goes
// when the last one resigns, posting the platform's notices (sender: the keyboard) with the frames in
// window coordinates of the current interface orientation and the animation duration:
//   will-show (at once) and did-show (when the duration has passed on the run loop's clock),
//   will-hide and did-hide likewise.
// Typed text reaches the first responder through Responder::insertText. Main thread only.
class Keyboard {
public:
    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the keyboard is (or would be) in the current orientation: along the bottom of the screen.
    Rect frame() const;
    // The keyboard's height for the device's idiom and `landscape`.
    static double height(bool landscape);

    void textInputBegan();
    void textInputEnded();
    // The interface turned while the keyboard is up: will-hide at the old bottom edge, then will-show
    // at the new one. Without the old orientation (0) the keyboard is re-announced where it is.
    void interfaceOrientationDidChange(InterfaceOrientation oldOrientation = 0);
    void resetForTesting() { visible_ = false; }

    static constexpr double animationDuration = 0.25;

    static constexpr const char* WillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* DidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* WillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* DidHideNotification = "KeyboardDidHideNotification";
    // UserInfo keys: Rect frames, double duration in seconds.
    static constexpr const char* FrameBeginKey = "KeyboardFrameBeginUserInfoKey";
    static constexpr const char* FrameEndKey = "KeyboardFrameEndUserInfoKey";
    static constexpr const char* AnimationDurationKey = "KeyboardAnimationDurationUserInfoKey";

private:
    void post(const char* name, const Rect& begin, const Rect& end);
    Rect offscreenFrame() const;

    bool visible_ = false;
};

} // namespace morvelt
