/*
 * Tests view geometry and the display pipeline: autoresizing when a superview's size changes,
 * subview ordering including subviews kept in front, hit testing, coordinate conversion through a
 * scrolled scroll view, and the coalescing of layout and display requests into update passes run
 * by Driver. The autoresizing cases come from one table, axisCases, run along x by changing the
 * frame and along y by changing the bounds, so both entry points and both axes share expected
 * numbers. Layout tests count layoutSubviews calls on subclasses after one or two passes. The last
 * test expects debug builds to abort on a view change made off the main thread.
 */
#include "platform/ui/DisplayScheduler.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace morvelt {
namespace {

using namespace Autoresizing;

// Expected numbers for one axis, used along x and along y; the three flags pick which of leading
// margin, length and trailing margin may flex.
struct AxisCase {
    const char* name;
    bool leading, length, trailing;
    double originAfterGrow, lengthAfterGrow;
    double originAfterShrink, lengthAfterShrink;
};

// A 30-point view at 10 in a 100-point superview (trailing margin 60), grown to 200 and shrunk to 80.
// Flexible parts share the difference in proportion to their sizes.
const AxisCase axisCases[] = {
    {"none", false, false, false, 10, 30, 10, 30},
    {"leading", true, false, false, 110, 30, -10, 30},
    {"length", false, true, false, 10, 130, 10, 10},
    {"trailing", false, false, true, 10, 30, 10, 30},
    {"leading+length", true, true, false, 35, 105, 5, 15},
    {"leading+trailing", true, false, true, 10 + 100.0 * 10 / 70, 30, 10 - 20.0 * 10 / 70, 30},
    {"length+trailing", false, true, true, 10, 30 + 100.0 * 30 / 90, 10, 30 - 20.0 * 30 / 90},
    {"all", true, true, true, 20, 60, 8, 24},
};

TEST(Autoresizing, HorizontalMasksWhenSuperviewGrowsAndShrinks)
{
    // Worked rows: with leading and length flexible, growth of 100 splits 10 : 30, giving origin
    // 35 and length 105, and the shrink of 20 gives 5 and 15; with all three, 10 : 30 : 60 share
    // it, doubling to 20 and 60 or scaling to 8 and 24.
    for (const auto& c : axisCases) {
        SCOPED_TRACE(c.name);
        auto parent = View::create({0, 0, 100, 100});
        auto child = View::create({10, 20, 30, 40});
        child->setAutoresizingMask((c.leading ? FlexibleLeftMargin : 0) | (c.length ? FlexibleWidth : 0) |
                                   (c.trailing ? FlexibleRightMargin : 0));
        parent->addSubview(child);
        // Resizing the parent through setFrame resizes the child; y and height must not move,
        // since only horizontal flags are set.
        parent->setFrame({0, 0, 200, 100});
        EXPECT_NEAR(c.originAfterGrow, child->frame().x(), 1e-9);
        EXPECT_NEAR(c.lengthAfterGrow, child->frame().width(), 1e-9);
        EXPECT_EQ(20, child->frame().y());
        EXPECT_EQ(40, child->frame().height());

        // A fresh pair for the shrink, so its result is measured from the original 100-point
        // parent rather than the grown one.
        auto parent2 = View::create({0, 0, 100, 100});
        auto child2 = View::create({10, 20, 30, 40});
        child2->setAutoresizingMask(child->autoresizingMask());
        parent2->addSubview(child2);
        parent2->setFrame({0, 0, 80, 100});
        EXPECT_NEAR(c.originAfterShrink, child2->frame().x(), 1e-9);
        EXPECT_NEAR(c.lengthAfterShrink, child2->frame().width(), 1e-9);
    }
}

TEST(Autoresizing, VerticalMasksWhenSuperviewGrowsAndShrinks)
{
    for (const auto& c : axisCases) {
        SCOPED_TRACE(c.name);
        for (double newHeight : {200.0, 80.0}) {
            auto parent = View::create({0, 0, 100, 100});
            auto child = View::create({20, 10, 40, 30}); // the same numbers along y
            child->setAutoresizingMask((c.leading ? FlexibleTopMargin : 0) | (c.length ? FlexibleHeight : 0) |
                                       (c.trailing ? FlexibleBottomMargin : 0));
            parent->addSubview(child);
            // This axis resizes through setBounds, which must resize subviews just as setFrame
            // does.
            parent->setBounds({0, 0, 100, newHeight});
            const bool grow = newHeight > 100;
            EXPECT_NEAR(grow ? c.originAfterGrow : c.originAfterShrink, child->frame().y(), 1e-9);
            EXPECT_NEAR(grow ? c.lengthAfterGrow : c.lengthAfterShrink, child->frame().height(), 1e-9);
            // Only vertical flags are set, so x stays 20.
            EXPECT_EQ((Rect{20, 10, 40, 30}.x()), child->frame().x());
        }
    }
}

TEST(Autoresizing, ZeroSizedFlexiblePartsShareEquallyAndResizingReachesGrandchildren)
{
    auto parent = View::create({0, 0, 100, 100});
    auto fill = View::create({0, 0, 100, 100}); // both margins are 0: they share equally
    fill->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    auto grandchild = View::create({0, 0, 100, 50});
    grandchild->setAutoresizingMask(FlexibleWidth);
    parent->addSubview(fill);
    fill->addSubview(grandchild);
    // Growth of 40, split equally over the two zero margins, moves fill to x = 20 and keeps its
    // width.
    parent->setFrame({0, 0, 140, 100});
    EXPECT_EQ((Rect{20, 0, 100, 100}), fill->frame());
    EXPECT_EQ(100, grandchild->frame().width()); // its superview kept its size

    fill->setAutoresizingMask(FlexibleWidth);
    // With only its width flexible, fill takes all 60 of the growth, 100 to 160, and the
    // grandchild, whose width flexes inside fill, follows to 160.
    parent->setFrame({0, 0, 200, 100});
    EXPECT_EQ(160, fill->frame().width());
    EXPECT_EQ(160, grandchild->frame().width());

    parent->setAutoresizesSubviews(false);
    // With autoresizesSubviews off the parent still grows, but fill keeps 160.
    parent->setFrame({0, 0, 300, 100});
    EXPECT_EQ(160, fill->frame().width());
}

// A subview that keeps in front stays above the others whatever is added, inserted or brought forward
// after it; among themselves such subviews order as any others.
TEST(ViewHierarchy, SubviewsThatKeepInFrontStayAboveTheOthers)
{
    auto parent = View::create({0, 0, 100, 100});
    auto tags = [&] {
        std::string s;
        for (auto& v : parent->subviews()) s += std::to_string(v->tag());
        return s;
    };
    auto made = [](int tag, bool front) {
        auto v = View::create();
        v->setTag(tag);
        v->setKeepsInFront(front);
        return v;
    };
    // Tags 8 and 9 keep in front; 1 and 2 do not.
    auto a = made(1, false), b = made(2, false), bar = made(8, true), hud = made(9, true);
    parent->addSubview(a);
    parent->addSubview(bar);
    parent->addSubview(b);
    EXPECT_EQ("128", tags()) << "added after the bar, below it";
    // Bringing a to the front stops it just below the bar.
    parent->bringSubviewToFront(a);
    EXPECT_EQ("218", tags());
    // Asking for b above the bar still puts it below.
    parent->insertSubviewAbove(b, bar);
    EXPECT_EQ("128", tags());
    // An index past the end lands below the bar as well.
    parent->insertSubview(made(3, false), 99);
    EXPECT_EQ("1238", tags());
    parent->addSubview(hud);
    EXPECT_EQ("12389", tags());
    // Among the two that keep in front, ordering is normal, so the bar moves above hud.
    parent->bringSubviewToFront(bar);
    EXPECT_EQ("12398", tags());
    parent->bringSubviewToFront(b);
    EXPECT_EQ("13298", tags());

    // A flag changed while a subview counts from then on (the view itself stays where it is).
    a->setKeepsInFront(true);
    // a became a front-keeper while at index 0, so the new subview goes below it, to index 0.
    parent->addSubview(made(4, false));
    EXPECT_EQ("413298", tags()) << "below the first that keeps in front";
    hud->removeFromSuperview();
    bar->setKeepsInFront(false);
    a->removeFromSuperview();
    parent->addSubview(made(5, false));
    EXPECT_EQ("43285", tags()) << "none keeps in front any more: added last";
    // a and hud have their flags cleared before being added again, so each goes to the end, like
    // 6.
    a->setKeepsInFront(false);
    parent->addSubview(a);
    hud->setKeepsInFront(false);
    parent->addSubview(hud);
    parent->addSubview(made(6, false));
    EXPECT_EQ("43285196", tags());
}

TEST(ViewHierarchy, OrderOperationsAndRemoval)
{
    auto parent = View::create({0, 0, 100, 100});
    auto a = View::create(), b = View::create(), c = View::create();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    auto tags = [&] {
        std::string s;
        for (auto& v : parent->subviews()) s += std::to_string(v->tag());
        return s;
    };
    parent->addSubview(a);
    parent->addSubview(b);
    // c goes below b: 1 3 2.
    parent->insertSubviewBelow(c, b);
    EXPECT_EQ("132", tags());
    parent->bringSubviewToFront(a);
    EXPECT_EQ("321", tags());
    // a moves to just above c: 3 1 2.
    parent->insertSubviewAbove(a, c);
    EXPECT_EQ("312", tags());
    parent->sendSubviewToBack(b);
    EXPECT_EQ("231", tags());
    parent->addSubview(b); // re-adding moves to the front
    EXPECT_EQ("312", tags());

    auto other = View::create();
    other->addSubview(c); // taken from the first parent
    EXPECT_EQ("12", tags());
    EXPECT_EQ(other, c->superview());
    EXPECT_EQ(c, other->viewWithTag(3));

    std::weak_ptr<View> weakB = b;
    b->removeFromSuperview();
    b.reset();
    EXPECT_TRUE(weakB.expired()); // the superview was the only strong owner
    EXPECT_EQ("1", tags());
}

TEST(HitTesting, SkipsHiddenTransparentAndNonInteractiveViewsAndRespectsOverlays)
{
    Driver driver;
    auto& window = driver.window();
    auto root = View::create({0, 0, 768, 1004});
    window.addSubview(root);
    auto back = View::create({0, 0, 200, 200});
    back->setTag(1);
    root->addSubview(back);
    auto hidden = View::create({0, 0, 50, 50});
    hidden->setHidden(true);
    back->addSubview(hidden);
    auto transparent = View::create({50, 0, 50, 50});
    // So faint a view is skipped like a hidden one, and the point falls through to back.
    transparent->setAlpha(0.005);
    back->addSubview(transparent);
    auto inert = View::create({100, 0, 50, 50});
    inert->setUserInteractionEnabled(false);
    // insideInert accepts touches itself, but an ancestor with interaction off keeps hit testing
    // from reaching it.
    auto insideInert = View::create({0, 0, 50, 50});
    inert->addSubview(insideInert);
    back->addSubview(inert);
    auto label = Label::create({150, 0, 50, 50}); // labels take no touches by default
    back->addSubview(label);
    auto sticksOut = View::create({180, 180, 100, 100}); // partly outside its superview
    back->addSubview(sticksOut);

    EXPECT_EQ(back, window.hitTest({10, 10}, nullptr));
    EXPECT_EQ(back, window.hitTest({60, 10}, nullptr));
    EXPECT_EQ(back, window.hitTest({110, 10}, nullptr));
    EXPECT_EQ(back, window.hitTest({160, 10}, nullptr));
    // 190,190 is inside both back and sticksOut, and sticksOut, added later, is in front.
    EXPECT_EQ(sticksOut, window.hitTest({190, 190}, nullptr));
    EXPECT_EQ(root, window.hitTest({250, 250}, nullptr)); // outside `back`, so not its subview either

    auto overlay = View::create(window.bounds());
    window.addSubview(overlay);
    // The overlay is added last to the window, so it is in front and takes the point until it is
    // hidden or made fully transparent.
    EXPECT_EQ(overlay, window.hitTest({10, 10}, nullptr));
    overlay->setHidden(true);
    EXPECT_EQ(back, window.hitTest({10, 10}, nullptr));
    overlay->setHidden(false);
    overlay->setAlpha(0);
    EXPECT_EQ(back, window.hitTest({10, 10}, nullptr));
}

TEST(Coordinates, ConvertRectAcrossAScrolledScrollView)
{
    Driver driver;
    auto& window = driver.window();
    auto container = View::create({20, 40, 400, 600});
    window.addSubview(container);
    auto scroll = ScrollView::create({10, 50, 200, 300});
    scroll->setContentSize({200, 1000});
    container->addSubview(scroll);
    auto row = View::create({5, 200, 50, 20});
    scroll->addSubview(row);
    // Scrolling 120 points down shifts everything inside the scroll view 120 points up in its
    // superview.
    scroll->setContentOffset({0, 120});

    // 20 + 10 + 5 across; 40 + 50 + 200 - 120 down.
    EXPECT_EQ((Rect{35, 170, 50, 20}), row->convertRectToView(row->bounds(), nullptr));
    EXPECT_EQ((Rect{35, 170, 50, 20}), row->convertRectToView(row->bounds(), &window));
    // Converting from the scroll view's coordinates: 10 + 5 = 15 across, 50 + 200 - 120 = 130
    // down.
    EXPECT_EQ((Rect{15, 130, 50, 20}), scroll->convertRectToView(row->frame(), container.get()));
    EXPECT_EQ((Rect{5, 200, 50, 20}), scroll->convertRectFromView({15, 130, 50, 20}, container.get()));
    EXPECT_EQ((Point{0, 0}), row->convertPointFromView({35, 170}, nullptr));
    // Hit testing uses the same scrolled position: 40,175 falls inside row's window rect {35, 170,
    // 50, 20}.
    EXPECT_EQ(row, window.hitTest({40, 175}, nullptr));

    auto sibling = View::create({300, 0, 100, 100});
    container->addSubview(sibling);
    // 35 - 320 = -285 and 170 - 40 = 130.
    EXPECT_EQ((Rect{-285, 130, 50, 20}), row->convertRectToView(row->bounds(), sibling.get())); // sibling at (320, 40)
    EXPECT_EQ((Rect{35, 170, 50, 20}), driver.frameInWindow(*row));
}

TEST(Display, RequestsAreCoalescedIntoOneUpdatePass)
{
    Driver driver;
    struct Counting : View {
        using View::View;
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    auto view = View::make<Counting>(Rect{0, 0, 10, 10});
    driver.window().addSubview(view);
    // A first pass clears what adding the view requested, so the counts below start with nothing
    // pending.
    driver.layout();
    const auto before = DisplayScheduler::changeCount();
    view->layouts = 0;
    view->setNeedsLayout();
    view->setNeedsDisplay();
    view->setNeedsLayout();
    view->setBackgroundColor(Color::black());
    EXPECT_TRUE(DisplayScheduler::isUpdatePending());
    EXPECT_EQ(before, DisplayScheduler::changeCount()); // nothing runs inside the calls
    // advance(0) runs the pending pass without moving time; the four requests make exactly one
    // pass and one layout.
    driver.advance(0);
    EXPECT_EQ(before + 1, DisplayScheduler::changeCount());
    EXPECT_EQ(1, view->layouts);
    EXPECT_FALSE(DisplayScheduler::isUpdatePending());
}

// A pass goes down only the branches holding a marked view; no mark may be lost on the way, whether it
// was made below a detached view, during the pass below the view being laid out, or on a view the pass
// had already gone by (that one waits for the next pass).
TEST(Display, EveryMarkedViewIsLaidOutWhereverItWasMarked)
{
    struct Counting : View {
        using View::View;
        int layouts = 0;
        // Run from inside layoutSubviews, so a case can mark other views while the pass is under
        // way.
        std::function<void()> duringLayout;
        void layoutSubviews() override
        {
            ++layouts;
            if (duringLayout) duringLayout();
        }
    };
    // root -> left -> leftLeaf, root -> right -> rightLeaf, laid out in that order.
    struct Tree {
        std::shared_ptr<Counting> root, left, leftLeaf, right, rightLeaf;
        std::vector<int> layouts() const
        {
            return {root->layouts, left->layouts, leftLeaf->layouts, right->layouts, rightLeaf->layouts};
        }
    };
    const struct {
        const char* name;
        std::function<void(Tree&)> mark;
        // Counts are not reset between the passes, so afterNextPass is cumulative, and a vector
        // equal to afterPass means the second pass laid nothing out.
        std::vector<int> afterPass, afterNextPass;
    } cases[] = {
        {"a leaf deep down", [](Tree& t) { t.rightLeaf->setNeedsLayout(); }, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
        {"two leaves in different branches",
         [](Tree& t) {
             t.leftLeaf->setNeedsLayout();
             t.rightLeaf->setNeedsLayout();
         },
         {0, 0, 1, 0, 1},
         {0, 0, 1, 0, 1}},
        {"below a detached view, attached again",
         [](Tree& t) {
             t.right->removeFromSuperview();
             t.rightLeaf->setNeedsLayout();
             // rightLeaf is marked while its branch is detached, and the mark must still be found
             // once the branch is back.
             t.root->addSubview(t.right);
         },
         {1, 0, 0, 0, 1}, // the root gained a subview
         {1, 0, 0, 0, 1}},
        {"a marked leaf moved to the other branch",
         [](Tree& t) {
             t.rightLeaf->setNeedsLayout();
             // The leaf keeps its mark in its new branch, under left.
             t.left->addSubview(t.rightLeaf);
         },
         {0, 1, 0, 0, 1}, // its new parent gained a subview
         {0, 1, 0, 0, 1}},
        {"below the view being laid out, during the pass",
         [](Tree& t) {
             // rightLeaf, below the view being laid out, is marked mid-pass and is still laid out
             // in the same pass.
             t.right->duringLayout = [leaf = t.rightLeaf] { leaf->setNeedsLayout(); };
             t.right->setNeedsLayout();
         },
         {0, 0, 0, 1, 1},
         {0, 0, 0, 1, 1}},
        {"a view the pass had gone by, during the pass",
         [](Tree& t) {
             // leftLeaf's branch was passed before right's layout marks it, so it is laid out only
             // in the second pass.
             t.right->duringLayout = [leaf = t.leftLeaf] { leaf->setNeedsLayout(); };
             t.right->setNeedsLayout();
         },
         {0, 0, 0, 1, 0},
         {0, 0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driver driver;
        Tree t{View::make<Counting>(Rect{0, 0, 100, 100}), View::make<Counting>(Rect{0, 0, 50, 50}),
               View::make<Counting>(Rect{0, 0, 10, 10}), View::make<Counting>(Rect{50, 0, 50, 50}),
               View::make<Counting>(Rect{0, 0, 10, 10})};
        t.root->addSubview(t.left);
        t.left->addSubview(t.leftLeaf);
        t.root->addSubview(t.right);
        t.right->addSubview(t.rightLeaf);
        driver.window().addSubview(t.root);
        // The first pass lays out the new tree; the counters are then reset so only the case's
        // marks count.
        driver.layout();
        for (auto* view : {t.root.get(), t.left.get(), t.leftLeaf.get(), t.right.get(), t.rightLeaf.get()})
            view->layouts = 0;
        c.mark(t);
        driver.window().layoutIfNeeded(); // one pass
        EXPECT_EQ(c.afterPass, t.layouts());
        // Cleared so the second pass marks nothing new.
        t.right->duringLayout = nullptr;
        driver.window().layoutIfNeeded();
        EXPECT_EQ(c.afterNextPass, t.layouts());
    }
}

// Views belong to the main thread: a change made on another one would race the renderer and never be
// drawn, so debug builds stop at it. Release builds keep going without scheduling anything.
TEST(DisplayDeathTest, ChangesFromAnotherThreadStopADebugBuild)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the main-thread check is compiled into debug builds only";
#else
    // The threadsafe style runs each death test in a fresh run of the test program, which suits a
    // statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Driver driver;
    auto view = View::create({0, 0, 10, 10});
    driver.window().addSubview(view);
    driver.layout();
    const struct {
        const char* name;
        std::function<void(View&)> change;
    } cases[] = {
        {"setNeedsDisplay", [](View& v) { v.setNeedsDisplay(); }},
        {"setNeedsLayout", [](View& v) { v.setNeedsLayout(); }},
        {"setFrame",
         [](View& v) {
             v.setFrame({1, 2, 3, 4});
         }},
        {"setAlpha", [](View& v) { v.setAlpha(0.5); }},
        {"removeFromSuperview", [](View& v) { v.removeFromSuperview(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each change, made on a new thread and joined, must stop the process with a message
        // containing "main thread only".
        EXPECT_DEATH(std::thread([&] { c.change(*view); }).join(), "main thread only");
    }
    // The same changes on the main thread are fine.
    for (const auto& c : cases) c.change(*view);
    // The changes made on the main thread leave an update pending.
    EXPECT_TRUE(DisplayScheduler::isUpdatePending());
#endif
}

} // namespace
} // namespace morvelt
