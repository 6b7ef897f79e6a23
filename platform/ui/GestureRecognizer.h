#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"

#include <functional>
#include <memory>
#include <vector>

namespace morvelt {

class GestureRecognizerDelegate;
class View;

// Platform numbering: screens test "state 3" for a finished gesture.
enum class GestureState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5, Recognized = 3 };

// Watches the touches that start in its view or the view's subviews and turns them into a gesture.
//
// Touch dispatch gives every touch to the recognisers of the hit view and its ancestors before the
// view itself, so a recogniser's action runs before the view's own touch end. When a recogniser begins
// (continuous) or recognises (discrete) and `cancelsTouchesInView` is on, the view gets
// touchesCancelled instead of the rest of the touch; other recognisers of the touch then fail unless a
// delegate lets them recognise simultaneously.
//
// Actions are called with the recogniser; the recogniser and its view stay alive during the call.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    virtual ~GestureRecognizer();

    void addAction(Action action);
    // Calls `method` on `target` (held weakly) with the recogniser as type R (e.g. PanGestureRecognizer).
    template<typename T, typename R>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(R&))
    {
        std::weak_ptr<T> weak = target;
        addAction([weak, method](GestureRecognizer& recognizer) {
            auto strong = weak.lock();
            auto* typed = dynamic_cast<R*>(&recognizer);
            if (strong && typed) ((*strong).*method)(*typed);
        });
    }

    std::shared_ptr<View> view() const { return view_.lock(); }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    // Disabling a recogniser in the middle of a gesture cancels it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The centroid of the recognised touches in `view`'s coordinates (nullptr: the window's); after the
    // touches ended, where they were last.
    virtual Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }

    // Whether this recogniser is running or done with a gesture in the current touch sequence.
    bool isActive() const
    {
        return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended;
    }

protected:
    // Touch input from the dispatcher; overrides call the base's first (it tracks the touches).
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to Possible, forgetting the gesture; overrides call the base's.
    virtual void reset();

    // Moves to `state`. Beginning (Began, or Ended straight from Possible) first asks the delegate's
    // gestureRecognizerShouldBegin and fails instead when it answers no. Began, Changed, Ended and
    // Cancelled send the actions.
    void setState(GestureState state);
    Point windowLocation() const { return lastLocation_; }

private:
    friend class View;
    friend class TouchDispatcher;
    void forget(const TouchSet& touches);
    void updateLocation();
    // After the last touch of a sequence lifted: a finished or failed recogniser goes back to Possible.
    void sequenceEnded();

    std::weak_ptr<View> view_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<Action> actions_;
    TouchSet touches_;
    Point lastLocation_;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
};

} // namespace morvelt
