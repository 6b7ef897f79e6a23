#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace morvelt {

class Label;

// A translucent box with one white, bold, centred line of text that fades in, stays, and fades out by
// itself. Hidden between messages. Each `showWithText` schedules its own `hide` 2.0 seconds later and an
// earlier scheduled hide is not cancelled, so a second message shown within 2 seconds of the first
// fades out when the first one's time is up. A message shown during a fade-out stays: that fade's end
// does not hide it. Main thread only.
class QuickMessage : public View {
public:
    // initWithFrame:
    static std::shared_ptr<QuickMessage> create(const Rect& frame) { return make<QuickMessage>(frame); }

    void showWithText(const std::string& text);
    void hide();
    void hideFinish();

    std::shared_ptr<Label> label() const { return label_; }

    // The rounded box: black at alpha `boxAlpha`, edged in white at alpha 0.25.
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    // Dark enough that nothing under the bar (the free-space footer is in the same place) shows through
    // to compete with the white text; still translucent.
    static constexpr double boxAlpha = 0.9;
    static constexpr double fadeDuration = 1.0;
    static constexpr double hideDelay = 2.0;

protected:
    friend class View; // View::make constructs it
    explicit QuickMessage(const Rect& frame) : View(frame) {}
    void didInit() override;

private:
    std::shared_ptr<Label> label_;
    unsigned shows_ = 0; // messages shown so far
};

} // namespace morvelt
