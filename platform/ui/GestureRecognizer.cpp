/*
 * Implements the recogniser's shared bookkeeping: the touches it follows, their centroid, and the
 * state changes that run its actions. The touch handlers update the centroid first and only then
 * forget ended or cancelled touches, so the last location stays where those touches lifted.
 * setState asks the delegate before a gesture begins and sends the actions for every state but
 * Possible and Failed. reset and sequenceEnded bring it back to Possible.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/GestureRecognizerDelegate.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace morvelt {

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addAction(Action action)
{
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) {
        // Only a running continuous gesture is cancelled, so its actions see Cancelled; a
        // recogniser in Possible, Ended or Failed just resets.
        if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
        reset();
    }
}

Point GestureRecognizer::locationInView(const View* view) const
{
    // Without a view, the stored centroid is returned as it is, in window coordinates.
    if (!view) return lastLocation_;
    auto window = view->window();
    return view->convertPointFromView(lastLocation_, window.get());
}

void GestureRecognizer::updateLocation()
{
    // With no touches followed, the previous centroid stays.
    if (touches_.empty()) return;
    Point sum;
    for (auto& t : touches_) {
        Point p = t->locationInView(nullptr);
        sum.x += p.x;
        sum.y += p.y;
    }
    // Touches at (10, 20) and (30, 40) give (20, 30).
    lastLocation_ = {sum.x / double(touches_.size()), sum.y / double(touches_.size())};
}

void GestureRecognizer::forget(const TouchSet& touches)
{
    for (auto& t : touches) std::erase(touches_, t);
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    // A touch already followed is not added twice, so it never weighs twice in the centroid.
    for (auto& t : touches)
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
    updateLocation();
}

void GestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    updateLocation();
}

void GestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    // If one of two touches lifts, the location stays at the centre of both until the next move,
    // which measures the remaining touch alone.
    updateLocation();
    forget(touches);
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches, const Event&)
{
    updateLocation();
    forget(touches);
}

void GestureRecognizer::reset()
{
    state_ = GestureState::Possible;
    touches_.clear();
}

void GestureRecognizer::sequenceEnded()
{
    // Possible, Began and Changed are left as they are.
    if (state_ == GestureState::Ended || state_ == GestureState::Cancelled || state_ == GestureState::Failed) reset();
}

void GestureRecognizer::setState(GestureState state)
{
    auto self = shared_from_this(); // actions may drop the last owner
    const bool beginning =
        state == GestureState::Began || (state == GestureState::Ended && state_ == GestureState::Possible);
    if (beginning) {
        // A delegate that answers no turns the state into Failed, which sends no actions.
        if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) state = GestureState::Failed;
    }
    state_ = state;
    // Setting Possible also runs no actions; it only changes the state.
    if (state == GestureState::Failed || state == GestureState::Possible) return;
    auto view = this->view(); // alive for the actions
    // The actions are copied, so an action that adds another does not change this pass.
    auto actions = actions_;
    for (auto& action : actions) action(*this);
}

} // namespace morvelt
