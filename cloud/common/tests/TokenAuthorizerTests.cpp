/*
 * Tests TokenAuthorizer and TokenStore against a fake token endpoint and an in-memory keychain.
 * The fixture installs the memory keychain as the shared one, registers a POST /token handler that
 * records the refresh token it receives and answers with tokenAnswer, starts the server and stores
 * the pair A1/R1 for account "account". authorizer() builds a TokenAuthorizer whose refresh
 * request carries the refresh token as a query parameter and whose sign-out callback counts into
 * signedOut. The tests cover which failures count as a refusal, one shared refresh for concurrent
 * callers, forgetting a refused sign-in, keychain items with mistyped members and the pair-only
 * item form.
 */
#include "cloud/common/TokenAuthorizer.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "tests/support/cloud/FakeCloudServer.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

using testing::CloudFault;
using testing::FakeCloudServer;
using testing::NetworkTestContext;

class TokenAuthorizerTest : public ::testing::Test {
protected:
    TokenAuthorizerTest()
    {
        // The memory keychain has to be shared before store.store runs, so the A1/R1 pair lands in
        // it; the destructor clears it again for the next test.
        Keychain::setShared(keychain);
        server.on("POST", "/token", [this](const httplib::Request& request, httplib::Response& response) {
            // The handler reads tokenAnswer when each request arrives, so a test changes the
            // answer by assigning to it before it starts a refresh.
            sentRefreshToken = request.get_param_value("refresh_token");
            response.set_content(tokenAnswer, "application/json");
        });
        server.start();
        (void)store.store({"A1", "R1", 0, "account"});
    }
    ~TokenAuthorizerTest() override { Keychain::setShared(nullptr); }

    std::shared_ptr<TokenAuthorizer> authorizer(std::string endpoint = {})
    {
        // An empty endpoint means the fake server's /token; a test passes another endpoint to make
        // the service unreachable.
        if (endpoint.empty()) endpoint = server.baseURL() + "/token";
        return std::make_shared<TokenAuthorizer>(
            store,
            [endpoint](const std::string& refreshToken) {
                URLRequest request(endpoint + "?refresh_token=" + refreshToken);
                request.setMethod("POST");
                return request;
            },
            [this] { ++signedOut; });
    }

    NetworkTestContext context;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    FakeCloudServer server;
    TokenStore store{"Test"};
    std::string tokenAnswer = R"({"access_token":"A2","refresh_token":"R2"})";
    std::string sentRefreshToken;
    int signedOut = 0;
};

// The table checks that only a 400 invalid_grant and a 401 are Refused, while a 500, a non-JSON
// body and a network failure are Failed. The stored pair changes only on Refreshed, and an answer
// without refresh_token keeps R1. The account id survives every row, and the refresh itself never
// calls the sign-out callback.
TEST_F(TokenAuthorizerTest, OnlyTheServiceRefusingTheRefreshIsARefusal)
{
    const struct {
        const char* name;
        std::optional<CloudFault> fault;
        const char* answer;
        bool unreachable;
        RefreshOutcome outcome;
        const char* storedAccess;
        const char* storedRefresh;
    } rows[] = {
        {"rotated", std::nullopt, R"({"access_token":"A2","refresh_token":"R2"})", false, RefreshOutcome::Refreshed,
         "A2", "R2"},
        {"refresh token kept", std::nullopt, R"({"access_token":"A2","expires_in":3600})", false,
         RefreshOutcome::Refreshed, "A2", "R1"},
        {"invalid_grant", CloudFault::answer(400, R"({"error":"invalid_grant"})"), "", false, RefreshOutcome::Refused,
         "A1", "R1"},
        {"401", CloudFault::answer(401, R"({"error":"invalid_client"})"), "", false, RefreshOutcome::Refused, "A1",
         "R1"},
        {"server fault", CloudFault::answer(500, "{}"), "", false, RefreshOutcome::Failed, "A1", "R1"},
        {"unusable answer", std::nullopt, "<html>", false, RefreshOutcome::Failed, "A1", "R1"},
        {"network failure", std::nullopt, "", true, RefreshOutcome::Failed, "A1", "R1"},
    };
    for (const auto& row : rows) {
        (void)store.store({"A1", "R1", 0, "account"});
        tokenAnswer = row.answer;
        // failNext makes the next single /token call answer with the fault instead of the handler,
        // so the empty answer of these rows is never sent.
        if (row.fault) server.failNext("/token", 1, *row.fault);
        // Port 1 on the loopback address gives the network-failure row a connection that fails.
        auto subject = authorizer(row.unreachable ? "https://127.0.0.1:1/token" : "");
        std::optional<RefreshOutcome> outcome;
        subject->refreshAccessToken([&](RefreshOutcome o) { outcome = o; });
        // runUntil drives the event loop until the predicate holds; if it returns false, the
        // assert stops the test at this row.
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); })) << row.name;
        EXPECT_EQ(*outcome, row.outcome) << row.name;
        auto stored = store.load();
        ASSERT_TRUE(stored) << row.name << ": the refresh itself never signs out";
        EXPECT_EQ(stored->accessToken, row.storedAccess) << row.name;
        EXPECT_EQ(stored->refreshToken, row.storedRefresh) << row.name;
        EXPECT_EQ(stored->accountID, "account") << row.name;
        EXPECT_EQ(signedOut, 0);
    }
}

// Two refreshes asked for before any answer share one request: one server call, refreshCount 1,
// both callbacks get Refreshed, and R1 was the token sent.
TEST_F(TokenAuthorizerTest, OneRefreshForEveryoneAndTheRotatedPairKeptWhenNobodyWaits)
{
    auto subject = authorizer();
    std::vector<RefreshOutcome> outcomes;
    subject->refreshAccessToken([&](RefreshOutcome o) { outcomes.push_back(o); });
    subject->refreshAccessToken([&](RefreshOutcome o) { outcomes.push_back(o); });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector{RefreshOutcome::Refreshed, RefreshOutcome::Refreshed}));
    EXPECT_EQ(server.callCount("/token"), 1u);
    EXPECT_EQ(subject->refreshCount(), 1);
    EXPECT_EQ(sentRefreshToken, "R1");

    // The authorizer goes while its refresh is out: the service has rotated the pair, so it is stored.
    tokenAnswer = R"({"access_token":"A3","refresh_token":"R3"})";
    std::optional<RefreshOutcome> late;
    subject->refreshAccessToken([&](RefreshOutcome o) { late = o; });
    // The last owner drops the authorizer while its refresh is out, yet the callback still runs
    // and the rotated pair A3/R3 is stored.
    subject.reset();
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return late.has_value(); }));
    EXPECT_EQ(*late, RefreshOutcome::Refreshed);
    EXPECT_EQ(sentRefreshToken, "R2");
    EXPECT_EQ(store.load()->refreshToken, "R3");
}

TEST_F(TokenAuthorizerTest, ARefusalForgetsTheSignInOnceAndNothingIsLeftToRenew)
{
    auto subject = authorizer();
    // Both calls remove the keychain item, but the sign-out callback fires only once.
    subject->authorizationRefused();
    subject->authorizationRefused();
    EXPECT_FALSE(keychain->contains("Morvelt: Test"));
    EXPECT_EQ(signedOut, 1);
    std::optional<RefreshOutcome> outcome;
    // With nothing stored, the outcome arrives synchronously (no event loop is run) as Refused,
    // and no request reaches the server.
    subject->refreshAccessToken([&](RefreshOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, RefreshOutcome::Refused);
    EXPECT_EQ(server.callCount("/token"), 0u);

    // A call with the forgotten sign-in fails without a request; signed in again, the same call goes.
    for (bool signedIn : {false, true}) {
        if (signedIn) (void)store.store({"A1", "R1", 0, "account"});
        std::optional<CloudAnswer> answer;
        URLRequest request(server.baseURL() + "/token");
        request.setMethod("POST");
        // start sends a request authorized by subject to the given origins. Without stored tokens
        // it fails before any request; after the pair is stored again, the same call reaches the
        // server.
        TokenAuthorizer::start(subject, request, {server.baseURL()}, [&](const CloudAnswer& a) { answer = a; });
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->succeeded(), signedIn);
        EXPECT_EQ(server.callCount("/token"), signedIn ? 1u : 0u);
    }
}

// An item whose members have other types than the ones stored reads as signed out, every time, and is
// left as it is (nothing removes it) until a new sign-in replaces it.
TEST_F(TokenAuthorizerTest, AnItemOfTheWrongShapeIsSignedOutAndKeptUntilReplaced)
{
    // Each item has exactly one member of a type other than the one stored.
    const std::string items[] = {
        R"({"access_token":1,"refresh_token":"R1"})",
        R"({"access_token":"A1","refresh_token":["R1"]})",
        R"({"access_token":"A1","refresh_token":"R1","expires_at":"soon"})",
        R"({"access_token":"A1","refresh_token":"R1","account_id":false})",
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item);
        // The raw JSON is written straight into the keychain under the store's item name, so
        // store.store cannot tidy it.
        ASSERT_TRUE(keychain->replace(store.itemName(), item));
        EXPECT_FALSE(store.load());
        auto subject = authorizer();
        EXPECT_EQ(subject->accessToken(), "");
        std::optional<CloudAnswer> answer;
        TokenAuthorizer::start(subject, URLRequest(server.baseURL() + "/token"), {server.baseURL()},
                               [&](const CloudAnswer& a) { answer = a; });
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(answer->succeeded());
        // A refusal with an unreadable item neither removes it nor calls the sign-out callback.
        subject->authorizationRefused();
        EXPECT_EQ(keychain->read(store.itemName())->value_or(""), item) << "left as it is";
        EXPECT_EQ(signedOut, 0);
    }
    // A normal store replaces the mistyped item and loads again.
    ASSERT_TRUE(store.store({"A3", "R3", 0, "account"}));
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.load()->accessToken, "A3");
}

// Not a fixture test, so it installs and clears the shared keychain itself. An item holding only
// access_token and refresh_token loads for each service name, with expiresAt 0.
TEST(TokenStore, ReadsThePairOnlyFormOfEarlierVersions)
{
    auto keychain = std::make_shared<MemoryKeychain>();
    Keychain::setShared(keychain);
    for (const char* service : {"Box", "Google Drive"}) {
        const TokenStore store(service);
        ASSERT_TRUE(keychain->replace(store.itemName(), R"({"access_token":"a","refresh_token":"r"})"));
        auto loaded = store.load();
        ASSERT_TRUE(loaded) << service;
        EXPECT_EQ(loaded->accessToken, "a");
        EXPECT_EQ(loaded->refreshToken, "r");
        EXPECT_EQ(loaded->expiresAt, 0);
    }
    Keychain::setShared(nullptr);
}

} // namespace
} // namespace morvelt
