#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>

namespace morvelt {

class View;
class Window;

// One finger on the screen, from touch down to lift (or cancel). Locations are kept in the window's
// coordinates and converted on request. The touch holds the view it started in for its whole life.
class Touch {
public:
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

    // The location in `view`'s coordinates; nullptr: the window's coordinates.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    std::shared_ptr<View> view() const { return view_; }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    Phase phase() const { return phase_; }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    int identifier() const { return id_; }

private:
    friend class TouchDispatcher;
    Point convert(Point windowPoint, const View* view) const;

    int id_ = 0;
    std::shared_ptr<View> view_;
    std::weak_ptr<Window> window_;
    Point location_;
    Point previous_;
    Phase phase_ = Phase::Began;
    int tapCount_ = 1;
    double timestamp_ = 0;
};

} // namespace morvelt
