// How a Box call lives through its sign-in: refreshes, refusals and failures on the way.
#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxClient.h"
#include "cloud/box/tests/FakeBox.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Each test starts signed in with a pair just issued by FakeBox and clears the shared keychain at
// the end, so no tokens carry over to the next test.
class BoxAuthorizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        auto [access, refresh] = box.issueTokens();
        ASSERT_TRUE(BoxAccount::save({"42", "me@example.org", "Me"}, {access, refresh}));
    }
    void TearDown() override { Keychain::setShared(nullptr); }

    std::shared_ptr<BoxClient> client(BoxEndpoints endpoints)
    {
        return BoxClient::create(std::move(endpoints), {FakeBox::apiKey, FakeBox::clientSecret});
    }

    // context is declared before box, so it is constructed first and destroyed last.
    NetworkTestContext context;
    FakeBox box;
};

TEST_F(BoxAuthorizationTest, OnlyARefusalSignsOut)
{
    const std::string unauthorized = R"({"type":"error","status":401,"code":"unauthorized"})";
    // Each row sets up one way the first call's sign-in can go. It states the call's result and
    // whether the account, with its user file, stays signed in.
    const struct {
        const char* name;
        std::vector<FakeBox::Fault> faults;
        bool expireTokens;
        bool rotateAway; // the stored refresh token is no longer the service's
        bool unreachableTokenEndpoint;
        int result;
        bool signedIn;
    } rows[] = {
        {"refreshed", {}, true, false, false, BoxClient::success, true},
        {"refresh refused (invalid_grant)", {}, true, true, false, 401, false},
        {"refreshed token refused too",
         {{"POST", "/2.0/folders", 401, unauthorized}, {"POST", "/2.0/folders", 401, unauthorized}},
         false,
         false,
         false,
         401,
         false},
        {"token endpoint unreachable", {}, true, false, true, 0, true},
        {"token endpoint fails", {{"POST", "/oauth2/token", 500, "{}"}}, true, false, false, 0, true},
    };
    for (const auto& row : rows) {
        // A fresh pair is saved for each row, because an earlier row may have signed out.
        auto [access, refresh] = box.issueTokens();
        ASSERT_TRUE(BoxAccount::save({"42", "me@example.org", "Me"}, {access, refresh}));
        for (const auto& fault : row.faults) box.failNext(fault);
        if (row.expireTokens) box.expireAccessTokens();
        // Issuing a new pair moves the service's refresh token away from the stored one. The
        // second expiry makes the new pair's access token stale too, so the call must refresh with
        // the stored, outdated refresh token.
        if (row.rotateAway) box.issueTokens();
        if (row.rotateAway) box.expireAccessTokens();
        BoxEndpoints endpoints = box.endpoints();
        // Port 1 on the loopback address is a place where nothing answers. Like a 500 from the
        // token endpoint, this ends in result 0 and keeps the sign-in, unlike a 401.
        if (row.unreachableTokenEndpoint) endpoints.token = "https://127.0.0.1:1/oauth2/token";
        auto subject = client(endpoints);
        std::optional<int> result;
        subject->createFolder(row.name, "0", [&](int r) { result = r; });
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return result.has_value(); })) << row.name;
        EXPECT_EQ(*result, row.result) << row.name;
        EXPECT_EQ(BoxAccount::isSignedIn(), row.signedIn) << row.name;
        EXPECT_EQ(FileManager::fileExists(BoxAccount::userFilePath()), row.signedIn) << row.name;
        // Every row makes exactly one refresh attempt, so a refreshed token that is refused again
        // is not refreshed a second time.
        EXPECT_EQ(subject->refreshCount(), 1) << row.name;
    }
}

TEST_F(BoxAuthorizationTest, ConcurrentRefusedCallsShareOneRotation)
{
    box.expireAccessTokens();
    auto subject = client(box.endpoints());
    std::vector<int> results;
    // All three calls start before any answer, so all meet the expired token; one refresh serves
    // them all and each then succeeds.
    for (const char* name : {"a", "b", "c"}) subject->createFolder(name, "0", [&](int r) { results.push_back(r); });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results, (std::vector<int>(3, BoxClient::success)));
    EXPECT_EQ(box.refreshCount(), 1);
    EXPECT_EQ(BoxAccount::tokens()->refreshToken, box.refreshToken()) << "the rotated pair is stored";
}

TEST_F(BoxAuthorizationTest, ACallInFlightCompletesWhenTheClientIsDropped)
{
    std::optional<int> result;
    // The shared_ptr from client() is a temporary destroyed at the end of this statement, yet the
    // folder must still be made and the callback still run.
    client(box.endpoints())->createFolder("late", "0", [&](int r) { result = r; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, BoxClient::success);
    EXPECT_TRUE(box.find("0", "late"));
}

} // namespace
