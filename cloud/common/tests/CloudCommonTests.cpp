/*
 * Tests the shared cloud pieces: FreeSpace's clamping of reported quota numbers, LocalCopy's cache
 * paths, RetryPolicy's choice of what to retry and how long to wait, TokenStore's keychain item,
 * and CloudCall run end to end against a FakeCloudServer. The CloudCall tests run on the main
 * RunLoop, whose clock they advance by hand, so retry delays are checked without real waiting.
 * NetworkTestContext::runUntil pumps the loop until a condition holds and returns false if it
 * never does. TestAuthorizer hands out tokens and scripted refresh outcomes. When refuseFirstToken
 * is set, the fixture's /call handler refuses every token but "second", so only a completed
 * refresh changes what the server answers.
 */
#include "cloud/common/CloudAuthorizer.h"
#include "cloud/common/CloudCall.h"
#include "cloud/common/FreeSpace.h"
#include "cloud/common/LocalCopy.h"
#include "cloud/common/RetryPolicy.h"
#include "cloud/common/TokenStore.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/cloud/FakeCloudServer.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sys/stat.h>

namespace morvelt {
namespace {

using testing::CloudFault;
using testing::FakeCloudServer;
using testing::NetworkTestContext;

// Writes in binary mode and replaces any existing contents; the temporary stream flushes and
// closes at the end of the statement.
void write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file in binary mode; a file that cannot be opened reads as an empty string.
std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// fromQuota gives total minus used, floored at zero. A missing used counts as zero and a negative
// used counts as nothing used. A missing or negative total gives no answer. So 900 and 1000 give 0
// rather than -100. The largest total with the smallest used gives the largest total, where a
// plain subtraction would overflow.
TEST(FreeSpace, NeverNegativeNeverOverflowingNoneWhenNotReported)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    using Count = std::optional<int64_t>;
    struct Case {
        const char* what;
        Count total, used, free;
    };
    const Case quotas[] = {
        {"some used", 900, 250, 650},
        {"nothing used", 900, 0, 900},
        {"all used", 900, 900, 0},
        {"over quota", 900, 1000, 0},
        {"the largest total, some used", most, 250, most - 250},
        {"the largest total, a negative used", most, -1, most},
        {"the smallest used", most, least, most},
        {"the largest used", 0, most, 0},
        {"used not reported", 900, std::nullopt, 900},
        {"total not reported", std::nullopt, 250, std::nullopt},
        {"neither reported", std::nullopt, std::nullopt, std::nullopt},
        {"a negative total (unlimited)", -1, 250, std::nullopt},
        {"the smallest total", least, least, std::nullopt},
    };
    for (const auto& c : quotas) EXPECT_EQ(FreeSpace::fromQuota(c.total, c.used), c.free) << c.what;

    // fromAvailable passes a reported count through and floors a negative one at zero; only a
    // missing count gives no answer.
    const Case available[] = {
        {"reported", 10000, std::nullopt, 10000},
        {"none left", 0, std::nullopt, 0},
        {"negative", -5, std::nullopt, 0},
        {"the smallest", least, std::nullopt, 0},
        {"not reported", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : available) EXPECT_EQ(FreeSpace::fromAvailable(c.total), c.free) << c.what;

    // count converts an unsigned byte count to signed and saturates at the int64 maximum, so 2^63
    // and the uint64 maximum both come back as that maximum.
    EXPECT_EQ(FreeSpace::count(0), 0);
    EXPECT_EQ(FreeSpace::count(uint64_t(most)), most);
    EXPECT_EQ(FreeSpace::count(uint64_t(most) + 1), most);
    EXPECT_EQ(FreeSpace::count(std::numeric_limits<uint64_t>::max()), most);
}

// safeName turns a path separator or a NUL into '_' and turns the empty, "." and ".." names into
// "_", while "..." stays as it is. pathFor puts the percent-encoded remote path between the cache
// root with the service folder and the safe name, so equal names in different folders do not
// collide.
TEST(LocalCopy, SafeNamesAndKeyFolders)
{
    const struct {
        const char* name;
        const char* safe;
    } names[] = {{"a.txt", "a.txt"}, {"a/b", "a_b"}, {"", "_"}, {".", "_"}, {"..", "_"}, {"...", "..."}};
    for (const auto& row : names) EXPECT_EQ(LocalCopy::safeName(row.name), row.safe) << row.name;
    EXPECT_EQ(LocalCopy::safeName(std::string("a\0b", 3)), "a_b");

    const LocalCopy copies("/cache", "dropbox");
    EXPECT_EQ(copies.pathFor("/a/x.txt", "x.txt"), "/cache/dropbox/%2Fa%2Fx.txt/x.txt");
    EXPECT_NE(copies.pathFor("/a/x.txt", "x.txt"), copies.pathFor("/b/x.txt", "x.txt"));
    // The first 18 characters are "/cache/dropbox/%2F", so even a ".." name stays under its
    // encoded-folder level.
    EXPECT_EQ(copies.pathFor("/a/", "..").substr(0, 18), "/cache/dropbox/%2F");
    // Only the length of the folder name is checked here, not its value.
    EXPECT_EQ(LocalCopy::keyFolder(std::string(300, 'a')).size(), 64u); // hashed when too long
}

// Only 429 and 503 count as throttled. Without a usable Retry-After the delay is 1 s after no
// retries and 2 s after one, with none after two. A numeric Retry-After is honoured up to 60 s, so
// "600" gives 60. A non-numeric value such as "soon" falls back to the default.
TEST(RetryPolicy, OnlyThrottlingAndUnavailableTwice)
{
    const struct {
        int status;
        std::optional<std::string> retryAfter;
        int done;
        std::optional<double> delay;
    } rows[] = {
        {429, std::nullopt, 0, 1.0},
        {429, std::nullopt, 1, 2.0},
        {429, std::nullopt, 2, std::nullopt},
        {503, "5", 0, 5.0},
        {503, "600", 1, 60.0},
        {503, "soon", 0, 1.0},
        {500, std::nullopt, 0, std::nullopt},
        {401, "1", 0, std::nullopt},
        {200, std::nullopt, 0, std::nullopt},
    };
    for (const auto& row : rows) {
        // A status that is not throttled never asks for a delay, which is why the 401 row with a
        // Retry-After of "1" still expects none.
        const auto delay =
            RetryPolicy::throttled(row.status) ? RetryPolicy::delayBeforeRetry(row.retryAfter, row.done) : std::nullopt;
        EXPECT_EQ(delay, row.delay) << row.status << " after " << row.done;
    }
}

// The in-memory keychain is installed as the shared one, so the store reads and writes only in
// this process.
TEST(TokenStore, OneKeychainItemPerService)
{
    auto keychain = std::make_shared<MemoryKeychain>();
    Keychain::setShared(keychain);
    const TokenStore store("Dropbox");
    EXPECT_EQ(store.itemName(), "Morvelt: Dropbox");
    EXPECT_FALSE(store.load());
    // The fields go in as access token, refresh token, expiry and account ID, the order the loads
    // below check.
    ASSERT_TRUE(store.store({"access", "refresh", 12.5, "dbid:1"}));
    auto loaded = store.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accessToken, "access");
    EXPECT_EQ(loaded->refreshToken, "refresh");
    EXPECT_EQ(loaded->expiresAt, 12.5);
    EXPECT_EQ(loaded->accountID, "dbid:1");
    store.remove();
    EXPECT_FALSE(keychain->contains("Morvelt: Dropbox"));
    // Clears the shared keychain so that later tests do not inherit this one.
    Keychain::setShared(nullptr);
}

// An authorizer whose refresh answers as told, counting what it was asked.
class TestAuthorizer : public CloudAuthorizer {
public:
    // Served as the bearer token; a successful refresh turns it into "second", the only token the
    // fixture accepts when refuseFirstToken is set.
    std::string token = "first";
    RefreshOutcome outcome = RefreshOutcome::Refreshed;
    // Counts the refresh bodies TokenRefresh actually ran, while asked counts calls to
    // refreshAccessToken. Two calls that share one refresh show asked 2 and refreshes 1.
    int refreshes = 0;
    int refusals = 0;
    int asked = 0;
    bool holdRefresh = false; // the refresh waits for release()
    // The completion of a held refresh, stored until release() delivers the outcome.
    TokenRefresh::Done held;
    TokenRefresh refresh;

    // Sets the new token before completing, so any request retried from inside the completion
    // already carries it. std::exchange empties held before the call runs.
    void release()
    {
        if (outcome == RefreshOutcome::Refreshed) token = "second";
        std::exchange(held, nullptr)(outcome);
    }

    std::string accessToken() override { return token; }
    void refreshAccessToken(TokenRefresh::Done done) override
    {
        ++asked;
        refresh.request(
            [this](TokenRefresh::Done finish) {
                ++refreshes;
                if (holdRefresh) {
                    held = finish;
                    return;
                }
                // Without a hold, the outcome arrives later on the main queue rather than inside
                // request().
                mainQueue().async([this, finish] {
                    if (outcome == RefreshOutcome::Refreshed) token = "second";
                    finish(outcome);
                });
            },
            std::move(done));
    }
    void authorizationRefused() override { ++refusals; }
};

// /call echoes "answer:" plus the request body. /file answers with 1000 bytes of 'x'.
class CloudCallTest : public ::testing::Test {
protected:
    CloudCallTest()
    {
        server.on("POST", "/call", [this](const testing::CloudRequest& request, httplib::Response& response) {
            const bool fresh = request.get_header_value("Authorization") == "Bearer second";
            if (refuseFirstToken && !fresh) {
                response.status = 401;
                response.set_content(R"({"error_summary":"expired_access_token/"})", "application/json");
                return;
            }
            response.set_content("answer:" + request.text(), "text/plain");
        });
        server.on("GET", "/file", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(1000, 'x'), "application/octet-stream");
        });
        server.start();
    }

    // Only the fake server's base URL is a configured origin, and the result is written into the
    // caller's optional when the call reports.
    std::shared_ptr<CloudCall> call(URLRequest request, std::optional<CloudAnswer>& answer)
    {
        return CloudCall::start(std::move(request), {server.baseURL()}, authorizer,
                                [&answer](const CloudAnswer& a) { answer = a; });
    }
    URLRequest post(std::string body = "hi")
    {
        URLRequest request(server.baseURL() + "/call");
        request.setMethod("POST");
        request.setBody(std::move(body));
        return request;
    }

    NetworkTestContext context;
    FakeCloudServer server;
    std::shared_ptr<TestAuthorizer> authorizer = std::make_shared<TestAuthorizer>();
    bool refuseFirstToken = false;
};

// In each row the scripted faults answer first. Two 429 or 503 faults are retried and the third
// call succeeds; a third fault is reported after two retries. A 500 is reported at once without a
// retry.
TEST_F(CloudCallTest, RetriesThrottlingOnTheRunLoopClock)
{
    const struct {
        int faults;
        int status;
        bool succeeds;
    } rows[] = {{2, 429, true}, {3, 429, false}, {2, 503, true}, {1, 500, false}};
    for (const auto& row : rows) {
        server.clearLog();
        server.failNext("/call", row.faults,
                        CloudFault::answer(row.status, R"({"error_summary":"too_many_requests/"})"));
        std::optional<CloudAnswer> answer;
        auto running = call(post(), answer);
        // The first retry waits one second of the run loop's clock, the second two.
        for (int step = 0; step < 3 && !answer; ++step) {
            // Waits until the call has answered or has scheduled retry number step + 1.
            ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer || running->retriesSent() > step; }));
            if (answer) break;
            // Stops just short of the delay, 1 s before the first retry and 2 s before the second,
            // so the server must still have seen exactly step + 1 calls.
            RunLoop::main().advance(step == 0 ? 0.99 : 1.99);
            EXPECT_EQ(server.callCount("/call"), size_t(step + 1)); // not before its time
            RunLoop::main().advance(0.01);
        }
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->succeeded(), row.succeeds) << row.status << " x" << row.faults;
        // Expected calls are min(faults, 2) + 1, with no retries for 500. Three 429 faults give 3
        // calls, and one 500 gives 1.
        EXPECT_EQ(server.callCount("/call"), size_t(std::min(row.faults, row.status == 500 ? 0 : 2) + 1));
        if (row.succeeds) EXPECT_EQ(answer->body, "answer:hi");
        else EXPECT_EQ(answer->status(), row.status);
    }
}

TEST_F(CloudCallTest, RetryAfterIsHonoured)
{
    // The fault carries a 7 s Retry-After, so the 6.5 s and 0.5 s steps straddle it.
    server.failNext("/call", 1, CloudFault::answer(429, "{}", 7));
    std::optional<CloudAnswer> answer;
    auto running = call(post(), answer);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return running->retriesSent() == 1; }));
    RunLoop::main().advance(6.5);
    EXPECT_EQ(server.callCount("/call"), 1u);
    RunLoop::main().advance(0.5);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->succeeded());
}

TEST_F(CloudCallTest, AuthorizationOnlyToConfiguredOrigins)
{
    std::optional<CloudAnswer> answer;
    auto toService = call(post(), answer);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
    // The same server under another origin (localhost is not the configured 127.0.0.1).
    std::optional<CloudAnswer> other;
    auto elsewhere =
        CloudCall::start(post(), {"https://127.0.0.1:1"}, authorizer, [&other](const CloudAnswer& a) { other = a; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return other.has_value(); }));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].header("Authorization"), "Bearer first");
    EXPECT_FALSE(log[1].header("Authorization"));

    // A default port of 443 matches an https origin without a port. A different scheme or port, a
    // longer host, or the host appearing only in the query all fail to match.
    const struct {
        const char* url;
        bool same;
    } origins[] = {{"https://api.example.test/2/x", true},     {"https://api.example.test:443/x", true},
                   {"http://api.example.test/x", false},       {"https://api.example.test:8443/x", false},
                   {"https://api.example.test.evil/x", false}, {"https://evil.test/?api.example.test", false}};
    for (const auto& row : origins)
        EXPECT_EQ(CloudCall::sameOriginAsOneOf(row.url, {"https://api.example.test"}), row.same) << row.url;
}

// Both calls send "first", both are refused with 401, and both ask for a refresh while it is held.
// A single release must finish both, after one refresh run and without ending the sign-in.
TEST_F(CloudCallTest, OneSharedRefreshAfterA401)
{
    refuseFirstToken = true;
    authorizer->holdRefresh = true;
    std::optional<CloudAnswer> first, second;
    auto a = call(post("a"), first);
    auto b = call(post("b"), second);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return authorizer->asked == 2; }));
    authorizer->release();
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return first && second; }));
    EXPECT_TRUE(first->succeeded());
    EXPECT_EQ(second->body, "answer:b");
    EXPECT_EQ(authorizer->refreshes, 1);
    EXPECT_EQ(authorizer->refusals, 0);
}

// A refresh that succeeds but whose new token is refused again ends the sign-in and reports the
// 401 after two calls. A refused refresh ends it after one call. A refresh that fails on the way
// reports an error without a status and keeps the sign-in.
TEST_F(CloudCallTest, OnlyASecond401OrARefusedRefreshEndsTheSignIn)
{
    const struct {
        RefreshOutcome outcome;
        int unauthorizedAnswers;
        int status; // of the answer reported; 0 for a failure without one
        int refusals;
        size_t calls;
    } rows[] = {
        {RefreshOutcome::Refreshed, 2, 401, 1, 2}, // the refreshed token refused too
        {RefreshOutcome::Refused, 1, 401, 1, 1}, // invalid_grant
        {RefreshOutcome::Failed, 1, 0, 0, 1}, // the refresh failed on the way: still signed in
    };
    for (const auto& row : rows) {
        auto authorizer = std::make_shared<TestAuthorizer>();
        authorizer->outcome = row.outcome;
        server.clearLog();
        server.failNext("/call", row.unauthorizedAnswers,
                        CloudFault::answer(401, R"({"error_summary":"invalid_access_token/"})"));
        std::optional<CloudAnswer> answer;
        auto running =
            CloudCall::start(post(), {server.baseURL()}, authorizer, [&answer](const CloudAnswer& a) { answer = a; });
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->status(), row.status) << int(row.outcome);
        // An error is present exactly when no status was reported.
        EXPECT_EQ(bool(answer->error), row.status == 0) << int(row.outcome);
        EXPECT_EQ(authorizer->refreshes, 1);
        EXPECT_EQ(authorizer->refusals, row.refusals) << int(row.outcome);
        EXPECT_EQ(server.callCount("/call"), row.calls) << "no loop";
    }
}

TEST_F(CloudCallTest, ACallRunsUntilItReportsOrIsCancelled)
{
    // Dropping the reference does not stop a call in flight, also across a retry and a refresh.
    std::optional<CloudAnswer> dropped, throttled, refreshed;
    // Drops the only reference right away; the answer must still arrive.
    call(post("plain"), dropped).reset();
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return dropped.has_value(); }));
    server.failNext("/call", 1, CloudFault::answer(503, "{}"));
    call(post("retried"), throttled).reset();
    // Waits until the 503 has come back and its retry is due within a second, then moves the clock
    // past it.
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return RunLoop::main().secondsUntilNextWork() <= 1; }));
    RunLoop::main().advance(1);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return throttled.has_value(); }));
    EXPECT_EQ(dropped->body, "answer:plain");
    EXPECT_EQ(throttled->body, "answer:retried");

    refuseFirstToken = true;
    authorizer->holdRefresh = true;
    call(post("refreshed"), refreshed).reset();
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return authorizer->asked == 1; }));
    authorizer->release();
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return refreshed.has_value(); }));
    EXPECT_EQ(refreshed->body, "answer:refreshed");

    // cancel() stops it: in flight, or waiting for its retry; nothing is reported.
    std::optional<CloudAnswer> cancelled, cancelledInWait, later;
    refuseFirstToken = false;
    // The waiting call goes first: a call cancelled in flight may already have reached the server, and it
    // must not be the one that meets the scripted 429.
    server.failNext("/call", 1, CloudFault::answer(429, "{}"));
    auto waiting = call(post(), cancelledInWait);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return waiting->retriesSent() == 1; }));
    waiting->cancel();
    call(post(), cancelled)->cancel();
    // Moves the clock past the cancelled call's retry delay. The next call answering then serves
    // as the point by which either cancelled call would have reported.
    RunLoop::main().advance(1);
    auto running = call(post(), later);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return later.has_value(); }));
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(cancelledInWait);
}

TEST_F(CloudCallTest, EachServiceChoosesWhatIsRetriedWithinTheSameBound)
{
    // Retries answers of 500 and above, but not failures that carry an error.
    const CloudCall::Retryable serverFaults = [](const CloudAnswer& a) { return !a.error && a.status() >= 500; };
    const struct {
        CloudCall::Retryable retryable;
        int status;
        int faults;
        size_t calls;
    } rows[] = {
        {serverFaults, 500, 1, 2}, {serverFaults, 500, 3, 3},         {serverFaults, 429, 1, 1},
        {nullptr, 503, 1, 1},      {CloudCall::throttled, 500, 1, 1},
    };
    for (const auto& row : rows) {
        server.clearLog();
        server.failNext("/call", row.faults, CloudFault::answer(row.status, "{}"));
        std::optional<CloudAnswer> answer;
        auto running = CloudCall::start(
            post(), {server.baseURL()}, authorizer, [&answer](const CloudAnswer& a) { answer = a; }, row.retryable);
        // This runUntil variant moves the clock itself, so retry delays pass without manual
        // advances.
        ASSERT_TRUE(NetworkTestContext::runUntilMovingTheClock([&] { return answer.has_value(); }));
        EXPECT_EQ(server.callCount("/call"), row.calls) << row.status << " x" << row.faults;
        // The call succeeded exactly when it was made more often than the server faulted.
        EXPECT_EQ(answer->status(), row.calls > size_t(row.faults) ? 200 : row.status);
    }
}

TEST_F(CloudCallTest, DownloadsReplaceOnlyWhenComplete)
{
    const std::string target = context.scratch() + "/file";
    write(target, "old");
    for (bool cut : {true, false}) {
        // The first pass cuts the download short of its 1000 bytes, and the second lets it finish.
        if (cut) server.failNext("/file", 1, CloudFault::cut(500));
        URLRequest request(server.baseURL() + "/file");
        request.setDestinationFile(target, ReplaceExisting::Yes);
        std::optional<CloudAnswer> answer;
        auto running = call(request, answer);
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->succeeded(), !cut);
        // After a cut the earlier contents must remain, and only a complete download replaces
        // them.
        EXPECT_EQ(read(target), cut ? "old" : std::string(1000, 'x'));
        EXPECT_EQ(FileManager::contentsOfDirectory(context.scratch())->size(), 1u); // no temporary left
    }
}

// A FIFO is not a regular file, so the call must fail before any request reaches the server.
TEST_F(CloudCallTest, UploadsComeOnlyFromRegularFiles)
{
    const std::string fifo = context.scratch() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    URLRequest request = post();
    request.setBodyFile(fifo);
    std::optional<CloudAnswer> answer;
    auto running = call(request, answer);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->error);
    EXPECT_EQ(server.callCount("/call"), 0u);
}

} // namespace
} // namespace morvelt
