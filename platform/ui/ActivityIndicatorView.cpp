#include "platform/ui/ActivityIndicatorView.h"

namespace morvelt {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect{{0, 0}, sizeForStyle(style)}), style_(style)
{
}

Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle style)
{
    return style == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::didInit()
{
    View::didInit();
    setUserInteractionEnabled(false);
    setHidden(hidesWhenStopped_);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style)
{
    style_ = style;
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating()
{
    animating_ = true;
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating()
{
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    if (!animating_) setHidden(hides);
}

} // namespace morvelt
