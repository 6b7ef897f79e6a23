/*
 * Runs BoxClient's calls against FakeBox and checks both the result each call reports and what
 * FakeBox holds afterwards, through its items, request log and counters. The fixture saves a
 * signed-in account in an in-memory keychain before the client is made. Calls are asynchronous:
 * wait() starts one with a callback that records its result and runs the test loop until it
 * arrives. A result is BoxClient::success, an HTTP status from the service, or 0 for a failure
 * with no answer, such as a missing source file or an unreachable token endpoint.
 */
#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxClient.h"
#include "cloud/box/tests/FakeBox.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

class BoxClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        auto [access, refresh] = box.issueTokens();
        ASSERT_TRUE(BoxAccount::save({"42", "me@example.org", "Me"}, {access, refresh}));
        client = BoxClient::create(box.endpoints(), {FakeBox::apiKey, FakeBox::clientSecret});
    }
    void TearDown() override { Keychain::setShared(nullptr); }

    // Turns a callback-style call into its result; -1 means the loop stopped before the callback
    // ran, which the EXPECT inside also reports.
    int wait(const std::function<void(BoxClient::Done)>& start)
    {
        std::optional<int> result;
        start([&](int r) { result = r; });
        EXPECT_TRUE(NetworkTestContext::runUntil([&] { return result.has_value(); }));
        return result.value_or(-1);
    }
    // Writes in binary mode into the context's scratch folder, so NUL and CR LF bytes reach the
    // file unchanged.
    std::string write(const std::string& name, const std::string& content)
    {
        std::string path = context.scratch() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const std::string& path)
    {
        auto text = FileManager::readFile(path);
        return text.ok() ? text.value() : "<missing>";
    }

    NetworkTestContext context;
    FakeBox box;
    std::shared_ptr<BoxClient> client;
};

TEST_F(BoxClientTest, ListsEveryPageInOrder)
{
    // Five items with page size 2 come back in pages of 2, 2 and 1, which makes three list
    // requests; the folder at index 2 checks that the type survives paging.
    for (int i = 0; i < 5; ++i) box.add("0", "f" + std::to_string(i), i == 2 ? "folder" : "file");
    box.setPageSize(2);
    std::optional<std::vector<BoxEntry>> entries;
    // A failed listing becomes an empty vector, which the size check then rejects.
    client->listFolder("0", [&](auto& listed, int) { entries = listed.value_or(std::vector<BoxEntry>{}); });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return entries.has_value(); }));
    ASSERT_EQ(entries->size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ((*entries)[size_t(i)].name, "f" + std::to_string(i));
    EXPECT_TRUE((*entries)[2].isFolder());
    EXPECT_EQ(box.requests().size(), 3u) << "three pages";
}

TEST_F(BoxClientTest, OperationsReportTheirRealResult)
{
    std::string folder = box.add("0", "Docs", "folder");
    std::string file = box.add(folder, "a.txt", "file", "A");
    struct Case {
        const char* name;
        std::function<void(BoxClient::Done)> run;
        int result;
    };
    // The cases run in order and build on each other. The file is renamed to b.txt before it is
    // moved to the root, and the folder is deleted last, after the move into itself was refused
    // with 400.
    const Case cases[] = {
        {"new folder", [&](auto done) { client->createFolder("New", "0", done); }, BoxClient::success},
        {"rename", [&](auto done) { client->rename(file, BoxItemType::File, "b.txt", done); }, BoxClient::success},
        {"move into itself", [&](auto done) { client->move(folder, BoxItemType::Folder, folder, done); }, 400},
        {"move", [&](auto done) { client->move(file, BoxItemType::File, "0", done); }, BoxClient::success},
        {"delete missing", [&](auto done) { client->remove("999", BoxItemType::File, done); }, 404},
        {"delete folder", [&](auto done) { client->remove(folder, BoxItemType::Folder, done); }, BoxClient::success},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wait(c.run), c.result);
    }
    EXPECT_TRUE(box.find("0", "New"));
    EXPECT_TRUE(box.find("0", "b.txt"));
    EXPECT_FALSE(box.item(folder));
}

// Every call that would put a second item of one name into a folder gets 409 `item_name_in_use` and
// changes nothing: the taken item keeps its content, the source stays where it was, nothing is added.
TEST_F(BoxClientTest, ATakenNameAnswers409AndChangesNothing)
{
    // Each name exists both at the root and in Docs, so creating, uploading, moving or copying
    // into the root clashes; the root folder shelf must stay empty throughout.
    const std::string taken = box.add("0", "taken", "file", "kept");
    const std::string takenFolder = box.add("0", "shelf", "folder");
    const std::string docs = box.add("0", "Docs", "folder");
    const std::string file = box.add(docs, "taken", "file", "mine");
    const std::string folder = box.add(docs, "shelf", "folder");
    const std::string small = write("small.bin", "new bytes");
    const std::string big = write("big.bin", std::string(FakeBox::minimumChunkedSize + 1, 'b'));
    // With the threshold at the minimum, big.bin is one byte over it and goes through an upload
    // session, so the clash must be caught on that path too.
    client->setChunkedUploadThresholdForTesting(FakeBox::minimumChunkedSize);
    // Adapts copy's two-argument callback to Done, dropping the second argument.
    auto copied = [&](const std::string& id, BoxItemType type, std::optional<std::string> name) {
        return [=, this](BoxClient::Done done) {
            client->copy(id, type, "0", name, [done](int result, auto&) { done(result); });
        };
    };
    struct Case {
        const char* name;
        std::function<void(BoxClient::Done)> run;
    };
    const Case cases[] = {
        {"new folder", [&](auto done) { client->createFolder("taken", "0", done); }},
        {"new folder over a folder", [&](auto done) { client->createFolder("shelf", "0", done); }},
        {"upload", [&](auto done) { client->upload(small, "taken", "0", std::nullopt, done); }},
        {"chunked upload", [&](auto done) { client->upload(big, "taken", "0", std::nullopt, done); }},
        {"rename file", [&](auto done) { client->rename(file, BoxItemType::File, "shelf", done); }},
        {"rename folder", [&](auto done) { client->rename(folder, BoxItemType::Folder, "taken", done); }},
        {"move file", [&](auto done) { client->move(file, BoxItemType::File, "0", done); }},
        {"move folder", [&](auto done) { client->move(folder, BoxItemType::Folder, "0", done); }},
        {"copy file", copied(file, BoxItemType::File, std::nullopt)},
        {"copy folder", copied(folder, BoxItemType::Folder, std::nullopt)},
        {"copy named", copied(file, BoxItemType::File, std::string("shelf"))},
        // The service compares names without regard to case.
        {"new folder in another case", [&](auto done) { client->createFolder("TAKEN", "0", done); }},
        {"upload in another case", [&](auto done) { client->upload(small, "Taken", "0", std::nullopt, done); }},
        {"rename folder in another case",
         [&](auto done) { client->rename(folder, BoxItemType::Folder, "Taken", done); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case, so the token-endpoint count covers this case only.
        box.clearLog();
        EXPECT_EQ(wait(c.run), 409);
        EXPECT_EQ(box.callCount("/oauth2/token"), 0u) << "a clash is no reason to refresh";
    }
    // After all fourteen cases the root still holds its three items, the taken file has its first
    // and only version, and neither Docs item has moved or been renamed.
    EXPECT_EQ(box.item(taken)->content, "kept");
    EXPECT_EQ(box.item(taken)->versions, 1);
    EXPECT_EQ(box.item(file)->parent, docs);
    EXPECT_EQ(box.item(file)->name, "taken");
    EXPECT_EQ(box.item(folder)->parent, docs);
    EXPECT_EQ(box.item(folder)->name, "shelf");
    EXPECT_EQ(box.children("0").size(), 3u) << "nothing added beside taken, shelf and Docs";
    EXPECT_TRUE(box.children(takenFolder).empty());
}

// Names the service refuses get 400 `item_name_invalid` and make nothing.
TEST_F(BoxClientTest, NamesTheServiceRefusesAreRefused)
{
    const std::string file = box.add("0", "a.txt", "file", "A");
    const std::string small = write("small.bin", "bytes");
    struct Case {
        std::string name;
        int result;
    };
    // Refused names are a slash or backslash, . and .., a trailing blank, the empty name and 256
    // characters. Accepted names are 255 characters, a leading blank and three dots.
    const Case cases[] = {
        {"a/b", 400},
        {"a\\b", 400},
        {".", 400},
        {"..", 400},
        {"trailing ", 400},
        {"", 400},
        {std::string(256, 'n'), 400},
        {std::string(255, 'n'), BoxClient::success},
        {" leading", BoxClient::success},
        {"...", BoxClient::success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        const size_t before = box.children("0").size();
        EXPECT_EQ(wait([&](auto done) { client->createFolder(c.name, "0", done); }), c.result);
        // An accepted name has made a folder and is not tried further. A refused name is also
        // tried as an upload and as a rename, and neither may change the file's name or the root's
        // count.
        const bool made = c.result == BoxClient::success;
        EXPECT_EQ(box.children("0").size(), before + (made ? 1 : 0));
        if (made) continue;
        EXPECT_EQ(wait([&](auto done) { client->upload(small, c.name, "0", std::nullopt, done); }), c.result);
        EXPECT_EQ(wait([&](auto done) { client->rename(file, BoxItemType::File, c.name, done); }), c.result);
        EXPECT_EQ(box.item(file)->name, "a.txt");
        EXPECT_EQ(box.children("0").size(), before);
    }
}

TEST_F(BoxClientTest, CopyIsNamedSoACopyIntoItsOwnFolderWorks)
{
    std::string file = box.add("0", "a.txt", "file", "A");
    std::optional<int> plain, named;
    client->copy(file, BoxItemType::File, "0", std::nullopt, [&](int r, auto&) { plain = r; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return plain.has_value(); }));
    // A copy into the folder it already sits in keeps its name and so clashes; giving it a new
    // name makes it succeed with the same content.
    EXPECT_EQ(*plain, 409) << "the same name clashes";
    client->copy(file, BoxItemType::File, "0", std::string("Copy of a.txt"), [&](int r, auto&) { named = r; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return named.has_value(); }));
    EXPECT_EQ(*named, BoxClient::success);
    EXPECT_EQ(box.find("0", "Copy of a.txt")->content, "A");
}

TEST_F(BoxClientTest, DownloadFollowsTheRedirectWithoutTheToken)
{
    std::string file = box.add("0", "a.txt", "file", "hello box");
    std::string target = context.scratch() + "/a.txt";
    EXPECT_EQ(wait([&](auto done) { client->download(file, target, done); }), BoxClient::success);
    EXPECT_EQ(read(target), "hello box");
    ASSERT_EQ(box.downloadRequests().size(), 1u);
    // The content call is answered with a redirect to a download host, and the request sent there
    // must carry no Authorization header.
    EXPECT_FALSE(box.downloadRequests()[0].header("Authorization")) << "no token at the download host";

    write("kept.txt", "old");
    // An unknown id fails with 404, and the existing target keeps its old content.
    EXPECT_EQ(wait([&](auto done) { client->download("999", context.scratch() + "/kept.txt", done); }), 404);
    EXPECT_EQ(read(context.scratch() + "/kept.txt"), "old") << "a failed download leaves the file alone";
}

TEST_F(BoxClientTest, UploadsNewFilesAndNewVersions)
{
    // The content holds a NUL, a CR LF and two dashes, bytes that could be confused with multipart
    // framing; the length 15 keeps the NUL in the string.
    std::string source = write("src.bin", std::string("multi\0part\r\n--x", 15));
    EXPECT_EQ(wait([&](auto done) { client->upload(source, "up.bin", "0", std::nullopt, done); }), BoxClient::success);
    auto uploaded = box.find("0", "up.bin");
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->content, std::string("multi\0part\r\n--x", 15));

    write("src.bin", "second");
    // Passing the item's id uploads a new version: the same item gets new content and a version
    // count of 2. Without the id the same name clashes with 409, and a source that does not exist
    // ends in 0.
    EXPECT_EQ(wait([&](auto done) { client->upload(source, "up.bin", "0", uploaded->id, done); }), BoxClient::success);
    EXPECT_EQ(box.item(uploaded->id)->content, "second");
    EXPECT_EQ(box.item(uploaded->id)->versions, 2);
    EXPECT_EQ(wait([&](auto done) { client->upload(source, "up.bin", "0", std::nullopt, done); }), 409);
    EXPECT_EQ(wait([&](auto done) { client->upload(source + ".missing", "x", "0", std::nullopt, done); }), 0);
}

TEST_F(BoxClientTest, LargeUploadsGoInPartsWithDigests)
{
    // The file is 24,000,000 bytes whose values change with position, unlike a constant fill, so a
    // part sent to the wrong offset would not match.
    std::string content(24000000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = char((i * 7919) >> 5);
    std::string source = write("big.bin", content);
    client->setChunkedUploadThresholdForTesting(FakeBox::minimumChunkedSize);
    struct Case {
        const char* what;
        uint64_t partSize; // the session's
        int delayedCommits; // answered 202 with "Retry-After" first
        size_t parts, commits;
    };
    // Parts of 8,388,608 bytes give 3 PUTs, since 24,000,000 needs two full parts plus 7,222,784
    // bytes. Parts of 5,242,880 give 5, following the session's size. Two 202 answers before
    // success make three commit requests.
    const Case cases[] = {
        {"parts of 8 MiB", FakeBox::partSize, 0, 3, 1},
        {"parts of 5,242,880 bytes, as the session says", 5242880, 0, 5, 1},
        {"a commit answered 202 twice is asked again", FakeBox::partSize, 2, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        box.clearLog();
        box.setPartSize(c.partSize);
        box.delayCommits(c.delayedCommits);
        const std::string name =
            std::string("big ") + std::to_string(c.partSize) + "-" + std::to_string(c.delayedCommits);
        std::optional<int> result;
        client->upload(source, name, "0", std::nullopt, [&](int r) { result = r; });
        // The clock is moved so that the Retry-After waits before a delayed commit is asked again
        // can pass.
        ASSERT_TRUE(NetworkTestContext::runUntilMovingTheClock([&] { return result.has_value(); }));
        EXPECT_EQ(*result, BoxClient::success);
        auto uploaded = box.find("0", name);
        ASSERT_TRUE(uploaded);
        EXPECT_TRUE(uploaded->content == content) << "identical bytes";
        size_t parts = 0, commits = 0;
        // Each PUT counts as a part and each path ending in /commit as a commit; other requests
        // count as neither.
        for (auto& request : box.requests()) {
            parts += request.method == "PUT";
            commits += request.path.ends_with("/commit");
        }
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(commits, c.commits);
    }
}

TEST_F(BoxClientTest, TwoRefusedCallsAtOnceShareOneRefresh)
{
    box.add("0", "a", "file");
    box.expireAccessTokens();
    std::optional<int> first, second;
    // Both calls start before either is answered, so both meet the expired token. Client and
    // server each count one refresh, and the account stores the rotated pair afterwards.
    client->createFolder("x", "0", [&](int r) { first = r; });
    client->createFolder("y", "0", [&](int r) { second = r; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return first && second; }));
    EXPECT_EQ(*first, BoxClient::success);
    EXPECT_EQ(*second, BoxClient::success);
    EXPECT_EQ(box.refreshCount(), 1);
    EXPECT_EQ(client->refreshCount(), 1);
    auto stored = BoxAccount::tokens();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->refreshToken, box.refreshToken()) << "the rotated pair is stored";
    EXPECT_TRUE(BoxAccount::isSignedIn());
}

TEST_F(BoxClientTest, ARefusedRefreshSignsOut)
{
    box.expireAccessTokens();
    box.issueTokens(); // rotates the refresh token away from the stored one
    box.expireAccessTokens();
    // A refresh with a refresh token the service no longer knows ends the call with 401 and signs
    // out, leaving neither tokens nor the user file.
    EXPECT_EQ(wait([&](auto done) { client->createFolder("x", "0", done); }), 401);
    EXPECT_FALSE(BoxAccount::isSignedIn());
    EXPECT_FALSE(BoxAccount::tokens());
    EXPECT_FALSE(FileManager::fileExists(BoxAccount::userFilePath()));
}

TEST_F(BoxClientTest, TheUserFileHoldsNoTokenAndIsPrivate)
{
    // The user file holds only id, login and name, with no token, and its mode is 0600, readable
    // and writable by the owner alone.
    auto text = FileManager::readFile(BoxAccount::userFilePath());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), R"({"id":"42","login":"me@example.org","name":"Me"})");
    struct stat info {};
    ASSERT_EQ(::stat(BoxAccount::userFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
