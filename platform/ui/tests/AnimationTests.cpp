#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().resetForTesting(); }
    void TearDown() override { RunLoop::main().resetForTesting(); }
};

TEST_F(AnimationTest, ModelChangesAtOnceAndCompletionFiresOnceAtTheClockTime)
{
    auto view = View::create({0, 0, 10, 10});
    int completions = 0;
    double firedAt = -1;
    Animation::animate(
        0.25,
        [&] {
            view->setFrame({100, 0, 10, 10});
        },
        [&](bool finished) {
            EXPECT_TRUE(finished);
            ++completions;
            firedAt = RunLoop::main().now();
        });
    EXPECT_EQ(100, view->frame().x());
    EXPECT_EQ(0, completions);
    RunLoop::main().advance(0.2);
    EXPECT_EQ(0, completions);
    RunLoop::main().advance(0.05);
    EXPECT_EQ(1, completions);
    EXPECT_DOUBLE_EQ(0.25, firedAt);
    RunLoop::main().advance(5);
    EXPECT_EQ(1, completions);
}

TEST_F(AnimationTest, DelayAddsToTheDurationAndZeroDurationCompletesOnALaterTurn)
{
    std::vector<std::string> order;
    Animation::animate(
        0.5, 0.25, [] {}, [&](bool) { order.push_back("delayed"); });
    Animation::animate(
        0, [] {}, [&](bool) { order.push_back("immediate"); });
    EXPECT_TRUE(order.empty());
    RunLoop::main().advance(0);
    EXPECT_EQ(std::vector<std::string>{"immediate"}, order);
    RunLoop::main().advance(0.7);
    EXPECT_EQ(1u, order.size());
    RunLoop::main().advance(0.05);
    EXPECT_EQ((std::vector<std::string>{"immediate", "delayed"}), order);
}

TEST_F(AnimationTest, NamedAnimationCallsDidStopWithItsNameAndALaterAnimationDoesNotCancelIt)
{
    auto view = View::create({0, 0, 10, 10});
    std::vector<std::string> stopped;
    Animation::beginAnimations("anim");
    Animation::setAnimationDuration(1.0);
    Animation::setAnimationDidStop([&](const std::string& name, bool finished) {
        EXPECT_TRUE(finished);
        stopped.push_back(name);
    });
    view->setAlpha(0);
    EXPECT_TRUE(Animation::isAnimating());
    EXPECT_DOUBLE_EQ(1.0, Animation::currentDuration());
    Animation::commitAnimations();
    EXPECT_FALSE(Animation::isAnimating());
    EXPECT_EQ(0, view->alpha());

    RunLoop::main().advance(0.5);
    Animation::beginAnimations("anim1"); // the same property again, half way through
    Animation::setAnimationDuration(1.0);
    Animation::setAnimationDidStop([&](const std::string& name, bool) { stopped.push_back(name); });
    view->setAlpha(1);
    Animation::commitAnimations();

    RunLoop::main().advance(0.5);
    EXPECT_EQ(std::vector<std::string>{"anim"}, stopped);
    RunLoop::main().advance(0.5);
    EXPECT_EQ((std::vector<std::string>{"anim", "anim1"}), stopped);
}

TEST_F(AnimationTest, NestedBlocksStartWithTheOuterTiming)
{
    double inner = 0;
    Animation::beginAnimations("outer");
    Animation::setAnimationDuration(0.7);
    Animation::beginAnimations("inner");
    inner = Animation::currentDuration();
    Animation::commitAnimations();
    Animation::commitAnimations();
    EXPECT_DOUBLE_EQ(0.7, inner);
}

} // namespace
} // namespace morvelt
