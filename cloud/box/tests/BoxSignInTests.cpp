/*
 * Drives the Box sign-in flow against FakeBox, acting as the browser. Each attempt starts through
 * the fixture's begin(), which checks the authorize page the flow returns and reads the loopback's
 * real port and the state from its redirect_uri. The test then replays the browser's return with
 * getFromLoopback and spins the run loop until the outcome callback has run. A memory keychain is
 * installed around each test, so the account BoxAccount saves never outlives it. A last test
 * checks the 1.0 account-info request on its own, including a valid token, a wrong one and an HTML
 * error page.
 */
#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxAccountInfoRequest.h"
#include "cloud/box/BoxSignInFlow.h"
#include "cloud/box/tests/FakeBox.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/OAuth2.h"
#include "platform/net/OAuthLoopback.h"
#include "platform/net/URLExchange.h"
#include "tests/support/servers/LoopbackGet.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;
using Kind = SignInOutcome::Kind;

namespace {

// Members are built in declaration order, so box exists before flow reads its endpoints. The
// configured redirect names port 0, and begin() reads the port actually used back from the page's
// redirect_uri.
class BoxSignInTest : public ::testing::Test {
protected:
    // A fresh memory keychain per test means an account saved by one test is never seen by the
    // next; TearDown removes the shared keychain again.
    void SetUp() override { Keychain::setShared(std::make_shared<MemoryKeychain>()); }
    void TearDown() override { Keychain::setShared(nullptr); }

    // Begins an attempt; answers the loopback's port and the state sent to the browser.
    std::pair<uint16_t, std::string> begin()
    {
        // The callback records the outcome and whether BoxAccount already counted as signed in at
        // that moment, so a test can check that the account is saved before the report. lastPage
        // keeps the page for ThroughTheAuthorizePage.
        std::string page = lastPage = flow->begin([this](const SignInOutcome& o) {
            outcome = o;
            signedInWhenReported = BoxAccount::isSignedIn();
        });
        auto query = OAuth2::queryParameters(page);
        auto redirect = URL::parse(OAuth2::value(query, "redirect_uri").value_or(""));
        EXPECT_TRUE(page.starts_with(box.endpoints().authorize + "?response_type=code&client_id="));
        EXPECT_EQ(OAuth2::value(query, "client_id"), FakeBox::apiKey);
        // A page without a usable redirect port answers {0, ""}; tests that go on to use the port
        // assert it is not 0 first.
        if (!redirect || !redirect->port()) return {0, ""};
        EXPECT_EQ(redirect->host(), "127.0.0.1");
        EXPECT_EQ(redirect->path(), "/box");
        // The state must be echoed back to the loopback exactly; a request carrying any other
        // state is answered 400.
        return {uint16_t(*redirect->port()), OAuth2::value(query, "state").value_or("")};
    }

    NetworkTestContext context;
    FakeBox box;
    // Default credentials: the fake's key and secret with a loopback redirect, enough for a
    // successful attempt unless a test replaces the flow.
    std::shared_ptr<BoxSignInFlow> flow =
        BoxSignInFlow::create(box.endpoints(), {FakeBox::apiKey, FakeBox::clientSecret, "http://127.0.0.1:0/box"});
    std::optional<SignInOutcome> outcome;
    // Only meaningful once outcome is set; false until then.
    bool signedInWhenReported = false;
    std::string lastPage; // the page the last attempt opened
};

TEST_F(BoxSignInTest, ReturnsFromTheBrowser)
{
    struct Case {
        const char* name;
        std::string query; // after the state
        Kind kind;
    };
    // Each query follows the state: a good code signs in; an error from the page or a code the
    // fake refuses at the token endpoint both end as Refused rather than Failed.
    const Case cases[] = {
        {"signed in", "&code=good-code", Kind::SignedIn},
        {"access denied", "&error=access_denied", Kind::Refused},
        {"refused code", "&code=stale", Kind::Refused},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts signed out and with no outcome, so runUntil waits for this case's own
        // report.
        BoxAccount::signOut();
        outcome.reset();
        auto [port, state] = begin();
        ASSERT_NE(port, 0);
        // The wrong-state request must not end the attempt: the next request, with the right
        // state, still gets 200 and an outcome.
        EXPECT_EQ(getFromLoopback(port, "/box?state=wrong" + c.query), 400) << "another state is ignored";
        EXPECT_EQ(getFromLoopback(port, "/box?state=" + state + c.query), 200);
        // ASSERT stops the case if the run loop gives up, before outcome is dereferenced below.
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->kind, c.kind);
        EXPECT_EQ(signedInWhenReported, c.kind == Kind::SignedIn) << "the account is saved before the report";
        EXPECT_EQ(BoxAccount::isSignedIn(), c.kind == Kind::SignedIn);
    }
    // The loop's last case is "refused code", so no user record is left behind.
    auto user = BoxAccount::user();
    EXPECT_FALSE(user) << "the last case signed nobody in";
}

// Exactly two requests reach the fake: the code exchange, then the user lookup. The client secret
// appears only in the first body.
TEST_F(BoxSignInTest, TheCodeExchangeSendsTheKeyAndSecretToTheTokenEndpointOnly)
{
    auto [port, state] = begin();
    ASSERT_EQ(getFromLoopback(port, "/box?state=" + state + "&code=good-code"), 200);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
    ASSERT_EQ(outcome->kind, Kind::SignedIn);
    auto requests = box.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/oauth2/token");
    EXPECT_NE(requests[0].body.find("client_secret=box-secret"), std::string::npos);
    EXPECT_NE(requests[0].body.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) + "%2Fbox"),
              std::string::npos);
    EXPECT_EQ(requests[1].target, "/2.0/users/me?fields=id,login,name");
    // The user lookup authenticates with a bearer header carrying the access token the fake issued
    // in the exchange.
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + box.accessToken());
    EXPECT_EQ(requests[1].body.find("secret"), std::string::npos);
    EXPECT_EQ(BoxAccount::user()->login, "me@example.org");
}

// After abandon() the loopback no longer accepts connections, which getFromLoopback reports as 0.
// drain() runs anything already posted, and still no outcome arrives.
TEST_F(BoxSignInTest, AnAbandonedAttemptReportsNothing)
{
    auto [port, state] = begin();
    flow->abandon();
    EXPECT_EQ(getFromLoopback(port, "/box?state=" + state + "&code=good-code"), 0) << "the loopback is closed";
    RunLoop::main().drain();
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(BoxAccount::isSignedIn());
}

// What keeps Box from signing in is said in words: Box is not set up here, or an item of the user's holds
// the account record's name (before the sign-in or while it runs). The user's item stays as it was.
TEST_F(BoxSignInTest, WhatKeepsTheSignInFromBeginningIsSaidInWords)
{
    const std::string notSetUp = "Box is not set up on this installation.";
    const std::string inTheWay = "An item named “BoxUsernameInfo.bin” in Documents is in the way of the Box account. "
                                 "Move or rename it, then try again.";
    const BoxSignInFlow::Credentials good{FakeBox::apiKey, FakeBox::clientSecret, "http://127.0.0.1:0/box"};
    // The place where BoxAccount keeps its user record; the cases put a file or folder of the
    // user's there.
    const std::string path = BoxAccount::userFilePath();
    struct Case {
        const char* name;
        BoxSignInFlow::Credentials credentials;
        const char* userItem; // "file", "folder" or none
        bool whileSigningIn; // the item appears after the browser was sent to the page
        std::string told;
    };
    // The first three cases lack the key, the secret or a loopback redirect and fail before any
    // page opens. The last three meet the user's item, either before begin or only after the
    // browser was sent to the page.
    const Case cases[] = {
        {"no API key", {"", FakeBox::clientSecret, good.redirectURI}, nullptr, false, notSetUp},
        {"no client secret", {FakeBox::apiKey, "", good.redirectURI}, nullptr, false, notSetUp},
        {"no loopback redirect",
         {FakeBox::apiKey, FakeBox::clientSecret, "https://example.org/box"},
         nullptr,
         false,
         notSetUp},
        {"a file of the user's", good, "file", false, inTheWay},
        {"a folder of the user's", good, "folder", false, inTheWay},
        {"a file of the user's, while signing in", good, "file", true, inTheWay},
    };
    // Creates the user's item at path: a file holding "my own notes", or an empty folder.
    auto makeItem = [&](const char* kind) {
        if (std::string(kind) == "file") ASSERT_TRUE(FileManager::createNewFile(path, "my own notes"));
        else ASSERT_TRUE(FileManager::createFolder(path));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts signed out, with nothing at path and no outcome.
        BoxAccount::signOut();
        (void)FileManager::removeItem(path);
        outcome.reset();
        if (c.userItem && !c.whileSigningIn) makeItem(c.userItem);
        // A new flow per case, since the credentials vary; it replaces the fixture's flow.
        flow = BoxSignInFlow::create(box.endpoints(), c.credentials);
        // Here the item appears after the page was opened, so the loopback still accepts the good
        // code with 200 and the failure only comes when the account is to be saved.
        if (c.whileSigningIn) {
            auto [port, state] = begin();
            makeItem(c.userItem);
            EXPECT_EQ(getFromLoopback(port, "/box?state=" + state + "&code=good-code"), 200);
        } else {
            // When the flow cannot start, begin answers an empty page; the Failed report is still
            // awaited through runUntil below.
            EXPECT_EQ(flow->begin([this](const SignInOutcome& o) { outcome = o; }), "") << "no page to open";
        }
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->kind, Kind::Failed);
        EXPECT_EQ(outcome->description, c.told);
        EXPECT_FALSE(BoxAccount::isSignedIn());
        // The user's item is left as it was: a file keeps its content, a folder stays a folder.
        if (c.userItem && std::string(c.userItem) == "file") {
            auto content = FileManager::readFile(path);
            EXPECT_TRUE(content && *content == "my own notes");
        } else if (c.userItem) {
            EXPECT_TRUE(FileManager::isFolder(path));
        }
    }
    (void)FileManager::removeItem(path);
}

// A loopback that ends without a return is said in words: the attempt lasted too long, or the port of the
// configured return is taken by another program.
TEST_F(BoxSignInTest, ALoopbackThatEndsWithoutAReturnIsSaidInWords)
{
    // Moves the main run loop's clock one unit past the loopback's default lifetime, so the
    // attempt ends without any return.
    begin();
    RunLoop::main().advance(OAuthLoopback::defaultLifetime + 1);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, Kind::Failed);
    EXPECT_EQ(outcome->description, "The sign-in took too long. Please try again.");

    // Another program listens on the port of the configured return.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to the loopback address with port 0 lets the kernel choose a free port, and
    // getsockname reads back which one. listen keeps it held until close at the end.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    // The flow is configured for exactly that port, so its loopback cannot listen there; begin
    // answers no page and reports Failed.
    flow = BoxSignInFlow::create(box.endpoints(),
                                 {FakeBox::apiKey, FakeBox::clientSecret, "http://127.0.0.1:" + port + "/box"});
    outcome.reset();
    EXPECT_EQ(flow->begin([this](const SignInOutcome& o) { outcome = o; }), "");
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, Kind::Failed);
    EXPECT_EQ(outcome->description, "The sign-in cannot wait for its return: its port is in use.");
    ::close(taken);
}

// The fake's authorize page, as a person's browser opens it: 302 back to the loopback with a code.
TEST_F(BoxSignInTest, ThroughTheAuthorizePage)
{
    // A bare request to the authorize endpoint gets 400. The full page from lastPage gets a 302
    // whose Location points back to the loopback with a code.
    auto [port, state] = begin();
    ASSERT_NE(port, 0);
    std::optional<URLAnswer> page;
    URLExchange::send(URLRequest(box.endpoints().authorize), [&](const URLAnswer& a) { page = a; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return page.has_value(); }));
    EXPECT_EQ(page->status(), 400) << "without the sign-in's parameters";
    page.reset();
    URLExchange::send(URLRequest(lastPage), [&](const URLAnswer& a) { page = a; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return page.has_value(); }));
    ASSERT_EQ(page->status(), 302);
    const std::string location = page->response.value("Location").value_or("");
    const std::string loopback = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(location.starts_with(loopback + "/box?")) << location;
    // Cutting off the origin leaves the path and query, e.g. "/box?state=...&code=...", which is
    // replayed to the loopback as a browser would.
    EXPECT_EQ(getFromLoopback(port, location.substr(loopback.size())), 200);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, Kind::SignedIn);
    EXPECT_TRUE(BoxAccount::isSignedIn());
}

// The fake's default space figures are 900 and 250 bytes. With a wrong token the answer still
// counts as received, but without figures.
TEST(BoxAccountInfoRequestTest, SendsExactlyTheDocumentedRequest)
{
    NetworkTestContext context;
    FakeBox box;
    // Only the access token is used here.
    auto [access, refresh] = box.issueTokens();
    struct Case {
        const char* name;
        std::string token;
        std::optional<int64_t> amount, used;
    };
    const Case cases[] = {{"signed in", access, 900, 250}, {"wrong token", "nope", std::nullopt, std::nullopt}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<BoxAccountInfoRequest::Answer> answer;
        BoxAccountInfoRequest::start(box.apiHost(), FakeBox::apiKey, c.token, [&](auto& a) { answer = a; });
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(answer->received) << "a not_logged_in answer still parses; the listing goes on";
        EXPECT_EQ(answer->spaceAmount, c.amount);
        EXPECT_EQ(answer->spaceUsed, c.used);
        // The last request the fake saw: a GET with the token only in the query, no Authorization
        // header and an empty body.
        auto seen = box.requests().back();
        EXPECT_EQ(seen.method, "GET");
        EXPECT_EQ(seen.target,
                  "/api/1.0/rest?action=get_account_info&api_key=" + std::string(FakeBox::apiKey) +
                      "&auth_token=" + c.token);
        EXPECT_FALSE(seen.header("Authorization"));
        EXPECT_TRUE(seen.body.empty());
    }
    // The next GET to /api/1.0/rest gets a 500 with an HTML body, which does not parse as an
    // account answer.
    box.failNext({"GET", "/api/1.0/rest", 500, "<html><body>Internal Server Error"});
    std::optional<BoxAccountInfoRequest::Answer> broken;
    BoxAccountInfoRequest::start(box.apiHost(), FakeBox::apiKey, access, [&](auto& a) { broken = a; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return broken.has_value(); }));
    EXPECT_FALSE(broken->received) << "an HTML error page does not parse: no connection";
}

} // namespace
