#include "shell/QuickMessage.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"

namespace morvelt {

namespace {
// The platform's standard label font size.
constexpr double labelFontSize = 17;
constexpr double bubbleRadius = 5;
} // namespace

void QuickMessage::didInit()
{
    View::didInit();
    setOpaque(false);
    // Above everything of the screen that shows it, also what the screen adds or brings forward later.
    setKeepsInFront(true);
    setHidden(true);
    setAlpha(0);
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);

    Rect b = bounds();
    label_ = Label::create({10, 10, b.width() - 20, b.height() - 20});
    label_->setAdjustsFontSizeToFitWidth(true);
    label_->setTextColor(Color::whiteColor());
    label_->setBackgroundColor(Color::clear());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setFont(Font::boldSystemFont(labelFontSize));
    label_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(label_);
}

void QuickMessage::showWithText(const std::string& text)
{
    label_->setText(text);
    ++shows_;
    setAlpha(0);
    setHidden(false);
    Animation::beginAnimations("anim");
    Animation::setAnimationDuration(fadeDuration);
    setAlpha(1.0);
    Animation::commitAnimations();

    std::weak_ptr<QuickMessage> weak = sharedAs<QuickMessage>();
    RunLoop::main().performAfterDelay(hideDelay, [weak] {
        if (auto self = weak.lock()) self->hide();
    });
}

void QuickMessage::hide()
{
    std::weak_ptr<QuickMessage> weak = sharedAs<QuickMessage>();
    Animation::beginAnimations("anim1");
    Animation::setAnimationDuration(fadeDuration);
    // A message shown while this fade runs takes the bar over: the end of the fade leaves it showing.
    Animation::setAnimationDidStop([weak, shows = shows_](const std::string&, bool) {
        if (auto self = weak.lock(); self && self->shows_ == shows) self->hideFinish();
    });
    setAlpha(0);
    Animation::commitAnimations();
}

void QuickMessage::hideFinish()
{
    setHidden(true);
}

void QuickMessage::drawRect(GraphicsContext& context, const Rect& rect)
{
    // One point narrower and lower, so that the 1-point edge stays inside the bounds.
    Rect r(rect.x(), rect.y(), rect.width() - 1, rect.height() - 1);
    double minX = r.minX(), minY = r.minY(), maxX = r.maxX(), maxY = r.maxY();

    context.beginPath();
    context.moveTo(minX, maxY - bubbleRadius);
    context.addArcToPoint(minX, minY, maxX, minY, bubbleRadius);
    context.addArcToPoint(maxX, minY, maxX, maxY, bubbleRadius);
    context.addArcToPoint(maxX, maxY, minX, maxY, bubbleRadius);
    context.addArcToPoint(minX, maxY, minX, minY, bubbleRadius);
    context.closePath();

    context.setFillColor(Color::rgba(0, 0, 0, boxAlpha));
    context.setStrokeColor(Color::rgba(1, 1, 1, 0.25));
    context.setLineWidth(1);
    // Fill and stroke the same path (filling alone would consume it).
    context.fillAndStrokePath();
}

} // namespace morvelt
