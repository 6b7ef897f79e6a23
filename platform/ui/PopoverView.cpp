#include "platform/ui/PopoverView.h"

namespace morvelt {

void PopoverView::didInit()
{
    View::didInit();
    container_ = View::create();
    container_->setClipsToBounds(true);
    addSubview(container_);
}

void PopoverView::configure(const std::string& styleName, PopoverArrowDirections direction, double arrowOffset,
                            const Rect& contentRect)
{
    styleName_ = styleName;
    arrowDirection_ = direction;
    arrowOffset_ = arrowOffset;
    contentRect_ = contentRect;
    container_->setFrame(contentRect);
    setNeedsDisplay();
}

} // namespace morvelt
