#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace morvelt {

class Timer;

// Platform numbering.
enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

// The spinning wheel. The renderer draws it while `isAnimating()`; when stopped it hides itself (unless
// `hidesWhenStopped` is off).
//
// The wheel turns by one of its twelve spokes every `stepInterval` seconds on a main run-loop timer:
// `phase()` is the spoke that leads, clockwise from the top. The timer runs only while the view is
// animating, not hidden itself and in a window; it is invalidated as soon as one of those ends (and
// when the view goes), so a stopped or removed wheel costs nothing. Each step marks the view for
// display, which makes the window host redraw. Main thread only.
class ActivityIndicatorView : public View {
public:
    ~ActivityIndicatorView() override;
    static std::shared_ptr<ActivityIndicatorView>
    create(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White)
    {
        return make<ActivityIndicatorView>(style);
    }

    ActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(ActivityIndicatorViewStyle style);
    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    static constexpr int spokeCount = 12;
    static constexpr double stepInterval = 1.0 / spokeCount; // one turn a second
    int phase() const { return phase_; }
    bool isTurning() const { return timer_ != nullptr; }

    static Size sizeForStyle(ActivityIndicatorViewStyle style);

protected:
    friend class View; // View::make constructs it
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    void didInit() override;
    void didMoveToWindow() override;
    void hiddenDidChange() override;

private:
    // Starts or stops the timer to match animating, hidden and being in a window.
    void updateTimer();
    void step();

    ActivityIndicatorViewStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    int phase_ = 0;
    std::shared_ptr<Timer> timer_;
};

} // namespace morvelt
