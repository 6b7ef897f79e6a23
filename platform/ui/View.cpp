/*
 * Implements View's geometry, appearance, autoresizing, hierarchy, hit testing, coordinate
 * conversion, layout marking and gesture bookkeeping. Every frame, bounds and centre change
 * funnels through setFrameAndBounds, which records an animated transition when an animation is
 * open, autoresizes the subviews on a size change and marks the view. Marks set needsLayout_ or
 * needsDisplay_ and ask DisplayScheduler for an update; layoutIfNeeded later walks only the marked
 * branches. Hierarchy changes go through attach and detachFromSuperview, which keep
 * subviewsKeptInFront_ equal to the number of kept-in-front subviews that frontIndexFor relies on,
 * and then run the move hooks and window notifications.
 */
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DisplayScheduler.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewTransitions.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cassert>

namespace morvelt {

namespace {
// An animated change of one property starts moving from where it is drawn; a change outside an
// animation drops the property's transition, so it is drawn at its new value at once.
template<typename T>
void recordChange(std::unique_ptr<ViewTransitions>& transitions,
                  std::optional<Transition<T>> ViewTransitions::*property, const T& drawn, const T& target)
{
    auto timing = Animation::timingForChange();
    if (!timing) {
        // Nothing is allocated when no property has ever been animated.
        if (transitions) ((*transitions).*property).reset();
        return;
    }
    // The transitions are allocated lazily, on the first animated change.
    if (!transitions) transitions = std::make_unique<ViewTransitions>();
    (*transitions).*property = Transition<T>{drawn, target, std::move(timing)};
}

// Every visible change passes through setNeedsLayout or setNeedsDisplay. From another thread it would
// race the renderer and its update would never be scheduled, so debug builds stop there.
void assertMainThread()
{
    // assert is compiled out when NDEBUG is defined, so release builds do not check this.
    assert(RunLoop::main().isMainThread() && "views change on the main thread only");
}
} // namespace

View::View(const Rect& frame) : frame_(frame) {}

View::~View()
{
    // Subviews may outlive us when others hold them; they must not see a dead superview.
    for (auto& child : subviews_) child->superview_.reset();
}

void View::setFrameAndBounds(const Rect& frame, Point boundsOrigin)
{
    // Captured before anything changes, so boundsDidChange receives the previous bounds.
    const Rect oldBounds = bounds();
    const Rect oldFrame = frame_;
    // An unchanged frame and origin records no transition and marks nothing, so sizeToFit with the
    // default sizeThatFits costs nothing.
    if (frame == frame_ && boundsOrigin == boundsOrigin_) return;
    // The presentation value is read before frame_ is assigned, so a transition starts from what
    // was drawn before this change.
    if (frame != frame_) recordChange(transitions_, &ViewTransitions::frame, presentationFrame(), frame);
    if (boundsOrigin != boundsOrigin_)
        recordChange(transitions_, &ViewTransitions::boundsOrigin, presentationBounds().origin, boundsOrigin);
    // Assigned before the subviews autoresize, because resizeWithOldSuperviewSize reads this
    // view's new bounds size.
    frame_ = frame;
    boundsOrigin_ = boundsOrigin;
    // Only a size change autoresizes the subviews and asks for layout; a pure move only redraws.
    const bool sizeChanged = oldFrame.size != frame.size;
    if (sizeChanged) {
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldFrame.size);
        setNeedsLayout();
    }
    // Moving the frame leaves the bounds alone, so only an origin or size change calls the hook.
    if (oldBounds != bounds()) boundsDidChange(oldBounds);
    setNeedsDisplay();
}

void View::setFrame(const Rect& frame)
{
    setFrameAndBounds(frame, boundsOrigin_);
}

void View::setBounds(const Rect& bounds)
{
    const Point c = center();
    // The size is centred on the old centre: frame (0,0,100,100) has centre (50,50), and bounds
    // sized 60x40 give frame (20,30,60,40).
    Rect frame{c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height()};
    if (bounds.size == frame_.size) frame.origin = frame_.origin; // no rounding drift when only scrolling
    setFrameAndBounds(frame, bounds.origin);
}

void View::setCenter(Point center)
{
    setFrame({center.x - frame_.width() / 2, center.y - frame_.height() / 2, frame_.width(), frame_.height()});
}

void View::boundsDidChange(const Rect&) {}

Rect View::presentationFrame() const
{
    if (!transitions_ || !transitions_->frame) return frame_;
    return transitions_->frame->valueAt(RunLoop::main().now());
}

Rect View::presentationBounds() const
{
    Point origin = boundsOrigin_;
    // The size comes from the presentation frame, so an animated frame size also shows in the
    // presentation bounds.
    if (transitions_ && transitions_->boundsOrigin) origin = transitions_->boundsOrigin->valueAt(RunLoop::main().now());
    return {origin, presentationFrame().size};
}

double View::presentationAlpha() const
{
    if (!transitions_ || !transitions_->alpha) return alpha_;
    return transitions_->alpha->valueAt(RunLoop::main().now());
}

void View::setAlpha(double alpha)
{
    // Clamped before comparing, so setting 1.5 on a view whose alpha is already 1 changes nothing.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    // The drawn alpha is read before alpha_ is updated, for the same reason as the frame.
    recordChange(transitions_, &ViewTransitions::alpha, presentationAlpha(), alpha);
    alpha_ = alpha;
    setNeedsDisplay();
}

void View::setHidden(bool hidden)
{
    if (hidden == hidden_) return;
    // Visibility is not animated: the flag flips at once, then the hook runs.
    hidden_ = hidden;
    setNeedsDisplay();
    hiddenDidChange();
}

void View::setBackgroundColor(const Color& color)
{
    backgroundColor_ = color;
    setNeedsDisplay();
}

void View::setOpaque(bool opaque)
{
    opaque_ = opaque;
    setNeedsDisplay();
}

void View::setClipsToBounds(bool clips)
{
    clipsToBounds_ = clips;
    setNeedsDisplay();
}

void View::setCornerRadius(double radius)
{
    // A negative radius is stored as 0.
    cornerRadius_ = std::max(0.0, radius);
    setNeedsDisplay();
}

void View::setContentMode(ContentMode mode)
{
    contentMode_ = mode;
    setNeedsDisplay();
}

std::shared_ptr<View> View::viewWithTag(int tag)
{
    // Every tag starts at 0, so asking for tag 0 returns the first untagged view in pre-order,
    // often this one.
    if (tag_ == tag) return sharedView();
    // Walks a copy of the subviews, in list order (back to front), depth first.
    for (auto& child : subviews())
        if (auto found = child->viewWithTag(tag)) return found;
    return nullptr;
}

// --- Autoresizing -------------------------------------------------------------------------------

void View::autoresizeAxis(double& origin, double& length, double oldSuper, double newSuper, bool flexibleLeading,
                          bool flexibleLength, bool flexibleTrailing)
{
    const double delta = newSuper - oldSuper;
    const int flexibleCount = int(flexibleLeading) + int(flexibleLength) + int(flexibleTrailing);
    // An unchanged superview length or a mask with nothing flexible leaves both values as they
    // are.
    if (delta == 0 || flexibleCount == 0) return;

    // Current sizes of the three parts; a part lying outside the superview counts as size 0 when the
    // difference is shared out.
    const double leading = std::max(0.0, origin);
    const double middle = std::max(0.0, length);
    // The trailing margin is never written: it takes whatever the leading margin and length do
    // not.
    const double trailing = std::max(0.0, oldSuper - (origin + length));
    double total = 0;
    if (flexibleLeading) total += leading;
    if (flexibleLength) total += middle;
    if (flexibleTrailing) total += trailing;

    auto share = [&](bool flexible, double size) {
        if (!flexible) return 0.0;
        // A single flexible part takes the whole difference even when its size is 0: a flexible
        // left margin at origin 0 moves by the full delta.
        if (flexibleCount == 1) return delta;
        return total > 0 ? delta * size / total : delta / flexibleCount;
    };
    // Worked case: origin 10, length 80, superview 100→120, flexible width and right margin.
    // Trailing is 10, total 90, so the length grows by 20·80/90 ≈ 17.8, and the right margin
    // implicitly takes the other ≈ 2.2.
    const double leadingShare = share(flexibleLeading, leading);
    const double lengthShare = share(flexibleLength, middle);
    origin += leadingShare;
    length += lengthShare;
}

// This runs after the superview's frame_ is already updated, so parent->bounds() gives the new
// size.
void View::resizeWithOldSuperviewSize(Size oldSize)
{
    auto parent = superview();
    if (!parent || autoresizingMask_ == Autoresizing::None) return;
    const Size newSize = parent->bounds().size;
    Rect f = frame_;
    const auto m = autoresizingMask_;
    autoresizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width, m & Autoresizing::FlexibleLeftMargin,
                   m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin);
    autoresizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height, m & Autoresizing::FlexibleTopMargin,
                   m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin);
    // Goes through setFrame, so inside an animation block the resize is animated too, and a size
    // change here autoresizes this view's own subviews in turn.
    setFrame(f);
}

void View::resizeSubviewsWithOldSize(Size oldSize)
{
    for (auto& child : subviews()) child->resizeWithOldSuperviewSize(oldSize);
}

// --- Hierarchy ----------------------------------------------------------------------------------

void View::detachFromSuperview()
{
    auto parent = superview();
    if (!parent) return;
    // Runs while the view is still in the list.
    parent->willRemoveSubview(*this);
    auto& list = parent->subviews_;
    auto self = sharedView(); // the erase below may drop the last owner
    // Looked for from the end of the list (the front, where views are added): taking every subview away,
    // frontmost first, is linear.
    auto it = std::find(list.rbegin(), list.rend(), self);
    // std::next(it).base() is the forward iterator to the element the reverse iterator points at.
    if (it != list.rend()) list.erase(std::next(it).base());
    // Keeps the parent's counter equal to its kept-in-front subviews.
    if (keepsInFront_) --parent->subviewsKeptInFront_;
    superview_.reset();
    parent->setNeedsDisplay();
}

void View::attach(const std::shared_ptr<View>& view, size_t index)
{
    if (!view || view.get() == this) return;
    // A separate reference keeps the view alive while it is erased from one list and inserted into
    // another.
    auto keep = view;
    // Reordering within the same superview fires no hooks and asks for no layout; it only redraws.
    if (view->superview().get() == this) {
        auto& list = subviews_;
        auto it = std::find(list.begin(), list.end(), view);
        size_t current = size_t(it - list.begin());
        list.erase(it);
        // The index counts positions before the view was removed. In [a,b,c], moving a to index 3
        // leaves [b,c] and index 2, which is the end.
        if (index > current) --index;
        // Computed after the erase, so the view is not counted; this also caps the index below any
        // kept-in-front subview.
        index = std::min(index, frontIndexFor(*view));
        list.insert(list.begin() + long(index), view);
        setNeedsDisplay();
        return;
    }
    view->detachFromSuperview();
    // frontIndexFor never exceeds the subview count, so an index past the end appends.
    index = std::min(index, frontIndexFor(*view));
    subviews_.insert(subviews_.begin() + long(index), view);
    if (view->keepsInFront_) ++subviewsKeptInFront_;
    view->superview_ = sharedView();
    // Hook order: the moved view's didMoveToSuperview, then didMoveToWindow across its subtree,
    // then the new parent's didAddSubview.
    view->didMoveToSuperview();
    notifyWindowChange(*view);
    didAddSubview(*view);
    setNeedsLayout();
    setNeedsDisplay();
}

void View::setKeepsInFront(bool flag)
{
    // Only the parent's counter changes. The view keeps its current position, and the flag applies
    // on the next add, insert or bring forward.
    if (flag == keepsInFront_) return;
    keepsInFront_ = flag;
    auto parent = superview();
    if (!parent) return;
    if (flag) ++parent->subviewsKeptInFront_;
    else --parent->subviewsKeptInFront_;
}

size_t View::frontIndexFor(const View& view) const
{
    // Without such subviews (the common case) adding is constant time, so N subviews are added in
    // linear time.
    if (view.keepsInFront_ || subviewsKeptInFront_ == 0) return subviews_.size();
    // Below the first subview that stays in front.
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const std::shared_ptr<View>& subview) {
        return subview->keepsInFront_ && subview.get() != &view;
    });
    return size_t(it - subviews_.begin());
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    attach(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index)
{
    attach(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // When the sibling is not a subview, the view goes to the front.
    if (it == subviews_.end()) return addSubview(view);
    attach(view, size_t(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // When the sibling is not a subview, the view goes to the back.
    if (it == subviews_.end()) return insertSubview(view, 0);
    attach(view, size_t(it - subviews_.begin()));
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    // A view that is not already a subview is ignored, not added.
    if (view && view->superview().get() == this) attach(view, subviews_.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this) attach(view, 0);
}

void View::removeFromSuperview()
{
    if (!superview()) return;
    auto self = sharedView(); // alive until the hooks below have run
    detachFromSuperview();
    // The hooks run on the removed view itself. Its root is now itself, so the window notification
    // reaches its whole subtree when it leaves a window.
    didMoveToSuperview();
    notifyWindowChange(*this);
}

bool View::isDescendantOfView(const View* view) const
{
    // A view counts as its own descendant; a null view gives false.
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v == view) return true;
    return false;
}

const View* View::rootView() const
{
    const View* v = this;
    while (auto parent = v->superview_.lock()) v = parent.get();
    return v;
}

const Window* View::rootWindow() const
{
    // Null when the root is not a Window.
    return dynamic_cast<const Window*>(rootView());
}

std::shared_ptr<Window> View::window() const
{
    const Window* w = rootWindow();
    if (!w) return nullptr;
    // Returns a shared pointer to the same Window object, owned like any view made through make.
    return std::static_pointer_cast<Window>(const_cast<Window*>(w)->shared_from_this());
}

void View::notifyWindowChange(View& view)
{
    const Window* now = view.rootWindow();
    // The walk stops at a view already notified of this window, and its subtree is not visited.
    if (now == view.windowWhenNotified_) return;
    // A didMoveToWindow hook may detach the view, so a reference keeps it alive through the walk.
    auto keep = view.sharedView();
    // Recorded before the hook, so a hook that leads back here for this view finds it already up
    // to date.
    view.windowWhenNotified_ = now;
    view.didMoveToWindow();
    // Iterates a copy, since hooks may change the subviews.
    for (auto& child : view.subviews()) notifyWindowChange(*child);
}

// --- Hit testing and coordinates ----------------------------------------------------------------

bool View::pointInside(Point point, const Event*) const
{
    return bounds().contains(point);
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event)
{
    // Uses the model alpha, not the presentation alpha, so a view fading out stops taking touches
    // as soon as the fade begins.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    // A subview that lies outside this view's bounds can never be hit through it.
    if (!pointInside(point, event)) return nullptr;
    auto children = subviews();
    // The list runs back to front, so reverse iteration tries the frontmost subview first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto& child = *it;
        Point local = child->convertPointFromView(point, this);
        if (auto hit = child->hitTest(local, event)) return hit;
    }
    // No subview took the point, so this view is the hit.
    return sharedView();
}

Point View::offsetInRoot() const
{
    // Where this view's coordinate origin lies in the root's coordinates.
    Point p;
    const View* v = this;
    // The root's own frame and bounds origin are not counted. Example: frame (10,20) in a parent
    // with frame (100,0) and bounds origin (0,50) under the root gives (10,20) + (100,−50) =
    // (110,−30).
    for (auto parent = v->superview_.lock(); parent; parent = v->superview_.lock()) {
        p.x += v->frame_.x() - v->boundsOrigin_.x;
        p.y += v->frame_.y() - v->boundsOrigin_.y;
        v = parent.get();
    }
    return p;
}

Point View::convertPointToView(Point point, const View* view) const
{
    Point inRoot{point.x + offsetInRoot().x, point.y + offsetInRoot().y};
    // A null target means root coordinates.
    if (!view) return inRoot;
    const View* myRoot = rootView();
    const View* theirRoot = view->rootView();
    if (myRoot != theirRoot) {
        // Different trees: go through the screen when both are windows; otherwise the roots share
        // an origin.
        auto* mine = dynamic_cast<const Window*>(myRoot);
        auto* theirs = dynamic_cast<const Window*>(theirRoot);
        if (mine && theirs) {
            inRoot.x += mine->frame().x() - theirs->frame().x();
            inRoot.y += mine->frame().y() - theirs->frame().y();
        }
    }
    Point theirs = view->offsetInRoot();
    // Subtracting the target's offset goes from root coordinates into the target's own.
    return {inRoot.x - theirs.x, inRoot.y - theirs.y};
}

Point View::convertPointFromView(Point point, const View* view) const
{
    if (!view) {
        Point mine = offsetInRoot();
        return {point.x - mine.x, point.y - mine.y};
    }
    // Converting from another view is that view converting to this one.
    return view->convertPointToView(point, this);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const
{
    // With no transforms, only the origin moves; the size is kept.
    return {convertPointToView(rect.origin, view), rect.size};
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const
{
    return {convertPointFromView(rect.origin, view), rect.size};
}

// --- Layout and display -------------------------------------------------------------------------

void View::setNeedsLayout()
{
    assertMainThread();
    needsLayout_ = true;
    // Marks the way down from every ancestor; an ancestor already marked has its own ancestors marked.
    for (auto view = superview(); view && !view->subviewNeedsLayout_; view = view->superview())
        view->subviewNeedsLayout_ = true;
    // Requests are coalesced, so any number of marks lead to one update pass.
    DisplayScheduler::scheduleUpdate();
}

void View::layoutIfNeeded()
{
    if (!needsLayout_ && !subviewNeedsLayout_) return;
    auto self = sharedView();
    // Cleared first: a mark made during the pass below it leads the next pass here again.
    subviewNeedsLayout_ = false;
    if (needsLayout_) {
        // Cleared before layoutSubviews runs, so a setNeedsLayout made inside it marks the view
        // again for the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    // By index: a layout may add or remove subviews. Unmarked ones are passed over without a reference.
    for (size_t i = 0; i < subviews_.size(); ++i) {
        if (!subviews_[i]->needsLayout_ && !subviews_[i]->subviewNeedsLayout_) continue;
        // Copied so the child stays alive even if its layout removes it from this list.
        auto child = subviews_[i];
        child->layoutIfNeeded();
    }
}

void View::setNeedsDisplay()
{
    assertMainThread();
    // Only this view is marked; clearNeedsDisplay resets it.
    needsDisplay_ = true;
    DisplayScheduler::scheduleUpdate();
}

void View::drawRect(GraphicsContext&, const Rect&) {}

Size View::sizeThatFits(Size) const
{
    // The default answer is the current size, so sizeToFit changes nothing unless overridden.
    return frame_.size;
}

void View::sizeToFit()
{
    Size s = sizeThatFits(frame_.size);
    setFrame({frame_.origin, s});
}

// --- Gestures and responder chain ---------------------------------------------------------------

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer) return;
    // A recognizer already on another view is taken from there first; one already on this view
    // falls through to the duplicate check below.
    if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(recognizer);
    // Adding the same recognizer twice keeps one entry.
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizers_.push_back(recognizer);
    recognizer->view_ = sharedView();
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    (*it)->view_.reset();
    recognizers_.erase(it);
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // A controller comes first, and its own nextResponder returns this view's superview, so the
    // chain continues up the hierarchy.
    if (auto controller = viewController_.lock()) return controller;
    return superview();
}

} // namespace morvelt
