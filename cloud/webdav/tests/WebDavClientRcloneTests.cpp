/*
 * Runs WebDavClient against a real rclone WebDAV server that serves a local folder, so the effect
 * of each request is checked both through the delegate's report and directly on disk. Each test
 * makes one client call, pumps the NetworkTestContext until the RecordingWebDavDelegate gains a
 * line, and compares that line. The cases cover listing, removal, copy and move with awkward names
 * and the Overwrite flag, requests refused before sending, uploads and downloads, and the ways
 * credentials are supplied.
 */
#include "cloud/webdav/WebDavClient.h"
#include "cloud/webdav/tests/RecordingWebDavDelegate.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/servers/NetworkTestContext.h"
#include "tests/support/servers/RcloneWebDavServer.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// One rclone server for the suite; each test works in its own folder on it.
class WebDavClientRcloneTest : public ::testing::Test {
protected:
    // The server starts once for the whole suite because each test only touches its own folder;
    // TearDownTestSuite deletes it and sets the pointer back to null.
    static void SetUpTestSuite() { server = new RcloneWebDavServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->running()) << server->output();
        // The test's own name becomes its folder, e.g. "/ListsFolders", so tests never see each
        // other's files.
        root = "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(FileManager::createFolder(onDisk(root)));
        // Each test gets a fresh client, so connection counts and delegates never carry over
        // between tests.
        client = WebDavClient::create(server->baseURL(), RcloneWebDavServer::user, RcloneWebDavServer::password);
        client->setDelegate(delegate);
    }

    // Runs until the client has made one more report and answers it.
    std::string next()
    {
        size_t before = delegate->reports.size();
        // The result is only expected, not asserted. A missing report therefore fails the test but
        // still returns the old last line, which the caller's comparison then shows.
        EXPECT_TRUE(context.runUntil([&] { return delegate->reports.size() > before; })) << "no report";
        return delegate->last();
    }

    // Remote paths map onto the served folder by plain concatenation, so they must start with "/".
    std::string onDisk(const std::string& remote) const { return server->folder() + remote; }
    void put(const std::string& remote, const std::string& content) const
    {
        ASSERT_TRUE(FileManager::writeAtomically(onDisk(remote), content));
    }
    std::string read(const std::string& remote) const
    {
        auto content = FileManager::readFile(onDisk(remote));
        return content ? *content : "(none)";
    }

    static RcloneWebDavServer* server;
    NetworkTestContext context;
    std::string root;
    std::shared_ptr<RecordingWebDavDelegate> delegate = std::make_shared<RecordingWebDavDelegate>();
    std::shared_ptr<WebDavClient> client;
};

RcloneWebDavServer* WebDavClientRcloneTest::server = nullptr;

TEST_F(WebDavClientRcloneTest, ListsFolders)
{
    ASSERT_TRUE(FileManager::createFolder(onDisk(root + "/My Docs/sub")));
    ASSERT_TRUE(FileManager::createFolder(onDisk(root + "/empty")));
    put(root + "/My Docs/Über.txt", "u");
    put(root + "/My Docs/r&d #1 100%.txt", "r");
    // A folder asked for with or without its closing slash lists the same children. Sub-folders
    // end in "/", the folder itself is left out, an empty folder gives just "list", and a missing
    // one gives the server's 404.
    const std::pair<std::string, std::string> cases[] = {
        {root + "/My Docs/",
         "list " + root + "/My Docs/r&d #1 100%.txt|" + root + "/My Docs/sub/|" + root + "/My Docs/Über.txt"},
        {root + "/My Docs",
         "list " + root + "/My Docs/r&d #1 100%.txt|" + root + "/My Docs/sub/|" + root + "/My Docs/Über.txt"},
        {root + "/empty/", "list"},
        {root + "/missing/", "list error 404"},
        {root + "/", "list " + root + "/My Docs/|" + root + "/empty/"},
    };
    for (auto& [folder, expected] : cases) {
        client->getFileListFrom(folder);
        EXPECT_EQ(expected, next()) << folder;
    }
    client->getFileListFrom(root + "/My Docs/");
    next();
    // Only "sub" is a folder here, so isFolder must be true exactly for the path that ends in
    // "/sub/".
    for (auto& entry : delegate->entries) EXPECT_EQ(entry.isFolder, entry.path.ends_with("/sub/")) << entry.path;
    // Every finished listing must have released its connection.
    EXPECT_EQ(0u, client->connectionCount());
}

TEST_F(WebDavClientRcloneTest, RemovesFilesAndFolders)
{
    put(root + "/a file.txt", "x");
    ASSERT_TRUE(FileManager::createFolder(onDisk(root + "/folder/inner")));
    put(root + "/folder/inner/b", "y");
    const std::pair<std::string, std::string> cases[] = {
        {root + "/a file.txt", "removed " + root + "/a file.txt"},
        {root + "/folder/", "removed " + root + "/folder/"},
        {root + "/gone", "remove error 404"},
    };
    for (auto& [path, expected] : cases) {
        client->remove(path);
        EXPECT_EQ(expected, next()) << path;
        // This is checked for the 404 case too; for "folder/" it shows that the removal took the
        // nested contents with it.
        EXPECT_FALSE(FileManager::fileExists(onDisk(path))) << path;
    }
}

TEST_F(WebDavClientRcloneTest, CopiesAndMovesToAwkwardNamesAndNeverReplacesUnasked)
{
    // Each name holds characters that carry meaning in a URL or need percent-encoding: '#', '?',
    // '%', doubled blanks and non-ASCII letters.
    const std::string names[] = {"a#b.txt", "what?.txt", "100% sure.txt", "two  blanks .txt", "Überraschung ✓.txt"};
    for (auto& name : names) {
        // The source is reset each round so that every copy starts from the same content.
        put(root + "/source.txt", "content");
        client->copy(root + "/source.txt", root + "/" + name);
        EXPECT_EQ("copied", next()) << name;
        EXPECT_EQ("content", read(root + "/" + name)) << name;
        client->move(root + "/" + name, root + "/moved " + name);
        EXPECT_EQ("moved", next()) << name;
        EXPECT_EQ("content", read(root + "/moved " + name)) << name;
        EXPECT_FALSE(FileManager::fileExists(onDisk(root + "/" + name))) << name;
    }

    put(root + "/new.txt", "new");
    put(root + "/taken.txt", "old");
    struct Case {
        const char* operation;
        Overwrite overwrite;
        const char* report;
        const char* target;
        bool sourceStays;
    } cases[] = {
        {"copy", Overwrite::No, "copy error 412", "old", true},
        {"move", Overwrite::No, "move error 412", "old", true},
        {"copy", Overwrite::Yes, "copied", "new", true},
        {"move", Overwrite::Yes, "moved", "new", false},
    };
    // Both files are restored each round, so only the operation and the flag decide the outcome.
    // Without Overwrite, the taken target gives 412 and keeps "old". With it, the target becomes
    // "new", and only the move takes the source away.
    for (auto& c : cases) {
        put(root + "/taken.txt", "old");
        put(root + "/new.txt", "new");
        if (std::string(c.operation) == "copy") client->copy(root + "/new.txt", root + "/taken.txt", c.overwrite);
        else client->move(root + "/new.txt", root + "/taken.txt", c.overwrite);
        EXPECT_EQ(c.report, next()) << c.operation << int(c.overwrite);
        EXPECT_EQ(c.target, read(root + "/taken.txt")) << c.operation << int(c.overwrite);
        EXPECT_EQ(c.sourceStays, FileManager::fileExists(onDisk(root + "/new.txt"))) << c.operation;
    }

    ASSERT_TRUE(FileManager::createFolder(onDisk(root + "/dir/sub")));
    // Copying a folder into its own sub-folder, or moving a path onto itself where only the
    // closing slash differs, is expected to fail as refused.
    client->copy(root + "/dir/", root + "/dir/sub/dir");
    EXPECT_EQ("copy error refused", next()) << "a folder into its own sub-folder is refused before sending";
    client->move(root + "/dir", root + "/dir/");
    EXPECT_EQ("move error refused", next());
    // A sibling whose name merely starts with the same text is not inside the source, so this copy
    // goes through and takes "sub" along.
    client->copy(root + "/dir/", root + "/dir copy/");
    EXPECT_EQ("copied", next());
    EXPECT_TRUE(FileManager::isFolder(onDisk(root + "/dir copy/sub")));
}

TEST_F(WebDavClientRcloneTest, UploadsAndDownloads)
{
    const std::string local = context.scratch() + "/local.bin";
    // Three MiB filled with a pattern of period 251 that includes zero bytes, so dropped, doubled
    // or shifted chunks change the content.
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
    // Uploading "big" twice checks that a short body fully replaces a longer file; "empty" checks
    // that a zero-length upload creates an empty file.
    const std::pair<std::string, std::string> uploads[] = {{"big", big}, {"big", "replaced"}, {"empty", ""}};
    for (auto& [name, content] : uploads) {
        ASSERT_TRUE(FileManager::writeAtomically(local, content));
        client->upload(local, root + "/" + name);
        EXPECT_EQ("uploaded", next()) << name;
        // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch does not print megabytes.
        EXPECT_TRUE(read(root + "/" + name) == content) << name;
    }
    // A local file that does not exist fails in the platform layer, and nothing appears on the
    // server.
    client->upload(context.scratch() + "/missing", root + "/x");
    EXPECT_EQ("upload error URLConnection 1005", next());
    EXPECT_FALSE(FileManager::fileExists(onDisk(root + "/x")));

    put(root + "/remote.bin", big);
    // The local file is pre-filled so that a replaced file can be told from an untouched one.
    ASSERT_TRUE(FileManager::writeAtomically(local, "old local"));
    client->download(root + "/remote.bin", local);
    EXPECT_EQ("downloaded " + local, next());
    EXPECT_TRUE(*FileManager::readFile(local) == big) << "the old file replaced";
    ASSERT_TRUE(FileManager::writeAtomically(local, "old local"));
    client->download(root + "/missing.bin", local);
    EXPECT_EQ("download error 404", next());
    EXPECT_EQ("old local", *FileManager::readFile(local));
    // The scratch folder must hold only local.bin after both downloads, so neither the finished
    // nor the failed download leaves a temporary file.
    EXPECT_EQ("local.bin", FileManager::contentsOfDirectory(context.scratch())->at(0)) << "no temporary file stays";
}

TEST_F(WebDavClientRcloneTest, CreatesFolders)
{
    client->createFolder(root + "/new folder ü");
    EXPECT_EQ("created", next());
    EXPECT_TRUE(FileManager::isFolder(onDisk(root + "/new folder ü")));
    // A name that climbs out of its parent is refused before sending.
    client->createFolder(root + "/..");
    EXPECT_EQ("create error refused", next());
}

TEST_F(WebDavClientRcloneTest, CredentialsAnswerOneChallengeAndTokensGoUnchanged)
{
    // With a wrong password, the server's challenge is answered once, fails, and the delegate
    // takes it as "auth error".
    auto wrong = WebDavClient::create(server->baseURL(), "u", "wrong");
    wrong->setDelegate(delegate);
    wrong->getFileListFrom(root + "/");
    EXPECT_EQ("auth error", next());

    // The same client with a delegate that declines authentication errors: the failure then comes
    // as the operation's own error with its status.
    auto plain = std::make_shared<RecordingWebDavDelegate>(/*takesAuthenticationErrors=*/false);
    wrong->setDelegate(plain);
    wrong->remove(root + "/x");
    ASSERT_TRUE(context.runUntil([&] { return !plain->reports.empty(); }));
    EXPECT_EQ("remove error 401", plain->last()) << "a delegate without authenticationError hears the failure";

    // A client with no credentials also ends in one auth error, and the folder is not created.
    auto anonymous = WebDavClient::create(server->baseURL());
    anonymous->setDelegate(delegate);
    anonymous->createFolder(root + "/x");
    EXPECT_EQ("auth error", next());
    EXPECT_FALSE(FileManager::fileExists(onDisk(root + "/x")));

    // A token is sent as the Authorization value as it stands; a wrong token fails like a wrong
    // password.
    auto token = WebDavClient::create(server->baseURL(), std::string("Basic dTpw")); // "u:p"
    token->setDelegate(delegate);
    token->createFolder(root + "/x");
    EXPECT_EQ("created", next());
    auto badToken = WebDavClient::create(server->baseURL(), std::string("Basic dTp4"));
    badToken->setDelegate(delegate);
    badToken->createFolder(root + "/y");
    EXPECT_EQ("auth error", next());
    // The shared delegate got the wrong-password listing, the anonymous create, the token create
    // and the bad-token create; the remove was reported to `plain`. So each request gave exactly
    // one report.
    EXPECT_EQ((std::vector<std::string>{"auth error", "auth error", "created", "auth error"}), delegate->reports)
        << "one report per request";
}

} // namespace
