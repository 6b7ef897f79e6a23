/*
 * Runs GoogleDriveService against FakeDrive end to end. It covers listing across pages, quota
 * calls through retries and token refreshes, and copy, move, rename and delete. It also covers the
 * service's own refusals, gone items, uploads of new files, revisions and resumable sessions, and
 * content fetches. Each test waits for callbacks by running the loop with its clock moved past
 * retry delays, then checks the fake's items and request log.
 */
#include "cloud/common/RetryPolicy.h"
#include "cloud/gdrive/GoogleAuthorization.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

class GoogleDriveServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        // The fake issued this pair, so the stored access token is accepted until a test expires
        // it.
        auto [access, refresh] = drive.issueTokens();
        ASSERT_TRUE(GoogleAuthorization::store({access, refresh}));
    }
    void TearDown() override { Keychain::setShared(nullptr); }

    // Returns the callback's value, or a default T when it never comes. A timed-out wait<bool>
    // therefore reads as false and a timed-out optional as empty.
    template<typename T, typename Start>
    T wait(Start start)
    {
        std::optional<T> result;
        start([&](const T& r) { result = r; });
        // Retries wait on the run loop's clock.
        EXPECT_TRUE(NetworkTestContext::runUntilMovingTheClock([&] { return result.has_value(); }));
        return result.value_or(T{});
    }
    std::string write(const std::string& name, const std::string& content)
    {
        std::string path = context.scratch() + "/" + name;
        // Binary mode keeps bytes such as NUL as written. The temporary stream closes at the end
        // of the statement, before the path is used.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Gives the display names of a folder's listing, sorted; a failed listing gives no names.
    std::vector<std::string> listedNames(const std::string& folder)
    {
        auto items =
            wait<std::optional<std::vector<GoogleDriveItem>>>([&](auto done) { service->listFolder(folder, done); });
        std::vector<std::string> names;
        for (auto& item : items.value_or(std::vector<GoogleDriveItem>{})) names.push_back(item.displayName);
        std::sort(names.begin(), names.end());
        return names;
    }

    NetworkTestContext context;
    FakeDrive drive;
    // Built after `drive`, whose endpoints it uses, because members are initialized in declaration
    // order.
    std::shared_ptr<GoogleDriveService> service =
        GoogleDriveService::create(drive.endpoints(), {FakeDrive::clientID, FakeDrive::clientSecret});
};

// Root holds seven items, including the trashed one. At three a page that takes three list
// requests (3, 3, 1). The client drops the trashed item and lists the sheet under its export type.
TEST_F(GoogleDriveServiceTest, ListsEveryPageOfTheFolderWithoutTheTrash)
{
    for (int i = 0; i < 5; ++i) drive.add("root", "f" + std::to_string(i), "text/plain", "x");
    drive.add("root", "binned", "text/plain", "x", true);
    drive.add("other", "elsewhere", "text/plain");
    auto sheet = drive.add("root", "Budget v1.2", "application/vnd.google-apps.spreadsheet");
    drive.setExportLinks(
        sheet, {{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", drive.baseURL() + "/x"}});
    drive.setPageSize(3);
    EXPECT_EQ(listedNames("root"), (std::vector<std::string>{"Budget v1.xlsx", "f0", "f1", "f2", "f3", "f4"}));
    size_t lists = 0;
    // The prefix matches both the first request and the ones that carry a page token.
    for (auto& request : drive.requests())
        if (request.target.starts_with("/drive/v2/files?q=%27root%27%20in%20parents&maxResults=1000")) ++lists;
    EXPECT_EQ(lists, 3u) << "three pages";
}

TEST_F(GoogleDriveServiceTest, QuotaRetriesAndRefresh)
{
    auto quota = wait<std::optional<GoogleDriveQuota>>([&](auto done) { service->about(done); });
    ASSERT_TRUE(quota);
    EXPECT_EQ(quota->total, 900);
    EXPECT_EQ(quota->used, 250);

    // One error with the service's body, then the answer: sent again or not.
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool sentAgain;
    };
    // An empty body gets the fake's own error for the status, with Retry-After for 429. Retried:
    // 5xx, 429 and 403 rate-limit reasons. Not retried: other 403 reasons and 404.
    const Case cases[] = {
        {"503 backendError", 503, "", true},
        {"500 backendError", 500, "", true},
        {"429 rateLimitExceeded with Retry-After", 429, "", true},
        {"403 rateLimitExceeded", 403, "", true},
        {"403 userRateLimitExceeded", 403, FakeDrive::errorBody(403, "userRateLimitExceeded"), true},
        {"403 insufficientFilePermissions", 403, FakeDrive::errorBody(403, "insufficientFilePermissions"), false},
        {"404 notFound", 404, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log makes callCount count only this case's requests.
        drive.clearLog();
        drive.failNext({"GET", "/drive/v2/about", c.status, c.body});
        EXPECT_EQ(wait<std::optional<GoogleDriveQuota>>([&](auto done) { service->about(done); }).has_value(),
                  c.sentAgain);
        EXPECT_EQ(drive.callCount("/drive/v2/about"), c.sentAgain ? 2u : 1u);
    }
    // One fault for the first send plus one for each retry leaves no send that can succeed.
    for (int i = 0; i <= RetryPolicy::maximumRetries; ++i) drive.failNext({"GET", "/drive/v2/about", 500});
    EXPECT_FALSE(wait<std::optional<GoogleDriveQuota>>([&](auto done) { service->about(done); })) << "bounded";

    drive.expireAccessTokens();
    std::optional<bool> first, second;
    // Both calls meet the expired token, and the service refreshes once for both.
    service->about([&](auto& q) { first = q.has_value(); });
    service->about([&](auto& q) { second = q.has_value(); });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return first && second; }));
    EXPECT_TRUE(*first && *second);
    EXPECT_EQ(drive.refreshCount(), 1) << "two 401s, one refresh";
    EXPECT_TRUE(GoogleAuthorization::canAuthorize()) << "the refresh token is kept";

    // The refreshed access token is expired and the stored refresh token replaced. The access
    // token issued with the new pair is expired too, so the next call's refresh gets
    // invalid_grant.
    drive.expireAccessTokens();
    drive.issueTokens(); // the stored refresh token is refused from now on
    drive.expireAccessTokens();
    EXPECT_FALSE(wait<std::optional<GoogleDriveQuota>>([&](auto done) { service->about(done); }));
    EXPECT_FALSE(GoogleAuthorization::canAuthorize()) << "invalid_grant signs out";
}

// A copy keeps the content, and a move replaces every parent with the target, including one the
// item had elsewhere. Deleting a missing id fails.
TEST_F(GoogleDriveServiceTest, StorageCalls)
{
    auto folder = drive.add("root", "Docs", "application/vnd.google-apps.folder");
    auto file = drive.add("root", "a.txt", "text/plain", "A");
    drive.add("other", "x", "text/plain");
    auto copy =
        wait<std::optional<std::string>>([&](auto done) { service->copy(file, "Copy of a.txt", "root", done); });
    ASSERT_TRUE(copy);
    EXPECT_EQ(drive.item(*copy)->title, "Copy of a.txt");
    EXPECT_EQ(drive.item(*copy)->content, "A");

    drive.addParent(file, "other");
    EXPECT_TRUE(wait<bool>([&](auto done) { service->moveTo(file, folder, done); }));
    EXPECT_EQ(drive.item(file)->parents, std::vector<std::string>{folder}) << "parents: only the target";
    EXPECT_TRUE(wait<bool>([&](auto done) { service->rename(file, "b.txt", done); }));
    EXPECT_EQ(drive.item(file)->title, "b.txt");
    EXPECT_TRUE(wait<std::optional<std::string>>([&](auto done) { service->insertFolder("New", "root", done); }));
    EXPECT_TRUE(wait<bool>([&](auto done) { service->remove(*copy, done); }));
    EXPECT_FALSE(drive.item(*copy));
    EXPECT_FALSE(wait<bool>([&](auto done) { service->remove("missing", done); }));
}

// What the service refuses, the fake refuses: a folder's copy, chunks off the 256 KiB grid; and a folder
// deleted takes its items along (an item with another parent stays there).
TEST_F(GoogleDriveServiceTest, TheServicesOwnRules)
{
    // Docs holds Inner, which holds deep.txt; Docs also holds shared.txt, which root holds as
    // well.
    auto folder = drive.add("root", "Docs", GoogleDriveListing::folderType);
    auto inner = drive.add(folder, "Inner", GoogleDriveListing::folderType);
    auto deep = drive.add(inner, "deep.txt", "text/plain", "D");
    auto shared = drive.add(folder, "shared.txt", "text/plain", "S");
    drive.addParent(shared, "root");
    // Copying a folder gets 403 cannotCopyFile and makes nothing, as the root listing after it
    // shows.
    EXPECT_FALSE(wait<std::optional<std::string>>([&](auto done) { service->copy(folder, "Copy", "root", done); }));
    EXPECT_EQ(listedNames("root"), (std::vector<std::string>{"Docs", "shared.txt"}));
    EXPECT_TRUE(wait<bool>([&](auto done) { service->remove(folder, done); }));
    EXPECT_FALSE(drive.item(inner));
    EXPECT_FALSE(drive.item(deep));
    ASSERT_TRUE(drive.item(shared));
    EXPECT_EQ(drive.item(shared)->parents, std::vector<std::string>{"root"});

    // The client's chunks keep to the grid; one off it is refused, and the session goes on from where it was.
    EXPECT_EQ(GoogleDriveRequests::chunkSize % FakeDrive::chunkGranularity, 0u);
    // Three granularities: one full chunk of one granularity, then a last chunk of two.
    const uint64_t total = 3 * FakeDrive::chunkGranularity;
    const std::string content = write("r.bin", std::string(total, 'r'));
    // The session is started through send directly, so each chunk below can be sent by hand.
    auto started = wait<CloudAnswer>([&](auto done) {
        service->send(service->requests().startResumable(R"({"title":"r.bin","parents":[{"id":"root"}]})", total, {}),
                      done);
    });
    // The session URL comes back in Location, and every chunk goes to it.
    const std::string session = started.response.value("Location").value_or("");
    ASSERT_FALSE(session.empty());
    struct Case {
        uint64_t offset, length;
        int status;
    };
    // The 400 leaves nothing received, so the next chunk starts at 0 again. Its 308 confirms the
    // first granularity, and the last chunk completes the file with 200.
    const Case chunks[] = {
        {0, FakeDrive::chunkGranularity + 1, 400},
        {0, FakeDrive::chunkGranularity, 308},
        {FakeDrive::chunkGranularity, 2 * FakeDrive::chunkGranularity, 200}, // the last may be any size
    };
    for (const auto& c : chunks) {
        auto answer = wait<CloudAnswer>([&](auto done) {
            service->send(service->requests().uploadChunk(session, content, c.offset, c.length, total), done, nullptr);
        });
        EXPECT_EQ(answer.status(), c.status) << c.offset << "+" << c.length;
    }
}

// A call about an item that is gone (or into a folder that is gone) gets 404 `notFound`: it fails at
// once, without a retry or a refresh, and nothing is made.
TEST_F(GoogleDriveServiceTest, AGoneItemAnswersNotFoundOnce)
{
    const std::string file = drive.add("root", "a.txt", "text/plain", "A");
    const std::string gone = drive.add("root", "gone.txt", "text/plain", "G");
    const std::string goneFolder = drive.add("root", "Gone", "application/vnd.google-apps.folder");
    ASSERT_TRUE(wait<bool>([&](auto done) { service->remove(gone, done); }));
    ASSERT_TRUE(wait<bool>([&](auto done) { service->remove(goneFolder, done); }));
    const std::string small = write("small.txt", "small");
    // One byte over multipartLimit sends the upload through a resumable session, so its single
    // request is the session's start.
    const std::string big = write("big.bin", std::string(GoogleDriveRequests::multipartLimit + 1, 'b'));
    const std::string target = write("kept.txt", "kept");
    // Turns a callback with an optional id into one with a bool, so every case can run through
    // wait<bool>.
    auto succeeded = [](auto start) {
        return [start](std::function<void(bool)> done) {
            start([done](const std::optional<std::string>& id) { done(id.has_value()); });
        };
    };
    struct Case {
        const char* name;
        std::function<void(std::function<void(bool)>)> run;
    };
    const Case cases[] = {
        {"rename", [&](auto done) { service->rename(gone, "b.txt", done); }},
        {"move", [&](auto done) { service->moveTo(gone, "root", done); }},
        {"move into a gone folder", [&](auto done) { service->moveTo(file, goneFolder, done); }},
        {"copy", succeeded([&](auto done) { service->copy(gone, "Copy", "root", done); })},
        {"copy into a gone folder", succeeded([&](auto done) { service->copy(file, "Copy", goneFolder, done); })},
        {"delete", [&](auto done) { service->remove(gone, done); }},
        {"new folder in a gone folder", succeeded([&](auto done) { service->insertFolder("New", goneFolder, done); })},
        {"upload into a gone folder", succeeded([&](auto done) { service->upload(small, "s", goneFolder, {}, done); })},
        {"new content", succeeded([&](auto done) { service->upload(small, "s", "root", gone, done); })},
        {"new content, resumable", succeeded([&](auto done) { service->upload(big, "b", "root", gone, done); })},
        {"fetch", [&](auto done) { service->fetch(drive.baseURL() + "/content/" + gone, target, done); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive.clearLog();
        EXPECT_FALSE(wait<bool>(c.run));
        // One request per case: a 404 is neither retried nor followed by a refresh, and a failing
        // upload stops at its first call.
        EXPECT_EQ(drive.requests().size(), 1u) << "not sent again";
    }
    EXPECT_EQ(drive.refreshCount(), 0);
    // Only a.txt is left under root: gone.txt and Gone were removed, and no case made anything.
    EXPECT_EQ(drive.children("root").size(), 1u) << "nothing made";
    EXPECT_EQ(drive.item(file)->parents, std::vector<std::string>{"root"});
    // The 404 fetch left the existing target file as it was.
    EXPECT_EQ(FileManager::readFile(target).value(), "kept");
}

TEST_F(GoogleDriveServiceTest, UploadsNewFilesNewRevisionsAndResumesAfterA503)
{
    // The length 10 keeps the embedded NUL, which a C string would cut off; the upload must carry
    // that byte.
    auto small = write("small.txt", std::string("multi\0part", 10));
    auto id =
        wait<std::optional<std::string>>([&](auto done) { service->upload(small, "small.txt", "root", {}, done); });
    ASSERT_TRUE(id);
    EXPECT_EQ(drive.item(*id)->content, std::string("multi\0part", 10));

    // Same path with new bytes; passing the id makes this a revision of the item instead of a new
    // item.
    write("small.txt", "second");
    auto same =
        wait<std::optional<std::string>>([&](auto done) { service->upload(small, "small.txt", "root", *id, done); });
    EXPECT_EQ(same, id) << "an overwrite keeps the id";
    EXPECT_EQ(drive.item(*id)->revisions, 2);
    EXPECT_EQ(drive.item(*id)->content, "second");

    std::string content(20 * 1024 * 1024, '\0');
    // The bytes follow a pattern that changes along the file, so a chunk stored at the wrong
    // offset changes the stored content.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char((i * 31) >> 3);
    auto big = write("big.bin", content);
    // The second chunk fails with 503: the upload asks how much arrived and goes on from there.
    drive.failNext({"PUT", "/upload/session/", 503, "{}", 1});
    auto uploaded =
        wait<std::optional<std::string>>([&](auto done) { service->upload(big, "big.bin", "root", {}, done); });
    ASSERT_TRUE(uploaded);
    EXPECT_TRUE(drive.item(*uploaded)->content == content) << "identical bytes";
    size_t asked = 0;
    for (auto& request : drive.requests())
        if (request.header("Content-Range") == "bytes */" + std::to_string(content.size())) ++asked;
    EXPECT_EQ(asked, 1u);
}

TEST_F(GoogleDriveServiceTest, FetchesOnlyFromOriginsThatMayReceiveTheToken)
{
    auto file = drive.add("root", "a.txt", "text/plain", "content");
    const std::string target = context.scratch() + "/a.txt";
    EXPECT_TRUE(wait<bool>([&](auto done) { service->fetch(drive.baseURL() + "/content/" + file, target, done); }));
    EXPECT_EQ(FileManager::readFile(target).value(), "content");

    // A URL outside the token origins is refused before anything is sent.
    const size_t before = drive.requests().size();
    EXPECT_FALSE(wait<bool>([&](auto done) { service->fetch("https://127.0.0.1:1/content/" + file, target, done); }));
    EXPECT_EQ(drive.requests().size(), before) << "another origin gets no request";
    // A missing id answers 404 from the content path.
    EXPECT_FALSE(wait<bool>([&](auto done) { service->fetch(drive.baseURL() + "/content/missing", target, done); }));
    EXPECT_EQ(FileManager::readFile(target).value(), "content") << "a failed fetch leaves the old copy";
}

} // namespace
