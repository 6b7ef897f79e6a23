/*
 * Tests OAuth2's helpers: single-use, expiring state strings, PKCE code verifiers and their S256
 * challenges, pairs read from a redirect URL's query and fragment, and the form-encoded token
 * request. The fixture resets the main run loop and the stored states before each test. Expiry is
 * therefore driven by RunLoop::advance and not by real time.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/net/OAuth2.h"
#include "platform/foundation/tests/WithGetrandomFailing.h"

#include <cstring>

#include <gtest/gtest.h>

using namespace morvelt;
using morvelt::testing::runWithGetrandomFailing;

namespace {

class OAuth2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLoop::main().resetForTesting();
        OAuth2::resetStatesForTesting();
    }
    void TearDown() override { OAuth2::resetStatesForTesting(); }
};

TEST_F(OAuth2Test, StatesAreRandomSingleUseAndExpire)
{
    std::string first = OAuth2::newState();
    std::string second = OAuth2::newState();
    EXPECT_NE(first, second);
    EXPECT_GE(first.size(), 32u);
    EXPECT_TRUE(OAuth2::consumeState(first));
    EXPECT_FALSE(OAuth2::consumeState(first)) << "single use";
    EXPECT_FALSE(OAuth2::consumeState("made-up"));

    // Just under the lifetime a state is still accepted; a state made then and left for one tick
    // past the lifetime is refused.
    RunLoop::main().advance(OAuth2::stateLifetime - 1);
    EXPECT_TRUE(OAuth2::consumeState(second));
    std::string late = OAuth2::newState();
    RunLoop::main().advance(OAuth2::stateLifetime + 1);
    EXPECT_FALSE(OAuth2::consumeState(late)) << "expired";
}

TEST_F(OAuth2Test, StatesAndVerifiersAreMadeWhenTheKernelsRandomSourceKeepsFailing)
{
    // An interrupted call that never stops, or a refusal: each ends, with a value of the usual length.
    for (int error : {EINTR, EIO}) {
        // The helper runs the lambda while getrandom fails and reports the lambda's result as an
        // exit status. The expected texts therefore carry the usual lengths: 48 for a state and 43
        // for a verifier.
        EXPECT_EQ("exit 48", runWithGetrandomFailing(error, [] { return int(OAuth2::newState().size()); }))
            << std::strerror(error);
        EXPECT_EQ("exit 43", runWithGetrandomFailing(error, [] { return int(OAuth2::newCodeVerifier().size()); }))
            << std::strerror(error);
    }
}

std::string render(const QueryPairs& pairs)
{
    std::string text;
    for (auto& [k, v] : pairs) text += "[" + k + "=" + v + "]";
    return text;
}

TEST_F(OAuth2Test, ReadsFragmentAndQueryPairs)
{
    // Each case gives a URL, its expected query pairs and its fragment pairs. In the query both
    // '+' and %20 become a space, and the query stops at '#'. An escape such as %zz is kept as
    // written, an empty piece between '&&' gives no pair, a piece without '=' gets an empty value,
    // and "=v" gives an empty name.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"yandex-abc:authorize#access_token=t%2Fk&token_type=bearer", "", "[access_token=t/k][token_type=bearer]"},
        {"app://cb?code=a+b%20c&state=s1#x=1", "[code=a b c][state=s1]", "[x=1]"},
        {"app://cb?flag&&=v&bad=%zz", "[flag=][=v][bad=%zz]", ""},
        {"app://cb", "", ""},
    };
    for (auto& [url, query, fragment] : cases) {
        EXPECT_EQ(query, render(OAuth2::queryParameters(url))) << url;
        EXPECT_EQ(fragment, render(OAuth2::fragmentParameters(url))) << url;
    }
    auto pairs = OAuth2::fragmentParameters("x#a=1&a=2");
    EXPECT_EQ("1", OAuth2::value(pairs, "a").value_or("-")) << "the first pair of a name";
    EXPECT_FALSE(OAuth2::value(pairs, "b"));
}

TEST(OAuth2, TokenRequestPostsAnEscapedFormThatReadsBack)
{
    // The value holds a space, '&', '=', '/', a two-byte UTF-8 letter and '+', each of which must
    // be escaped in the body. The empty value must still appear, as "redirect_uri=".
    const QueryPairs form = {{"grant_type", "refresh_token"}, {"refresh_token", "a b&c=d/é+"}, {"redirect_uri", ""}};
    auto request = OAuth2::tokenRequest("https://auth.test/token", form);
    EXPECT_EQ(request.url(), "https://auth.test/token");
    EXPECT_EQ(request.method(), "POST");
    EXPECT_EQ(request.value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.headers().size(), 1u) << "no Authorization or other header";
    EXPECT_EQ(request.body(), "grant_type=refresh_token&refresh_token=a%20b%26c%3Dd%2F%C3%A9%2B&redirect_uri=");
    EXPECT_EQ(render(OAuth2::parsePairs(request.body())), render(form));
    EXPECT_EQ(OAuth2::formBody({}), "");
}

} // namespace

namespace morvelt {
namespace {

TEST(OAuth2, CodeVerifierAndItsS256Challenge)
{
    // The worked example of the PKCE standard.
    EXPECT_EQ(OAuth2::codeChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string verifier = OAuth2::newCodeVerifier();
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(verifier, OAuth2::newCodeVerifier());
}

} // namespace
} // namespace morvelt
