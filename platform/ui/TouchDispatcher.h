#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"

#include <map>
#include <memory>
#include <vector>

namespace morvelt {

class GestureRecognizer;
class View;
class Window;

// Turns a window's raw touches (an identifier and a point in window coordinates) into touch events:
// hit testing at touch down, gesture recognisers first, then the touched view. A shield view that
// passes touches through hears of a touch landing on it and is then left out of the hit test.
//
// Order per phase: the recognisers of the hit view and its ancestors (deepest view first, each view's
// in the order added), then the hit view's touchesBegan/Moved/Ended. When a recogniser begins or
// recognises, the other recognisers of that touch fail (unless a delegate allows both) and, if it
// cancels touches in view, the view gets touchesCancelled and nothing more of that touch.
//
// The touched view, the recognisers and the window stay alive for each delivery, so a view may remove
// itself from its superview in its own handler. Main thread only.
class TouchDispatcher {
public:
    explicit TouchDispatcher(Window& window) : window_(window) {}

    void touchBegan(int id, Point location);
    void touchMoved(int id, Point location);
    void touchEnded(int id, Point location);
    void touchCancelled(int id);
    // Cancels every touch in progress (the window goes away, a modal screen takes over).
    void cancelAll();
    size_t activeTouchCount() const { return tracked_.size(); }

    static constexpr double multiTapInterval = 0.35;
    static constexpr double multiTapDistance = 10;

private:
    struct Tracked {
        std::shared_ptr<Touch> touch;
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool viewCancelled = false;
    };
    enum class Phase { Began, Moved, Ended, Cancelled };

    Event makeEvent() const;
    void deliverToRecognizers(Tracked& tracked, Phase phase, const Event& event);
    void deliverToView(Tracked& tracked, Phase phase, const Event& event);
    void finish(int id);

    Window& window_;
    std::map<int, Tracked> tracked_;
    Point lastTapLocation_;
    double lastTapTime_ = -1;
    int lastTapCount_ = 0;
};

} // namespace morvelt
