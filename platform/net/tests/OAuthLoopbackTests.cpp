#include "platform/foundation/RunLoop.h"
#include "platform/net/OAuth2.h"
#include "platform/net/OAuthLoopback.h"

#include "tests/support/servers/LoopbackGet.h"

#include <gtest/gtest.h>

#include <functional>

#include <optional>
#include <string>

using namespace morvelt;
using Kind = OAuthLoopback::Result::Kind;

namespace {

int send(uint16_t port, const std::string& request)
{
    return morvelt::testing::sendToLoopback(port, request);
}

std::string get(const std::string& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class OAuthLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().resetForTesting(); }
    void TearDown() override { RunLoop::main().resetForTesting(); }

    // Port 0 takes any free port, read back with port(); counting calls lets a test see a second
    // report that would otherwise overwrite the first.
    std::shared_ptr<OAuthLoopback> start(uint16_t port = 0, const std::string& state = "s3cret-state")
    {
        return OAuthLoopback::create(port, state, [this](const OAuthLoopback::Result& r) {
            ++calls;
            result = r;
        });
    }
    bool waitForResult()
    {
        // Runs the main run loop until a result is recorded, with a limit of 5; false means it
        // never came.
        return RunLoop::main().runUntil([this] { return result.has_value(); }, 5);
    }

    std::optional<OAuthLoopback::Result> result;
    int calls = 0;
};

struct RedirectCase {
    const char* name;
    std::string target;
    Kind kind;
    std::string code;
    std::string error;
};

TEST_F(OAuthLoopbackTest, TakesTheFirstRedirectWithOurState)
{
    // The state may come before or after the code, and %2B in the code decodes to '+'. A redirect
    // with the right state but neither a code nor an error still ends the wait, as an Error with
    // empty text.
    const RedirectCase cases[] = {
        {"code", "/box?state=s3cret-state&code=abc%2B1", Kind::Code, "abc+1", ""},
        {"state last", "/?code=xyz&state=s3cret-state", Kind::Code, "xyz", ""},
        {"refused", "/?error=access_denied&state=s3cret-state", Kind::Error, "", "access_denied"},
        {"no code, no error", "/?state=s3cret-state", Kind::Error, "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        result.reset();
        calls = 0;
        auto loopback = start();
        ASSERT_NE(loopback->port(), 0);
        EXPECT_EQ(send(loopback->port(), get(c.target)), 200);
        ASSERT_TRUE(waitForResult());
        EXPECT_EQ(result->kind, c.kind);
        EXPECT_EQ(result->code, c.code);
        EXPECT_EQ(result->error, c.error);
        EXPECT_FALSE(loopback->isOpen());
        // Once answered, the listener refuses new connections, and draining the loop brings no
        // second callback.
        EXPECT_EQ(send(loopback->port(), get(c.target)), 0) << "closed after the answer";
        RunLoop::main().drain();
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(OAuthLoopbackTest, OtherRequestsGet400AndChangeNothing)
{
    auto loopback = start();
    // A wrong state, the right state one character short, a missing state, a POST and an
    // unparsable line are each answered with 400, and none of them ends the listener.
    const std::string refused[] = {
        get("/?state=wrong&code=evil"),
        get("/?state=s3cret-stat&code=evil"),
        get("/?code=evil"),
        get("/"),
        "POST /?state=s3cret-state&code=evil HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        "nonsense\r\n\r\n",
    };
    for (auto& request : refused) {
        SCOPED_TRACE(request);
        EXPECT_EQ(send(loopback->port(), request), 400);
    }
    RunLoop::main().drain();
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(loopback->isOpen());

    EXPECT_EQ(send(loopback->port(), get("/?state=s3cret-state&code=good")), 200);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(result->kind, Kind::Code);
    EXPECT_EQ(result->code, "good");
}

TEST_F(OAuthLoopbackTest, CancelAndTimeoutCloseWithoutACode)
{
    auto cancelled = start();
    uint16_t port = cancelled->port();
    // Cancelling reports Cancelled at once, not on a later turn; cancelling again reports nothing
    // more.
    cancelled->cancel();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::Cancelled);
    EXPECT_EQ(send(port, get("/?state=s3cret-state&code=late")), 0);
    cancelled->cancel();
    EXPECT_EQ(calls, 1) << "one answer only";

    result.reset();
    auto forgotten = start();
    // One tick before defaultLifetime nothing is reported; the next tick ends the listener as
    // TimedOut and closes its port.
    RunLoop::main().advance(OAuthLoopback::defaultLifetime - 1);
    EXPECT_FALSE(result.has_value());
    RunLoop::main().advance(1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::TimedOut);
    EXPECT_EQ(send(forgotten->port(), get("/?state=s3cret-state&code=late")), 0);
}

// However the listener ends, the state it waited for is used up: no later check of it succeeds.
TEST_F(OAuthLoopbackTest, EndingUsesUpTheState)
{
    const struct {
        const char* name;
        std::function<void(OAuthLoopback&, const std::string& state)> end;
        Kind kind;
    } ways[] = {
        {"code", [](OAuthLoopback& l, const std::string& s) { send(l.port(), get("/?code=c&state=" + s)); },
         Kind::Code},
        {"error",
         [](OAuthLoopback& l, const std::string& s) { send(l.port(), get("/?error=access_denied&state=" + s)); },
         Kind::Error},
        {"cancel", [](OAuthLoopback& l, const std::string&) { l.cancel(); }, Kind::Cancelled},
        {"time-out",
         [](OAuthLoopback&, const std::string&) { RunLoop::main().advance(OAuthLoopback::defaultLifetime); },
         Kind::TimedOut},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        result.reset();
        const std::string state = OAuth2::newState();
        auto loopback = start(0, state);
        ASSERT_NE(loopback->port(), 0);
        // A request with another state first shows that a wrong state neither ends the listener
        // nor spends the right one.
        EXPECT_EQ(send(loopback->port(), get("/?code=evil&state=other")), 400);
        way.end(*loopback, state);
        ASSERT_TRUE(waitForResult());
        EXPECT_EQ(result->kind, way.kind);
        EXPECT_FALSE(OAuth2::consumeState(state));
    }
    // A state no listener ended is still good once.
    const std::string untouched = OAuth2::newState();
    EXPECT_TRUE(OAuth2::consumeState(untouched));
}

TEST_F(OAuthLoopbackTest, ListensOnTheConfiguredPortOrReportsItTaken)
{
    auto first = start();
    uint16_t port = first->port();
    first->cancel();
    result.reset();

    // The port freed by the cancel is reused, and redirectURI joins the loopback address, that
    // port and the given path.
    auto configured = start(port);
    EXPECT_EQ(configured->port(), port);
    EXPECT_EQ(configured->redirectURI("/box"), "http://127.0.0.1:" + std::to_string(port) + "/box");

    std::optional<OAuthLoopback::Result> second;
    // A second listener on a port already in use fails, but its ListenFailed arrives only when the
    // loop is drained, and the first listener stays open.
    auto clash = OAuthLoopback::create(port, "other", [&](const OAuthLoopback::Result& r) { second = r; });
    EXPECT_FALSE(second.has_value()) << "reported on a later turn";
    RunLoop::main().drain();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->kind, Kind::ListenFailed);
    EXPECT_TRUE(configured->isOpen());
}

TEST_F(OAuthLoopbackTest, DroppingTheLoopbackStopsItsThread)
{
    // When the last shared_ptr goes out of scope the port is closed, and the callback is never
    // called, even after a drain.
    uint16_t port = 0;
    {
        auto loopback = start();
        port = loopback->port();
    }
    EXPECT_EQ(send(port, get("/?state=s3cret-state&code=x")), 0);
    RunLoop::main().drain();
    EXPECT_EQ(calls, 0) << "a dropped sign-in reports nothing";
}

} // namespace
