#include "cloud/common/CloudAuthorizer.h"
#include "cloud/common/CloudCall.h"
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
#include <sys/stat.h>

namespace morvelt {
namespace {

using testing::CloudFault;
using testing::FakeCloudServer;
using testing::NetworkTestContext;

void write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    EXPECT_EQ(copies.pathFor("/a/", "..").substr(0, 18), "/cache/dropbox/%2F");
    EXPECT_EQ(LocalCopy::keyFolder(std::string(300, 'a')).size(), 64u); // hashed when too long
}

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
    for (const auto& row : rows)
        EXPECT_EQ(RetryPolicy::delayBeforeRetry(row.status, row.retryAfter, row.done), row.delay)
            << row.status << " after " << row.done;
}

TEST(TokenStore, OneKeychainItemPerService)
{
    auto keychain = std::make_shared<MemoryKeychain>();
    Keychain::setShared(keychain);
    const TokenStore store("Dropbox");
    EXPECT_EQ(store.itemName(), "Morvelt: Dropbox");
    EXPECT_FALSE(store.load());
    ASSERT_TRUE(store.store({"access", "refresh", 12.5, "dbid:1"}));
    auto loaded = store.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accessToken, "access");
    EXPECT_EQ(loaded->refreshToken, "refresh");
    EXPECT_EQ(loaded->expiresAt, 12.5);
    EXPECT_EQ(loaded->accountID, "dbid:1");
    store.remove();
    EXPECT_FALSE(keychain->contains("Morvelt: Dropbox"));
    Keychain::setShared(nullptr);
}

// An authorizer whose refresh answers as told, counting what it was asked.
class TestAuthorizer : public CloudAuthorizer {
public:
    std::string token = "first";
    bool refreshSucceeds = true;
    int refreshes = 0;
    int refusals = 0;
    int asked = 0;
    bool holdRefresh = false; // the refresh waits for release()
    std::function<void(bool)> held;
    TokenRefresh refresh;

    void release()
    {
        if (refreshSucceeds) token = "second";
        std::exchange(held, nullptr)(refreshSucceeds);
    }

    std::string accessToken() override { return token; }
    void refreshAccessToken(std::function<void(bool)> done) override
    {
        ++asked;
        refresh.request(
            [this](std::function<void(bool)> finish) {
                ++refreshes;
                if (holdRefresh) {
                    held = finish;
                    return;
                }
                mainQueue().async([this, finish] {
                    if (refreshSucceeds) token = "second";
                    finish(refreshSucceeds);
                });
            },
            std::move(done));
    }
    void authorizationRefused() override { ++refusals; }
};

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
            ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer || running->retriesSent() > step; }));
            if (answer) break;
            RunLoop::main().advance(step == 0 ? 0.99 : 1.99);
            EXPECT_EQ(server.callCount("/call"), size_t(step + 1)); // not before its time
            RunLoop::main().advance(0.01);
        }
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->succeeded(), row.succeeds) << row.status << " x" << row.faults;
        EXPECT_EQ(server.callCount("/call"), size_t(std::min(row.faults, row.status == 500 ? 0 : 2) + 1));
        if (row.succeeds) EXPECT_EQ(answer->body, "answer:hi");
        else EXPECT_EQ(answer->status(), row.status);
    }
}

TEST_F(CloudCallTest, RetryAfterIsHonoured)
{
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

    const struct {
        const char* url;
        bool same;
    } origins[] = {{"https://api.example.test/2/x", true},     {"https://api.example.test:443/x", true},
                   {"http://api.example.test/x", false},       {"https://api.example.test:8443/x", false},
                   {"https://api.example.test.evil/x", false}, {"https://evil.test/?api.example.test", false}};
    for (const auto& row : origins)
        EXPECT_EQ(CloudCall::sameOriginAsOneOf(row.url, {"https://api.example.test"}), row.same) << row.url;
}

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

TEST_F(CloudCallTest, ASecond401OrARefusedRefreshEndsTheSignIn)
{
    for (bool refreshSucceeds : {true, false}) {
        auto authorizer = std::make_shared<TestAuthorizer>();
        authorizer->refreshSucceeds = refreshSucceeds;
        server.clearLog();
        server.failNext("/call", refreshSucceeds ? 2 : 1,
                        CloudFault::answer(401, R"({"error_summary":"invalid_access_token/"})"));
        std::optional<CloudAnswer> answer;
        auto running =
            CloudCall::start(post(), {server.baseURL()}, authorizer, [&answer](const CloudAnswer& a) { answer = a; });
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->status(), 401);
        EXPECT_EQ(authorizer->refreshes, 1);
        EXPECT_EQ(authorizer->refusals, 1);
        EXPECT_EQ(server.callCount("/call"), refreshSucceeds ? 2u : 1u); // no loop
    }
}

TEST_F(CloudCallTest, DroppingACallStopsIt)
{
    std::optional<CloudAnswer> dropped, later;
    call(post(), dropped).reset();
    auto running = call(post(), later);
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return later.has_value(); }));
    EXPECT_FALSE(dropped);
}

TEST_F(CloudCallTest, DownloadsReplaceOnlyWhenComplete)
{
    const std::string target = context.scratch() + "/file";
    write(target, "old");
    for (bool cut : {true, false}) {
        if (cut) server.failNext("/file", 1, CloudFault::cut(500));
        URLRequest request(server.baseURL() + "/file");
        request.setDestinationFile(target, ReplaceExisting::Yes);
        std::optional<CloudAnswer> answer;
        auto running = call(request, answer);
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->succeeded(), !cut);
        EXPECT_EQ(read(target), cut ? "old" : std::string(1000, 'x'));
        EXPECT_EQ(FileManager::contentsOfDirectory(context.scratch())->size(), 1u); // no temporary left
    }
}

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
