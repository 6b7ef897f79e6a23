/*
 * Tests a notification center that delivers a name's posts to its observers in registration order,
 * with typed user info. Observers can be filtered by sender, and each one lives as long as its
 * token. The tests destroy tokens, and even a handler's own state, during a post, and check that
 * delivery stops at once.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace morvelt;

namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    // The main run loop is reset before each test.
    void SetUp() override { RunLoop::main().resetForTesting(); }
    NotificationCenter center;
    std::string trace;
};

TEST_F(NotificationCenterTest, DeliversTypedUserInfoToObserversOfTheNameInRegistrationOrder)
{
    // Handler a reads a string, and b reads an integer and a boolean from the same user info; the
    // observer of "Other" must not run.
    auto a = center.observe(
        "N", [&](const Notification& n) { trace += "a:" + n.userInfo.stringValue("FOLDER_KEY").value_or("?") + " "; });
    auto other = center.observe("Other", [&](const Notification&) { trace += "other "; });
    auto b = center.observe("N", [&](const Notification& n) {
        trace += "b:" + std::to_string(n.userInfo.intValue("COUNT").value_or(-1)) +
            (n.userInfo.boolValue("FLAG").value_or(false) ? "T" : "F");
    });
    UserInfo info;
    info.set("FOLDER_KEY", "/docs");
    info.set("COUNT", 3);
    info.set("FLAG", true);
    center.post("N", nullptr, info);
    // Delivery follows registration order and skips observers of other names.
    EXPECT_EQ("a:/docs b:3T", trace);
}

TEST_F(NotificationCenterTest, WrongTypeOrMissingKeyAnswersNothing)
{
    UserInfo info;
    info.set("K", std::string("text"));
    // Reading a key as the wrong type answers null rather than converting the value.
    EXPECT_EQ(nullptr, info.get<int64_t>("K"));
    EXPECT_EQ(std::nullopt, info.boolValue("missing"));
    ASSERT_NE(nullptr, info.get<std::string>("K"));
}

TEST_F(NotificationCenterTest, SenderFilter)
{
    int me = 0, someoneElse = 0;
    // With a sender given, only posts from that same sender are delivered.
    auto t = center.observe("N", &me, [&](const Notification&) { trace += "mine "; });
    center.post("N", &someoneElse);
    center.post("N", &me);
    EXPECT_EQ("mine ", trace);
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringPostIsNotCalledAfterwards)
{
    NotificationToken second;
    auto first = center.observe("N", [&](const Notification&) {
        trace += "first ";
        // Resetting the second token inside the first handler stops its delivery within that same
        // post.
        second.reset();
    });
    second = center.observe("N", [&](const Notification&) { trace += "second "; });
    center.post("N");
    center.post("N");
    EXPECT_EQ("first first ", trace);
}

TEST_F(NotificationCenterTest, ObserverRemovingItselfAndItsStateDuringPostIsSafe)
{
    struct Screen {
        std::string* trace;
        NotificationToken token;
    };
    auto screen = std::make_unique<Screen>();
    screen->trace = &trace;
    screen->token = center.observe("N", [&, s = screen.get()](const Notification&) {
        *s->trace += "once ";
        // The handler destroys its own token and its owner while it runs; it touches them only
        // before this line.
        screen.reset(); // destroys the token and the handler's owner while it runs
    });
    center.post("N");
    center.post("N");
    EXPECT_EQ("once ", trace);
    // No observer of "N" remains.
    EXPECT_EQ(0u, center.observerCount("N"));
}

TEST_F(NotificationCenterTest, DestroyedTokenStopsDelivery)
{
    {
        auto t = center.observe("N", [&](const Notification&) { trace += "x"; });
        center.post("N");
    }
    // The token died at the end of its block, so this post reaches no one.
    center.post("N");
    EXPECT_EQ("x", trace);
}

} // namespace
