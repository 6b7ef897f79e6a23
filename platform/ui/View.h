#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <string>
#include <vector>

namespace morvelt {

class GestureRecognizer;
class GraphicsContext;
class ViewController;
class Window;
struct ViewTransitions;

// The autoresizing mask: which of a view's margins and lengths follow a change of its superview's
// size. The bit values are the platform's (screens store and toggle masks as numbers).
using AutoresizingMask = unsigned;
namespace Autoresizing {
constexpr AutoresizingMask None = 0;
constexpr AutoresizingMask FlexibleLeftMargin = 1u << 0;
constexpr AutoresizingMask FlexibleWidth = 1u << 1;
constexpr AutoresizingMask FlexibleRightMargin = 1u << 2;
constexpr AutoresizingMask FlexibleTopMargin = 1u << 3;
constexpr AutoresizingMask FlexibleHeight = 1u << 4;
constexpr AutoresizingMask FlexibleBottomMargin = 1u << 5;
constexpr AutoresizingMask FlexibleSize = FlexibleWidth | FlexibleHeight;
constexpr AutoresizingMask FlexibleMargins =
    FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin;
} // namespace Autoresizing

// How a view's content (an image view's picture, a redrawn view) fills its bounds; platform numbering.
enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// A rectangle on screen with an ordered list of subviews.
//
// Ownership: a view holds its subviews (shared_ptr) and knows its superview weakly. Views must be owned
// by a shared_ptr before they are put into a hierarchy; make them with `create()` (or `make<T>()` in a
// subclass's create), which runs the second construction step `didInit()` where subclasses add their
// own subviews. Main thread only.
//
// Geometry: `frame` is in the superview's coordinates; `bounds` is the view's own coordinate space
// (its origin is the scroll offset for scroll views). There are no transforms, so converting between
// two views of one window is a translation.
//
// Display: no drawing happens here. The renderer walks the tree and reads the public state; every
// change of visible state marks the view (`setNeedsDisplay`) and schedules one coalesced update pass
// (see DisplayScheduler), in which views marked with `setNeedsLayout` run `layoutSubviews`.
//
// Animation: the frame (and so the centre and the bounds' size), the bounds' origin and the alpha
// changed inside an animation block take their new model values at once, while the presentation
// values, which the renderer draws, move there over the block's time (see Animation).
class View : public Responder {
public:
    ~View() override;

    static std::shared_ptr<View> create(const Rect& frame = {}) { return make<View>(frame); }
    // Makes a T owned by a shared_ptr and runs its second construction step. The one way views are
    // made: constructors are protected, and a class that declares its own names View a friend.
    template<typename T, typename... Args>
    static std::shared_ptr<T> make(Args&&... args)
    {
        std::shared_ptr<T> view(new T(std::forward<Args>(args)...));
        static_cast<View&>(*view).didInit();
        return view;
    }

    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }
    template<typename T>
    std::shared_ptr<T> sharedAs()
    {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

    // Geometry
    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    // Changing the bounds' size keeps the centre.
    virtual void setBounds(const Rect& bounds);
    Point center() const { return frame_.center(); }
    void setCenter(Point center);
    // What is drawn now: while an animation of the property runs, the value between where it was
    // drawn when the animation began and the model value, for the run loop's clock; else the model value.
    Rect presentationFrame() const;
    Rect presentationBounds() const;

    // Appearance
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    double presentationAlpha() const;
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    // Rounds the corners of the background by this radius (at most half the shorter side); a view that
    // clips to its bounds clips its content and subviews to the rounded shape too. 0: square corners.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view when its tag matches, else the first match among the descendants, depth first.
    std::shared_ptr<View> viewWithTag(int tag);

    // Touches
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

    // Autoresizing
    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool flag) { autoresizesSubviews_ = flag; }
    // The platform's arithmetic, for one axis: the superview's length changes from `oldSuper` to
    // `newSuper`; the difference goes to the flexible parts among the leading margin (`origin`), the
    // length and the trailing margin, in proportion to their current sizes (equally when those are all
    // zero). Parts that are not flexible keep their size.
    static void autoresizeAxis(double& origin, double& length, double oldSuper, double newSuper, bool flexibleLeading,
                               bool flexibleLength, bool flexibleTrailing);

    // Hierarchy. Adding a view that has another superview takes it from there first; adding one that is
    // already a subview moves it to the front. Subviews that keep in front (overlays such as a message
    // bar) stay above the others: a view that does not is added, inserted or brought forward only up
    // to just below them.
    bool keepsInFront() const { return keepsInFront_; }
    void setKeepsInFront(bool flag);
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    std::vector<std::shared_ptr<View>> subviews() const { return subviews_; }
    // The subviews without a copy, for walks that change no hierarchy (drawing): the list is only valid
    // until the hierarchy changes.
    const std::vector<std::shared_ptr<View>>& subviewList() const { return subviews_; }
    size_t subviewCount() const { return subviews_.size(); }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;
    // The window at the root of this view's tree; none while the view is not in a window.
    std::shared_ptr<Window> window() const;
    // The root of this view's tree (the view itself when it has no superview).
    const View* rootView() const;

    // Hit testing: the deepest visible, interactive view that contains `point` (in this view's
    // coordinates), front subviews first. Hidden views, views with alpha below 0.01 and views that
    // take no touches answer none, and so do their subviews.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Coordinates. A null view means the window (the root of this view's tree).
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // Layout and display
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs `layoutSubviews` now when marked, then does the same for the subviews. Only the branches
    // holding a marked view are visited, so a pass costs what changed, not the size of the tree.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }
    // Custom drawing, called by the renderer with the context in this view's coordinates.
    virtual void drawRect(GraphicsContext& context, const Rect& rect);
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Gesture recognisers, in the order added; the view holds them.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers() const { return recognizers_; }

    // The controller whose view this is, if any.
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }

    // Responder
    std::shared_ptr<Responder> nextResponder() const override;

protected:
    explicit View(const Rect& frame = {});
    // Second construction step: runs once the view is owned by a shared_ptr. Overrides call the
    // base's first.
    virtual void didInit() {}
    virtual void didAddSubview(View&) {}
    virtual void willRemoveSubview(View&) {}
    virtual void didMoveToSuperview() {}
    // Runs on every view of a subtree that entered or left a window.
    virtual void didMoveToWindow() {}
    // This view's own hidden flag changed.
    virtual void hiddenDidChange() {}
    // The bounds changed (origin or size); `old` is the previous bounds.
    virtual void boundsDidChange(const Rect& old);
    // Lays the subviews out by their autoresizing masks after this view's size changed from `oldSize`.
    void resizeSubviewsWithOldSize(Size oldSize);
    virtual void resizeWithOldSuperviewSize(Size oldSize);

private:
    friend class ViewController;
    friend class Window;
    void setFrameAndBounds(const Rect& frame, Point boundsOrigin);
    void detachFromSuperview();
    void attach(const std::shared_ptr<View>& view, size_t index);
    // The highest index at which `view` may stand among the subviews (it not counted).
    size_t frontIndexFor(const View& view) const;
    static void notifyWindowChange(View& view);
    Point offsetInRoot() const;
    const Window* rootWindow() const;

    Rect frame_;
    Point boundsOrigin_;
    double alpha_ = 1;
    bool hidden_ = false;
    Color backgroundColor_ = Color::clear();
    bool opaque_ = true;
    bool clipsToBounds_ = false;
    double cornerRadius_ = 0;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    AutoresizingMask autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool keepsInFront_ = false;
    size_t subviewsKeptInFront_ = 0; // how many subviews keep in front: none spares the scan for them
    bool needsLayout_ = false;
    bool subviewNeedsLayout_ = false; // a view below is marked: the next pass comes through here
    bool needsDisplay_ = true;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::weak_ptr<ViewController> viewController_;
    const Window* windowWhenNotified_ = nullptr; // identity only, to tell window changes
    std::unique_ptr<ViewTransitions> transitions_; // none until a property is animated
};

} // namespace morvelt
