// How a Drive call lives through retries and its sign-in: refreshes, refusals and failures on the way.
#include "cloud/gdrive/GoogleAuthorization.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Builds a Drive error body under the "usageLimits" domain: driveError(429, "rateLimitExceeded")
// gives {"error":{"errors":[{"domain":"usageLimits","reason":"rateLimitExceeded"}],"code":429}}.
std::string driveError(int code, const char* reason)
{
    return R"({"error":{"errors":[{"domain":"usageLimits","reason":")" + std::string(reason) + R"("}],"code":)" +
        std::to_string(code) + "}}";
}

// Each test starts signed in, with a fresh in-memory keychain holding a token pair the fake
// issued.
class GoogleDriveAuthorizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        signIn();
    }
    // Clearing the shared keychain keeps one test's stored tokens from reaching the next test.
    void TearDown() override { Keychain::setShared(nullptr); }

    // Issuing a new pair makes the fake refuse the refresh token stored before, so this runs again
    // wherever the store must match the fake. The ASSERT only leaves this helper on failure.
    void signIn()
    {
        auto [access, refresh] = drive.issueTokens();
        ASSERT_TRUE(GoogleAuthorization::store({access, refresh}));
    }
    std::shared_ptr<GoogleDriveService> service(GoogleDriveEndpoints endpoints)
    {
        return GoogleDriveService::create(std::move(endpoints), {FakeDrive::clientID, FakeDrive::clientSecret});
    }
    // The quota call's outcome; retries wait on the run loop's clock, moved on when nothing else is due.
    bool about(GoogleDriveService& subject)
    {
        std::optional<bool> answered;
        subject.about([&](const std::optional<GoogleDriveQuota>& quota) { answered = quota.has_value(); });
        // If the callback never runs, the EXPECT fails and the outcome counts as a failure.
        EXPECT_TRUE(NetworkTestContext::runUntilMovingTheClock([&] { return answered.has_value(); }));
        return answered.value_or(false);
    }
    size_t aboutCalls() const
    {
        size_t calls = 0;
        // The fake's log accumulates across calls, so callers compare the count before and after.
        for (const auto& request : drive.requests())
            if (request.target.starts_with("/drive/v2/about")) ++calls;
        return calls;
    }

    NetworkTestContext context;
    FakeDrive drive;
};

// Retried: 429, 403 with a rate-limit reason, and 5xx. Answered at once: other 403 reasons and
// 404. The 503 row shows the bound: three faults in a row fail the call after its third send, with
// no fourth.
TEST_F(GoogleDriveAuthorizationTest, RateLimitsAndServerFaultsAreRetriedWithinTheCommonBound)
{
    const struct {
        int status;
        const char* reason;
        int faults;
        bool succeeds;
        size_t calls;
    } rows[] = {
        {429, "rateLimitExceeded", 1, true, 2},
        {403, "rateLimitExceeded", 1, true, 2},
        {403, "userRateLimitExceeded", 2, true, 3},
        {403, "insufficientFilePermissions", 1, false, 1},
        {500, "backendError", 1, true, 2},
        {503, "backendError", 3, false, 3},
        {404, "notFound", 1, false, 1},
    };
    // One service serves every row; each row's faults are all used up by its own call, so none
    // leaks into the next row.
    auto subject = service(drive.endpoints());
    for (const auto& row : rows) {
        const size_t before = aboutCalls();
        for (int i = 0; i < row.faults; ++i)
            drive.failNext({"GET", "/drive/v2/about", row.status, driveError(row.status, row.reason)});
        EXPECT_EQ(about(*subject), row.succeeds) << row.status << " " << row.reason;
        EXPECT_EQ(aboutCalls() - before, row.calls) << row.status << " " << row.reason;
    }
}

// Only a refused refresh (invalid_grant) or a 401 on the refreshed token signs out. An unreachable
// or failing token endpoint fails the call but keeps the sign-in. Each row makes exactly one
// refresh attempt on its new service.
TEST_F(GoogleDriveAuthorizationTest, OnlyARefusalSignsOut)
{
    const std::string authError = R"({"error":{"errors":[{"reason":"authError"}],"code":401}})";
    const struct {
        const char* name;
        std::vector<FakeDrive::Fault> faults;
        bool expireTokens;
        bool replaceTokens; // the stored refresh token is no longer the service's
        bool unreachableTokenEndpoint;
        bool succeeds;
        bool signedIn;
    } rows[] = {
        {"refreshed", {}, true, false, false, true, true},
        {"refresh refused (invalid_grant)", {}, true, true, false, false, false},
        {"refreshed token refused too",
         {{"GET", "/drive/v2/about", 401, authError}, {"GET", "/drive/v2/about", 401, authError}},
         false,
         false,
         false,
         false,
         false},
        {"token endpoint unreachable", {}, true, false, true, false, true},
        {"token endpoint fails", {{"POST", "/token", 500, "{}"}}, true, false, false, false, true},
    };
    for (const auto& row : rows) {
        // Restores a stored pair the fake accepts, since an earlier row may have signed out or
        // replaced the tokens.
        signIn();
        for (const auto& fault : row.faults) drive.failNext(fault);
        if (row.expireTokens) drive.expireAccessTokens();
        if (row.replaceTokens) drive.issueTokens();
        if (row.replaceTokens) drive.expireAccessTokens();
        GoogleDriveEndpoints endpoints = drive.endpoints();
        // Points the token endpoint at port 1 on the loopback address, where this row expects the
        // connection to fail.
        if (row.unreachableTokenEndpoint) endpoints.token = "https://127.0.0.1:1/token";
        auto subject = service(endpoints);
        EXPECT_EQ(about(*subject), row.succeeds) << row.name;
        EXPECT_EQ(GoogleAuthorization::canAuthorize(), row.signedIn) << row.name;
        EXPECT_EQ(subject->refreshCount(), 1) << row.name;
    }
}

// Three calls meet the expired token together; the fake sees a single refresh, and all three then
// succeed.
TEST_F(GoogleDriveAuthorizationTest, ConcurrentRefusedCallsShareOneRefresh)
{
    drive.expireAccessTokens();
    auto subject = service(drive.endpoints());
    int succeeded = 0, answered = 0;
    for (int i = 0; i < 3; ++i)
        subject->about([&](const std::optional<GoogleDriveQuota>& quota) {
            ++answered;
            if (quota) ++succeeded;
        });
    // The clock is not moved here because no retry delay is expected.
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answered == 3; }));
    EXPECT_EQ(succeeded, 3);
    EXPECT_EQ(drive.refreshCount(), 1);
}

} // namespace
