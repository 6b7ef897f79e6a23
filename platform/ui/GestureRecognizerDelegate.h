#pragma once

namespace morvelt {

class GestureRecognizer;
class Touch;

// Optional questions a gesture recogniser asks its delegate (held weakly). The defaults are the
// platform's answers when the delegate does not implement them.
class GestureRecognizerDelegate {
public:
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }

protected:
    ~GestureRecognizerDelegate() = default;
};

} // namespace morvelt
