/*
 * Tests that drive GoogleSignInFlow against FakeDrive end to end. `begin` returns the authorize
 * page URL, whose query carries the scope, the PKCE challenge, a loopback `redirect_uri` and a
 * `state`. Each test then answers on that loopback port, either directly or by following the
 * fake's authorize page, and pumps the run loop until the outcome callback fires. The tests check
 * the outcome kind and whether GoogleAuthorization can authorize from the stored credentials.
 * Tests that store credentials install a fresh MemoryKeychain as the shared keychain first and
 * clear it afterwards.
 */
#include "cloud/gdrive/GoogleAuthorization.h"
#include "cloud/gdrive/GoogleSignInFlow.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/net/OAuth2.h"
#include "platform/net/URLExchange.h"
#include "tests/support/servers/LoopbackGet.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;
using Kind = SignInOutcome::Kind;

namespace {

TEST(GoogleSignIn, PKCECodeFlowThroughTheLoopback)
{
    // `query` is appended to the loopback request after the state parameter, and `kind` is the
    // outcome that request must end in.
    struct Case {
        const char* name;
        std::string query;
        Kind kind;
    };
    // A code other than "drive-code" must end as Refused, just like an explicit denial, so both
    // failure paths are covered.
    const Case cases[] = {
        {"signed in", "&code=drive-code", Kind::SignedIn},
        {"access denied", "&error=access_denied", Kind::Refused},
        {"refused code", "&code=other", Kind::Refused},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkTestContext context;
        // A fresh keychain per case keeps credentials stored by an earlier case from making
        // canAuthorize true here.
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        FakeDrive drive;
        auto flow = GoogleSignInFlow::create(drive.endpoints(), {FakeDrive::clientID, FakeDrive::clientSecret});
        std::optional<SignInOutcome> outcome;
        // Records canAuthorize at the moment the outcome is reported, so a SignedIn case proves
        // the credentials were stored before the callback ran, not after.
        bool storedWhenReported = false;
        std::string page = flow->begin([&](const SignInOutcome& o) {
            outcome = o;
            storedWhenReported = GoogleAuthorization::canAuthorize();
        });
        auto query = OAuth2::queryParameters(page);
        EXPECT_EQ(OAuth2::value(query, "scope"), "https://scope.test/auth/drive");
        EXPECT_EQ(OAuth2::value(query, "code_challenge_method"), "S256");
        // Hands the page's challenge to the fake, so its token endpoint can check the verifier
        // that the flow sends with the code.
        drive.expectChallenge(OAuth2::value(query, "code_challenge").value_or(""));
        auto redirect = OAuth2::value(query, "redirect_uri").value_or("");
        ASSERT_TRUE(redirect.starts_with("http://127.0.0.1:"));
        const uint16_t port = uint16_t(std::stoi(redirect.substr(17)));
        const std::string state = OAuth2::value(query, "state").value_or("");
        // A request with a foreign state must be rejected with 400 without ending the attempt,
        // since the next request with the real state still gets 200.
        EXPECT_EQ(getFromLoopback(port, "/?state=other" + c.query), 400);
        EXPECT_EQ(getFromLoopback(port, "/?state=" + state + c.query), 200);
        // The outcome arrives on a later turn, so the loop is pumped until the callback has stored
        // it; the assertion ends the case if it never does.
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->kind, c.kind);
        EXPECT_EQ(storedWhenReported, c.kind == Kind::SignedIn);
        // Clears the shared keychain so later tests start without it.
        Keychain::setShared(nullptr);
    }
}

// Without a client identifier Google Drive cannot sign in here, and says so in words.
TEST(GoogleSignIn, WithoutAClientIdentifierSaysItIsNotSetUp)
{
    NetworkTestContext context;
    FakeDrive drive;
    auto flow = GoogleSignInFlow::create(drive.endpoints(), {"", FakeDrive::clientSecret});
    std::optional<SignInOutcome> outcome;
    // With no client identifier there is no page, yet the failure still comes through the
    // callback, so the test waits for it.
    EXPECT_EQ(flow->begin([&](const SignInOutcome& o) { outcome = o; }), "") << "no page to open";
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, Kind::Failed);
    EXPECT_EQ(outcome->description, "Google Drive is not set up on this installation.");
}

// The fake's authorize page, as a person's browser opens it: 302 back to the loopback with a code that
// the token endpoint takes with this attempt's verifier.
TEST(GoogleSignIn, ThroughTheAuthorizePage)
{
    NetworkTestContext context;
    Keychain::setShared(std::make_shared<MemoryKeychain>());
    FakeDrive drive;
    auto flow = GoogleSignInFlow::create(drive.endpoints(), {FakeDrive::clientID, FakeDrive::clientSecret});
    std::optional<SignInOutcome> outcome;
    const std::string page = flow->begin([&](const SignInOutcome& o) { outcome = o; });
    std::optional<URLAnswer> answer;
    // Opens the page as a browser would, without following redirects, so the fake's 302 and its
    // Location can be inspected.
    URLExchange::send(URLRequest(page), [&](const URLAnswer& a) { answer = a; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
    ASSERT_EQ(answer->status(), 302);
    const std::string location = answer->response.value("Location").value_or("");
    const std::string redirect = OAuth2::value(OAuth2::queryParameters(page), "redirect_uri").value_or("");
    ASSERT_TRUE(redirect.starts_with("http://127.0.0.1:"));
    ASSERT_TRUE(location.starts_with(redirect)) << location;
    const uint16_t port = uint16_t(std::stoi(redirect.substr(17)));
    EXPECT_EQ(getFromLoopback(port, location.substr(redirect.size() - 1)), 200);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, Kind::SignedIn);
    EXPECT_TRUE(GoogleAuthorization::canAuthorize());
    Keychain::setShared(nullptr);
}

} // namespace
