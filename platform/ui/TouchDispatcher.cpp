/*
 * Each raw touch id gets a Tracked record in tracked_ at touch down: the hit view, the Touch, and
 * the recognisers of that view and its ancestors. Each later phase updates the Touch, builds an
 * Event of every tracked touch, and delivers to recognisers, then the view. Deliveries use a copy
 * of the record, so a handler may end or replace the touch; only the view's cancelled flag is
 * written back, and only if the entry remains. Ending or cancelling erases the record, and an
 * ended touch leaves the time and place used to count taps.
 */
#include "platform/ui/TouchDispatcher.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GestureRecognizerDelegate.h"
#include "platform/ui/ShieldView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

namespace {
bool simultaneous(GestureRecognizer& a, GestureRecognizer& b)
{
    // Either delegate may allow both; each is asked with its own recogniser first.
    if (auto d = a.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(a, b)) return true;
    if (auto d = b.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(b, a)) return true;
    return false;
}
} // namespace

Event TouchDispatcher::makeEvent() const
{
    Event event;
    event.timestamp = RunLoop::main().now();
    // Touches are listed in identifier order, whatever their phase.
    for (auto& [id, t] : tracked_) event.allTouches.push_back(t.touch);
    return event;
}

void TouchDispatcher::touchBegan(int id, Point location)
{
    // A reused identifier first cancels the touch still held under it.
    if (tracked_.count(id)) touchCancelled(id);
    auto window = std::static_pointer_cast<Window>(window_.shared_from_this());
    auto hit = window->hitTest(location, nullptr);
    // A shield that passes touches through hears of the touch, then steps aside for the hit test of the
    // views beneath it (it stays out of it while the others are asked, so each is asked once).
    std::vector<std::shared_ptr<ShieldView>> steppedAside;
    for (auto shield = std::dynamic_pointer_cast<ShieldView>(hit); shield && shield->passesTouchesThrough();
         shield = std::dynamic_pointer_cast<ShieldView>(hit)) {
        shield->touchPassingThrough();
        shield->setUserInteractionEnabled(false);
        steppedAside.push_back(shield);
        hit = window->hitTest(location, nullptr);
    }
    // Shields get their interaction back only after the final hit test.
    for (auto& shield : steppedAside) shield->setUserInteractionEnabled(true);
    // A touch that hits no view is not tracked, so its later phases are ignored.
    if (!hit) return;

    auto touch = std::make_shared<Touch>();
    touch->id_ = id;
    touch->view_ = hit;
    touch->window_ = window;
    touch->location_ = touch->previous_ = location;
    touch->phase_ = Touch::Phase::Began;
    touch->timestamp_ = RunLoop::main().now();
    // Continues a series only within 0.35 s and 10 points of the last end: ended at 1.0 s at (100,
    // 100) with count 1, a touch at 1.2 s at (104, 103) is 5 points away and gets count 2.
    const bool continuesTaps = lastTapTime_ >= 0 && touch->timestamp_ - lastTapTime_ <= multiTapInterval &&
        std::hypot(location.x - lastTapLocation_.x, location.y - lastTapLocation_.y) <= multiTapDistance;
    touch->tapCount_ = continuesTaps ? lastTapCount_ + 1 : 1;

    Tracked tracked;
    tracked.touch = touch;
    tracked.view = hit;
    for (auto v = hit; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            // Recognisers disabled, already active, or refused by their delegate are not attached.
            if (!r->isEnabled() || r->isActive()) continue;
            if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *touch)) continue;
            tracked.recognizers.push_back(r);
        }
    }
    auto& entry = tracked_[id] = std::move(tracked);
    Event event = makeEvent();
    Tracked copy = entry; // holds everything for the delivery, even if the entry goes
    deliverToRecognizers(copy, Phase::Began, event);
    deliverToView(copy, Phase::Began, event);
    // The entry may have been erased or replaced during delivery.
    if (auto it = tracked_.find(id); it != tracked_.end()) it->second.viewCancelled = copy.viewCancelled;
}

void TouchDispatcher::touchMoved(int id, Point location)
{
    auto it = tracked_.find(id);
    if (it == tracked_.end()) return;
    auto& touch = *it->second.touch;
    // An unchanged point sends no Moved events.
    if (location == touch.location_) return;
    touch.previous_ = touch.location_;
    touch.location_ = location;
    touch.phase_ = Touch::Phase::Moved;
    touch.timestamp_ = RunLoop::main().now();
    Tracked copy = it->second;
    Event event = makeEvent();
    deliverToRecognizers(copy, Phase::Moved, event);
    deliverToView(copy, Phase::Moved, event);
    if (auto again = tracked_.find(id); again != tracked_.end()) again->second.viewCancelled = copy.viewCancelled;
}

void TouchDispatcher::touchEnded(int id, Point location)
{
    auto it = tracked_.find(id);
    if (it == tracked_.end()) return;
    auto& touch = *it->second.touch;
    if (location != touch.location_) {
        touch.previous_ = touch.location_;
        touch.location_ = location;
    }
    touch.phase_ = Touch::Phase::Ended;
    touch.timestamp_ = RunLoop::main().now();
    // Kept for the next touchBegan's tap count; cancelled touches never set these.
    lastTapTime_ = touch.timestamp_;
    lastTapLocation_ = location;
    lastTapCount_ = touch.tapCount_;
    Tracked copy = it->second;
    Event event = makeEvent();
    deliverToRecognizers(copy, Phase::Ended, event);
    deliverToView(copy, Phase::Ended, event);
    finish(id);
    // A recogniser still attached to another live touch keeps its sequence going.
    for (auto& r : copy.recognizers) {
        bool stillUsed = false;
        for (auto& [other, t] : tracked_)
            if (std::find(t.recognizers.begin(), t.recognizers.end(), r) != t.recognizers.end()) stillUsed = true;
        if (!stillUsed) r->sequenceEnded();
    }
}

void TouchDispatcher::touchCancelled(int id)
{
    auto it = tracked_.find(id);
    if (it == tracked_.end()) return;
    it->second.touch->phase_ = Touch::Phase::Cancelled;
    Tracked copy = it->second;
    Event event = makeEvent();
    deliverToRecognizers(copy, Phase::Cancelled, event);
    deliverToView(copy, Phase::Cancelled, event);
    finish(id);
    // Every recogniser of the touch ends its sequence, even one shared with another touch.
    for (auto& r : copy.recognizers) r->sequenceEnded();
}

void TouchDispatcher::cancelAll()
{
    std::vector<int> ids;
    // Identifiers are collected first since touchCancelled erases from the map.
    for (auto& [id, t] : tracked_) ids.push_back(id);
    for (int id : ids) touchCancelled(id);
}

void TouchDispatcher::finish(int id)
{
    tracked_.erase(id);
}

void TouchDispatcher::deliverToRecognizers(Tracked& tracked, Phase phase, const Event& event)
{
    const TouchSet touches{tracked.touch};
    for (auto& r : tracked.recognizers) {
        if (!r->isEnabled()) continue;
        const GestureState before = r->state();
        // Failed or cancelled recognisers hear nothing more; an ended one hears only a new touch's
        // Began.
        if (before == GestureState::Failed || before == GestureState::Cancelled ||
            (before == GestureState::Ended && phase != Phase::Began))
            continue;
        // Another recogniser of this touch already owns the gesture: this one fails.
        if (before == GestureState::Possible) {
            bool excluded = false;
            for (auto& other : tracked.recognizers)
                if (other != r && other->isActive() && !simultaneous(*r, *other)) excluded = true;
            if (excluded) {
                r->setState(GestureState::Failed);
                continue;
            }
        }
        switch (phase) {
        case Phase::Began: r->touchesBegan(touches, event); break;
        case Phase::Moved: r->touchesMoved(touches, event); break;
        case Phase::Ended: r->touchesEnded(touches, event); break;
        case Phase::Cancelled: r->touchesCancelled(touches, event); break;
        }
        if (before == GestureState::Possible && r->isActive()) {
            // It just began or recognised: the others give way, and the view may lose the touch.
            for (auto& other : tracked.recognizers)
                if (other != r && other->state() == GestureState::Possible && !simultaneous(*r, *other))
                    other->setState(GestureState::Failed);
            // The view gets a single touchesCancelled; in the Cancelled phase deliverToView sends
            // it instead.
            if (r->cancelsTouchesInView() && !tracked.viewCancelled && phase != Phase::Cancelled) {
                tracked.viewCancelled = true;
                tracked.view->touchesCancelled(touches, event);
            }
        }
    }
}

void TouchDispatcher::deliverToView(Tracked& tracked, Phase phase, const Event& event)
{
    if (tracked.viewCancelled) return;
    const TouchSet touches{tracked.touch};
    auto view = tracked.view; // alive for the call, even if it leaves its superview
    switch (phase) {
    case Phase::Began: view->touchesBegan(touches, event); break;
    case Phase::Moved: view->touchesMoved(touches, event); break;
    case Phase::Ended: view->touchesEnded(touches, event); break;
    case Phase::Cancelled:
        // Marked first so the view is never cancelled twice.
        tracked.viewCancelled = true;
        view->touchesCancelled(touches, event);
        break;
    }
}

} // namespace morvelt
