#pragma once

#include "platform/ui/View.h"

namespace morvelt {

class PanGestureRecognizer;
class ScrollViewDelegate;

enum class ScrollIndicatorStyle { Default = 0, Black = 1, White = 2 };

// A view whose content is larger than itself. The content offset is the bounds' origin, so a subview at
// content position p appears at p - offset, and converting points through a scrolled view accounts for
// the offset.
//
// Scrolling by touch: the scroll view's own pan recogniser (`panGestureRecognizer()`) moves the offset
// against the finger. It begins only for movement along an axis the view can scroll (the content is
// larger than the bounds, or bouncing is forced for that axis), so a vertical list leaves horizontal
// drags to pan recognisers of its ancestors, which then take the touch. When scrolling begins, the
// touched content gets touchesCancelled. While dragging the offset may pass the ends (with bounces);
// at the lift it returns within range. Animated offsets change at once, like every animation here.
class ScrollView : public View {
public:
    using View::View;
    static std::shared_ptr<ScrollView> create(const Rect& frame = {}) { return make<ScrollView>(frame); }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets);
    // The offsets the content can rest at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls the least distance that shows `rect` (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    // Moves the content offset by `delta` along the axes the view can scroll, kept within the offsets it
    // can rest at (a mouse wheel). Does nothing while scrolling is disabled or a finger drags. Answers
    // whether the offset moved.
    bool scrollBy(Point delta);

    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows);
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    ScrollIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollIndicatorStyle style);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool flag) { alwaysBounceVertical_ = flag; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool flag) { alwaysBounceHorizontal_ = flag; }
    bool canScrollVertically() const;
    bool canScrollHorizontally() const;

    bool isDragging() const { return dragging_; }
    bool isTracking() const { return dragging_; }
    bool isDecelerating() const { return false; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }

protected:
    void didInit() override;
    void boundsDidChange(const Rect& old) override;
    // The offset changed (by touch or by code); subclasses lay their content out again.
    virtual void didScroll() {}

private:
    friend class ScrollPanGestureRecognizer;
    void handlePan(PanGestureRecognizer& pan);
    Point clampedOffset(Point offset) const;

    Size contentSize_;
    EdgeInsets contentInset_;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    ScrollIndicatorStyle indicatorStyle_ = ScrollIndicatorStyle::Default;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool dragging_ = false;
    Point dragStartOffset_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
};

} // namespace morvelt
