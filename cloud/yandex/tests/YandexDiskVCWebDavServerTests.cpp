// The Yandex Disk browser against real WebDAV servers (rclone, and lighttpd closing idle connections
// after 1 s, both over HTTPS, Basic authorization sent as the stored value): listing, storage
// operations, pastes from every kind of source, local copies, refused authorization and sign-in.
#include "browser/tests/FolderTestSupport.h" // LogCapture
#include "cloud/yandex/tests/YandexTestSupport.h"

#include "shell/Notifications.h"

#include "core/ClipboardManager.h"
#include "core/ClipboardSourceDelegate.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Label.h"
#include "tests/support/servers/LighttpdWebDavServer.h"
#include "tests/support/servers/RcloneWebDavServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

enum class ServerKind { Rclone, Lighttpd };

// Gives each parameterised test a readable suffix, such as Rclone.
std::string serverName(const ::testing::TestParamInfo<ServerKind>& info)
{
    return info.param == ServerKind::Rclone ? "Rclone" : "Lighttpd";
}

// One server of each kind for the process, its folder emptied before each test.
class YandexDiskVCServerTest : public ::testing::TestWithParam<ServerKind> {
protected:
    // Destroys both servers once the suite has run.
    static void TearDownTestSuite() { servers().clear(); }
    static std::map<ServerKind, std::unique_ptr<WebDavTestServer>>& servers()
    {
        static std::map<ServerKind, std::unique_ptr<WebDavTestServer>> running;
        return running;
    }
    // Starts a server of the given kind on first use and keeps it for every later test of that
    // kind.
    static WebDavTestServer* serverOf(ServerKind kind)
    {
        auto& slot = servers()[kind];
        if (!slot) {
            if (kind == ServerKind::Rclone) slot = std::make_unique<RcloneWebDavServer>();
            else slot = std::make_unique<LighttpdWebDavServer>(1);
        }
        return slot.get();
    }

    void SetUp() override
    {
        fixture.reset(); // its clean-up must not undo the next one's set-up
        server = serverOf(GetParam());
        // A server that failed to start shows its output in the failure message.
        ASSERT_TRUE(server->running()) << server->output();
        auto names = FileManager::contentsOfDirectory(server->folder());
        ASSERT_TRUE(names);
        // The served folder is emptied on disk, so each test starts from an empty store.
        for (const auto& name : *names) ASSERT_TRUE(FileManager::removeItem(server->folder() + "/" + name));
        // The fixture gets basicAuthorization as its stored value, so no sign-in is needed.
        fixture = std::make_unique<YandexFixture>(server->baseURL(), basicAuthorization);
    }
    void TearDown() override { fixture.reset(); }

    // Writes straight into the served folder, not through WebDAV, making any missing parent folder
    // first; the browser sees the file only after its next listing.
    void put(const std::string& remote, const std::string& content) const
    {
        ASSERT_TRUE(FileManager::createFolder(Path::stringByDeletingLastPathComponent(server->folder() + remote)));
        ASSERT_TRUE(FileManager::writeAtomically(server->folder() + remote, content));
    }
    void mkdir(const std::string& remote) const { ASSERT_TRUE(FileManager::createFolder(server->folder() + remote)); }
    std::string read(const std::string& remote) const
    {
        // "(folder)" and "(none)" are the markers that the checks compare against.
        if (FileManager::isFolder(server->folder() + remote)) return "(folder)";
        auto content = FileManager::readFile(server->folder() + remote);
        return content ? *content : "(none)";
    }
    std::string readLocal(const std::string& path) const
    {
        auto content = FileManager::readFile(path);
        return content ? *content : "(none)";
    }
    std::string local(const std::string& name, const std::string& content) const
    {
        // A file in the fixture's scratch folder, used as a local source.
        const std::string path = fixture->context.scratch() + "/" + name;
        EXPECT_TRUE(FileManager::writeAtomically(path, content));
        return path;
    }
    YandexDiskVC& browser() const { return *fixture->browser; }
    // The record of a listed name.
    std::shared_ptr<FileObject> listedFile(const std::string& name) const
    {
        for (const auto& file : *browser().currentFileList())
            if (file->displayName() == name) return file;
        // A missing name fails the test but still returns a record, so the step can go on.
        ADD_FAILURE() << name << " is not listed";
        return FileObject::fileWithPath("/" + name);
    }

    WebDavTestServer* server = nullptr;
    std::unique_ptr<YandexFixture> fixture;
};

INSTANTIATE_TEST_SUITE_P(Servers, YandexDiskVCServerTest, ::testing::Values(ServerKind::Rclone, ServerKind::Lighttpd),
                         serverName);

TEST_P(YandexDiskVCServerTest, ListsFoldersAndWalksIntoThem)
{
    mkdir("/My Docs/sub");
    mkdir("/empty");
    put("/Über.txt", "u");
    put("/r&d #1 100%.txt", "r");
    put("/My Docs/inner.txt", "i");
    fixture->open();
    // Names with spaces, "&", "#", "%" and non-ASCII letters arrive decoded, and folders are
    // marked by a closing slash.
    EXPECT_EQ("My Docs/ empty/ r&d #1 100%.txt Über.txt", fixture->listed());
    EXPECT_FALSE(fixture->overlayShowing());
    EXPECT_TRUE(fixture->browserLaunches.empty()) << "a stored value needs no sign-in";
    // rclone reports no quota: no free-space figure rather than "Free: 0 bytes".
    EXPECT_EQ(std::optional<int64_t>(), browser().freeSpace());
    EXPECT_EQ("", browser().freeSpaceLabel()->text());

    browser().setCurrentFolder(listedFile("My Docs"));
    ASSERT_TRUE(fixture->settle());
    EXPECT_EQ("inner.txt sub/", fixture->listed());
    EXPECT_EQ("/My Docs/inner.txt", *listedFile("inner.txt")->path());

    // A folder record whose path ends with a slash lists too, and an empty folder lists as ""
    // rather than "(none)".
    browser().setCurrentFolder(FileObject::folderWithPath("/empty/"));
    ASSERT_TRUE(fixture->settle());
    EXPECT_EQ("", fixture->listed());
}

// All steps share one browser and one server, so each step starts from the state the step before
// left.
TEST_P(YandexDiskVCServerTest, StorageOperationsEndInTheirCompletion)
{
    put("/a.txt", "a");
    mkdir("/box/inner");
    fixture->open();
    // A rename onto a taken name fails and keeps both files. A rename to a path with a slash is
    // refused before any request, so the listing stays as it was.
    struct Step {
        std::string what;
        std::function<void()> run;
        std::string listing;
        std::string check; // path=content on the server
    } steps[] = {
        {"new folder", [&] { browser().newFolderWithProgress("New"); }, "New/ a.txt box/", "/New=(folder)"},
        {"new file", [&] { browser().newFileWithProgress("note.txt", "hello"); }, "New/ a.txt box/ note.txt",
         "/note.txt=hello"},
        {"rename", [&] { browser().renameFileWithProgress(listedFile("note.txt"), "renamed.txt"); },
         "New/ a.txt box/ renamed.txt", "/renamed.txt=hello"},
        {"rename onto a taken name", [&] { browser().renameFileWithProgress(listedFile("renamed.txt"), "a.txt"); },
         "New/ a.txt box/ renamed.txt", "/a.txt=a"},
        {"rename to a path", [&] { browser().renameFileWithProgress(listedFile("renamed.txt"), "box/x.txt"); },
         "New/ a.txt box/ renamed.txt", "/renamed.txt=hello"},
        {"remove a file and a folder",
         [&] {
             selectRows(browser(), {"a.txt", "box"});
             browser().deleteSelectedFilesWithProgress();
         },
         "New/ renamed.txt", "/box=(none)"},
    };
    // Each step must settle, show the expected names, leave the server holding the checked content
    // and take its overlay down.
    for (auto& step : steps) {
        step.run();
        ASSERT_TRUE(fixture->settle()) << step.what;
        EXPECT_EQ(step.listing, fixture->listed()) << step.what;
        const auto eq = step.check.find('=');
        EXPECT_EQ(step.check.substr(eq + 1), read(step.check.substr(0, eq))) << step.what;
        EXPECT_FALSE(fixture->overlayShowing()) << step.what;
    }
    // The new file's content went up from a temporary file that is gone again.
    auto left = FileManager::contentsOfDirectory(browser().localCopies().root() + "/new");
    EXPECT_TRUE(!left || left->empty());
}

// A source of another store that answers from a local file (or fails without one).
class StubSource : public ClipboardSourceDelegate {
public:
    std::optional<std::string> answer;
    int asked = 0;
    // Answers at once, to whichever destination the clipboard holds at that moment; the browser
    // registers itself before asking.
    void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) override
    {
        ++asked;
        if (auto destination = ClipboardManager::sharedManager().destDelegate())
            destination->fileDidPasteToCache(file, answer);
    }
};

// lighttpd closes a kept connection after 1 s without a request: after each pause longer than that, a
// new folder and the listing after it still go through.
TEST_P(YandexDiskVCServerTest, WorksOnAfterIdlePauses)
{
    put("/a.txt", "a");
    fixture->open();
    ASSERT_EQ("a.txt", fixture->listed());
    std::string expected = "a.txt";
    for (const std::string name : {"f1", "f2", "f3"}) {
        const auto pauseStart = std::chrono::steady_clock::now();
        // Waits 1.5 s of real time, past lighttpd's one-second idle close, before each new folder.
        ASSERT_TRUE(fixture->context.runUntil(
            [&] { return std::chrono::steady_clock::now() - pauseStart > std::chrono::milliseconds(1500); }, 10));
        browser().newFolderWithProgress(name);
        ASSERT_TRUE(fixture->settle()) << name;
        expected += " " + name + "/";
        EXPECT_EQ(expected, fixture->listed()) << name;
        EXPECT_EQ("(folder)", read("/" + name)) << name;
        // No message means the pause caused no connection error.
        EXPECT_EQ("", fixture->quickMessage()) << name;
    }
}

TEST_P(YandexDiskVCServerTest, PastesFromEverySource)
{
    // The values are indices of the paste question's buttons; NoQuestion means the question must
    // not be shown.
    enum Answer { NoQuestion = -1, Overwrite = 0, CopyOfFile = 1, Skip = 2 };
    struct Case {
        std::string what;
        std::function<void()> setUp; // server tree and clipboard
        Answer answer;
        std::vector<std::string> checks; // path=content on the server
        std::string message; // the quick message afterwards ("" none)
    };
    auto& clipboard = ClipboardManager::sharedManager();
    auto stub = std::make_shared<StubSource>();
    // A clipboard copy from local folders, with the scratch folder as its origin.
    auto fromLocal = [&](const std::string& path, bool folder) {
        auto file = folder ? FileObject::folderWithPath(path) : FileObject::fileWithPath(path);
        clipboard.copyFiles(FileSet{file}, FileSourceKind::LocalFolders,
                            FileObject::folderWithPath(fixture->context.scratch()));
    };
    // A copy or cut from /src in Yandex Disk, with the browser as the source delegate.
    auto fromYandex = [&](const std::string& path, bool cut) {
        FileSet files{FileObject::fileWithPath(path)};
        auto folder = FileObject::folderWithPath("/src");
        cut ? clipboard.cutFiles(files, FileSourceKind::YandexDisk, folder)
            : clipboard.copyFiles(files, FileSourceKind::YandexDisk, folder);
        clipboard.setSourceDelegate(fixture->browser);
    };
    // A copy from another store; the stub answers with the given local file or with nothing.
    auto fromStub = [&](const std::optional<std::string>& answer) {
        stub->answer = answer;
        clipboard.copyFiles(FileSet{FileObject::fileWithPath("/dropbox/a.txt")}, FileSourceKind::Dropbox,
                            FileObject::folderWithPath("/dropbox"));
        clipboard.setSourceDelegate(stub);
    };
    const Case cases[] = {
        {"local file", [&] { fromLocal(local("a.txt", "local"), false); }, NoQuestion, {"/a.txt=local"}, ""},
        {"local folder",
         [&] { fromLocal(fixture->context.scratch(), true); },
         NoQuestion,
         {},
         "Failed to copy some files"},
        {"Yandex copy",
         [&] {
             put("/src/a.txt", "src");
             fromYandex("/src/a.txt", false);
         },
         NoQuestion,
         {"/a.txt=src", "/src/a.txt=src"},
         ""},
        {"Yandex cut",
         [&] {
             put("/src/a.txt", "src");
             fromYandex("/src/a.txt", true);
         },
         NoQuestion,
         {"/a.txt=src", "/src/a.txt=(none)"},
         ""},
        {"another store", [&] { fromStub(local("cached.txt", "stub")); }, NoQuestion, {"/a.txt=stub"}, ""},
        {"another store failing",
         [&] { fromStub(std::nullopt); },
         NoQuestion,
         {"/a.txt=(none)"},
         "Failed to copy some files"},
        {"local file overwriting",
         [&] {
             put("/a.txt", "old");
             fromLocal(local("a.txt", "new"), false);
         },
         Overwrite,
         {"/a.txt=new"},
         ""},
        {"Yandex copy overwriting",
         [&] {
             put("/a.txt", "old");
             put("/src/a.txt", "src");
             fromYandex("/src/a.txt", false);
         },
         Overwrite,
         {"/a.txt=src", "/src/a.txt=src"},
         ""},
        {"Yandex cut overwriting",
         [&] {
             put("/a.txt", "old");
             put("/src/a.txt", "src");
             fromYandex("/src/a.txt", true);
         },
         Overwrite,
         {"/a.txt=src", "/src/a.txt=(none)"},
         ""},
        {"skip",
         [&] {
             put("/a.txt", "old");
             fromLocal(local("a.txt", "new"), false);
         },
         Skip,
         {"/a.txt=old"},
         ""},
        {"copy of file",
         [&] {
             put("/a.txt", "old");
             fromLocal(local("a.txt", "new"), false);
         },
         CopyOfFile,
         {"/a.txt=old", "/Copy of File a.txt=new"},
         ""},
        {"failing overwrite keeps the old file",
         [&] {
             put("/a.txt", "old");
             fromStub(std::nullopt);
         },
         Overwrite,
         {"/a.txt=old"},
         "Failed to copy some files"},
        {"overwrite with a vanished source keeps the old file",
         [&] {
             put("/a.txt", "old");
             put("/src/a.txt", "src");
             fromYandex("/src/a.txt", false);
             // The source is removed after the clipboard names it, so the server's COPY fails and
             // the overwrite must leave the old file in place.
             ASSERT_TRUE(FileManager::removeItem(server->folder() + "/src/a.txt"));
         },
         Overwrite,
         {"/a.txt=old"},
         "Failed to copy some files"},
    };
    for (const auto& c : cases) {
        // SetUp runs again for each case: the server folder is emptied and a new fixture replaces
        // the old one.
        SetUp();
        fixture->open();
        c.setUp();
        // Reloads so the listing holds the names put straight into the folder, which decides
        // whether the question shows.
        browser().reloadFiles();
        ASSERT_TRUE(fixture->settle()) << c.what;
        browser().prepareToPasteFromClipBoard();
        auto question = browser().pasteQuestionModalView();
        // The question shows only when the name is already taken in the current folder.
        EXPECT_EQ(c.answer != NoQuestion, question->isShow()) << c.what;
        if (c.answer != NoQuestion) browser().modalViewClickedBtnAtIndex(*question, c.answer);
        ASSERT_TRUE(fixture->settle()) << c.what;
        for (const auto& check : c.checks) {
            const auto eq = check.find('=');
            EXPECT_EQ(check.substr(eq + 1), read(check.substr(0, eq))) << c.what << ": " << check;
        }
        // Failures show "Failed to copy some files"; a skip or a success shows no message.
        EXPECT_EQ(c.message, fixture->quickMessage()) << c.what;
        EXPECT_FALSE(fixture->overlayShowing()) << c.what;
    }
}

// Records a source's answers as the destination of a paste.
class RecordingDestination : public ClipboardDestinationDelegate {
public:
    std::vector<std::string> answers;
    void fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path) override
    {
        // Records the source path and the cached path, with "(none)" when there is no cached path.
        answers.push_back("cache " + (file && file->path() ? *file->path() : "?") + " " + path.value_or("(none)"));
    }
    void fileDidPasteToFolder(bool success) override { answers.push_back(success ? "folder YES" : "folder NO"); }
};

TEST_P(YandexDiskVCServerTest, AnswersPastesIntoOtherStores)
{
    put("/a/x.txt", "remote");
    mkdir("/folder");
    fixture->open();
    auto destination = std::make_shared<RecordingDestination>();
    ClipboardManager::sharedManager().setDestDelegate(destination);
    // Every case pastes to the same local target, so each case sees what the one before left
    // there.
    const std::string target = fixture->context.scratch() + "/x.txt";
    struct Case {
        std::string what;
        std::function<void()> ask;
        std::string answer;
        std::string localContent;
    } cases[] = {
        {"new file", [&] { browser().needPasteToFolderFile(FileObject::fileWithPath("/a/x.txt"), target, false); },
         "folder YES", "remote"},
        {"taken without overwrite",
         [&] {
             // A taken target without overwrite answers NO and keeps the local content.
             ASSERT_TRUE(FileManager::writeAtomically(target, "mine"));
             browser().needPasteToFolderFile(FileObject::fileWithPath("/a/x.txt"), target, false);
         },
         "folder NO", "mine"},
        {"overwrite", [&] { browser().needPasteToFolderFile(FileObject::fileWithPath("/a/x.txt"), target, true); },
         "folder YES", "remote"},
        {"missing remote keeps the local file",
         [&] {
             // A missing remote file answers NO even with overwrite, and the local file is kept.
             ASSERT_TRUE(FileManager::writeAtomically(target, "mine"));
             browser().needPasteToFolderFile(FileObject::fileWithPath("/a/gone.txt"), target, true);
         },
         "folder NO", "mine"},
        {"a folder", [&] { browser().needPasteToFolderFile(FileObject::folderWithPath("/folder"), target, true); },
         "folder NO", "mine"},
    };
    for (const auto& c : cases) {
        c.ask();
        ASSERT_TRUE(fixture->settle()) << c.what;
        // Only the last answer counts; it is "(none)" when the source has not answered at all.
        EXPECT_EQ(c.answer, destination->answers.empty() ? "(none)" : destination->answers.back()) << c.what;
        // For the folder case, "mine" is what the case before left behind.
        EXPECT_EQ(c.localContent, readLocal(target)) << c.what;
    }

    // The copy's path is known before any download, since it depends only on the remote path and
    // the name.
    const auto copy = *browser().localCopies().pathFor(*FileObject::fileWithPath("/a/x.txt"));
    browser().needPasteToCacheFile(FileObject::fileWithPath("/a/x.txt"));
    ASSERT_TRUE(fixture->settle());
    EXPECT_EQ("cache /a/x.txt " + copy, destination->answers.back());
    EXPECT_EQ("remote", readLocal(copy));
    // A folder is answered at once with no path, before any settle.
    browser().needPasteToCacheFile(FileObject::folderWithPath("/folder"));
    EXPECT_EQ("cache /folder (none)", destination->answers.back());
    browser().needPasteToCacheFile(FileObject::fileWithPath("/a/gone.txt"));
    ASSERT_TRUE(fixture->settle());
    // A missing remote file is answered with no path.
    EXPECT_EQ("cache /a/gone.txt (none)", destination->answers.back());

    // Several at once: each answer goes with its own record, whichever comes first.
    destination->answers.clear();
    browser().needPasteToCacheFile(FileObject::fileWithPath("/a/gone.txt"));
    browser().needPasteToCacheFile(FileObject::fileWithPath("/a/x.txt"));
    ASSERT_TRUE(fixture->settle());
    // Sorted because the two answers may arrive in either order.
    std::sort(destination->answers.begin(), destination->answers.end());
    EXPECT_EQ((std::vector<std::string>{"cache /a/gone.txt (none)", "cache /a/x.txt " + copy}), destination->answers);
}

TEST_P(YandexDiskVCServerTest, LocalCopiesAreKeptPerRemotePathAndReused)
{
    put("/a/x.txt", "A");
    put("/b/x.txt", "B");
    fixture->open();
    auto& handed = fixture->browser->handedOver;
    const auto copyA = *browser().localCopies().pathFor(*FileObject::fileWithPath("/a/x.txt"));
    const auto copyB = *browser().localCopies().pathFor(*FileObject::fileWithPath("/b/x.txt"));
    // Same name in different folders: the copies are kept apart by remote path.
    ASSERT_NE(copyA, copyB);

    browser().preview(FileObject::fileWithPath("/a/x.txt"));
    // The overlay covers the screen while the download runs.
    EXPECT_TRUE(fixture->overlayShowing());
    ASSERT_TRUE(fixture->settle());
    browser().open(FileObject::fileWithPath("/b/x.txt"), {1, 2, 3, 4});
    ASSERT_TRUE(fixture->settle());
    ASSERT_EQ((std::vector<std::string>{"preview " + copyA, "open " + copyB}), handed);
    EXPECT_EQ("A", readLocal(copyA));
    EXPECT_EQ("B", readLocal(copyB));
    EXPECT_FALSE(fixture->overlayShowing());

    // A kept copy is handed over at once, with no second download.
    put("/a/x.txt", "changed");
    browser().saveToCameraRoll(FileObject::fileWithPath("/a/x.txt"));
    EXPECT_EQ(0u, browser().downloadsInFlight());
    EXPECT_EQ("save " + copyA, handed.back());
    // The server's file has changed, yet the copy still holds "A": a kept copy is not checked
    // against the server.
    EXPECT_EQ("A", readLocal(copyA));

    // A folder is not previewed.
    browser().preview(FileObject::folderWithPath("/a"));
    // Still three entries: the preview, the open and the save.
    EXPECT_EQ(3u, handed.size());

    // A change through this browser drops the copy of that path.
    browser().setCurrentFolder(FileObject::folderWithPath("/a/"));
    ASSERT_TRUE(fixture->settle());
    browser().renameFileWithProgress(listedFile("x.txt"), "y.txt");
    ASSERT_TRUE(fixture->settle());
    // Only the renamed path's copy is gone; the copy of /b/x.txt stays.
    EXPECT_FALSE(FileManager::fileExists(copyA));
    EXPECT_TRUE(FileManager::fileExists(copyB));
}

TEST_P(YandexDiskVCServerTest, MailWaitsForItsDownloads)
{
    put("/m/1.txt", "1");
    put("/m/2.txt", "2");
    put("/m/3.txt", "3");
    mkdir("/m/sub");
    fixture->open();
    auto& handed = fixture->browser->handedOver;
    auto copy = [&](const std::string& remote) {
        return *browser().localCopies().pathFor(*FileObject::fileWithPath(remote));
    };

    browser().preview(FileObject::fileWithPath("/m/2.txt"));
    ASSERT_TRUE(fixture->settle());
    handed.clear();

    // Three files, one kept: two downloads, then one mail with all three.
    browser().sendMail(FileSet{FileObject::fileWithPath("/m/1.txt"), FileObject::fileWithPath("/m/2.txt"),
                               FileObject::fileWithPath("/m/3.txt"), FileObject::folderWithPath("/m/sub")});
    // Two downloads: 2.txt is kept from the preview, and the folder is skipped.
    EXPECT_EQ(2u, browser().downloadsInFlight());
    EXPECT_TRUE(handed.empty());
    ASSERT_TRUE(fixture->settle());
    ASSERT_EQ(1u, handed.size());
    // The kept copy first, then the downloads as they arrived.
    const std::string oneThenThree = "mail " + copy("/m/2.txt") + "|" + copy("/m/1.txt") + "|" + copy("/m/3.txt");
    const std::string threeThenOne = "mail " + copy("/m/2.txt") + "|" + copy("/m/3.txt") + "|" + copy("/m/1.txt");
    // The two downloads may finish in either order.
    EXPECT_TRUE(handed[0] == oneThenThree || handed[0] == threeThenOne) << handed[0];
    EXPECT_FALSE(fixture->overlayShowing());

    // Folders only: an empty mail at once.
    browser().sendMail(FileSet{FileObject::folderWithPath("/m/sub")});
    // With no attachments, the mail goes out at once with nothing after "mail".
    EXPECT_EQ("mail", handed.back());

    // A failed download abandons the mail and says so: no composer, and the other download's answer
    // reaches nobody.
    handed.clear();
    put("/m/4.txt", "4");
    // gone.txt does not exist, so its download fails and the mail is given up.
    browser().sendMail(FileSet{FileObject::fileWithPath("/m/gone.txt"), FileObject::fileWithPath("/m/4.txt")});
    ASSERT_TRUE(fixture->settle());
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(fixture->overlayShowing());
    // The failure is reported with the open-file message.
    EXPECT_EQ("Could not open file", fixture->quickMessage());

    // The next mail starts afresh.
    put("/m/5.txt", "5");
    browser().sendMail(FileSet{FileObject::fileWithPath("/m/5.txt")});
    ASSERT_TRUE(fixture->settle());
    ASSERT_EQ(1u, handed.size());
    // Only this mail's copy is attached; nothing from the abandoned mail carries over.
    EXPECT_EQ("mail " + copy("/m/5.txt"), handed[0]);
}

TEST_P(YandexDiskVCServerTest, RefusedAuthorizationAsksForASignInOncePerVisit)
{
    put("/a.txt", "a");
    (void)Keychain::shared()->replace(YandexSignIn::keychainItem, "Basic d3Jvbmc6d3Jvbmc=");
    // The keychain now holds a value the server refuses, and the log is captured from here on.
    LogCapture log;
    fixture->open();
    EXPECT_EQ("Need authorization", fixture->quickMessage());
    EXPECT_FALSE(fixture->overlayShowing());
    EXPECT_EQ("", YandexAuthorization::value());
    // The refused value is removed from the keychain as well as from YandexAuthorization.
    EXPECT_FALSE(*Keychain::shared()->read(YandexSignIn::keychainItem));
    ASSERT_EQ(1u, fixture->browserLaunches.size());
    // rfind at 0 checks that the launched address starts with the authorize prefix; what follows
    // "state=" is not checked.
    EXPECT_EQ(0u,
              fixture->browserLaunches[0].rfind("https://127.0.0.1:9/authorize?response_type=token&client_id=" +
                                                    std::string(YandexFixture::clientID) + "&state=",
                                                0));
    EXPECT_TRUE(YandexSignIn::isPending());

    // The sign-in returns: the stored value is read again and the listing comes.
    ASSERT_TRUE(Keychain::shared()->replace(YandexSignIn::keychainItem, basicAuthorization));
    // The notification makes the browser read the keychain again and list the folder.
    NotificationCenter::defaultCenter().post(YANDEX_TOKEN_NOTIFICATION);
    ASSERT_TRUE(fixture->settle());
    EXPECT_EQ("a.txt", fixture->listed());

    // A refused operation ends as failed and forgets the value and the local copies.
    browser().preview(listedFile("a.txt"));
    ASSERT_TRUE(fixture->settle());
    const auto copy = *browser().localCopies().pathFor(*FileObject::fileWithPath("/a.txt"));
    EXPECT_TRUE(FileManager::fileExists(copy));
    // The client gets the refused value directly, so the next request is refused while a copy is
    // still kept.
    browser().wdClient()->setToken("Basic d3Jvbmc6d3Jvbmc=");
    browser().newFolderWithProgress("New");
    ASSERT_TRUE(fixture->settle());
    EXPECT_EQ("(none)", read("/New"));
    EXPECT_EQ("Need authorization", fixture->quickMessage());
    EXPECT_FALSE(fixture->overlayShowing());
    EXPECT_FALSE(FileManager::fileExists(copy));
    EXPECT_EQ("", YandexAuthorization::value());

    // A second refused listing in this visit only takes the overlay down.
    ASSERT_TRUE(Keychain::shared()->replace(YandexSignIn::keychainItem, "Basic d3Jvbmc6d3Jvbmc="));
    NotificationCenter::defaultCenter().post(YANDEX_TOKEN_NOTIFICATION);
    ASSERT_TRUE(fixture->settle());
    // Still one launch: the sign-in starts only once per visit.
    EXPECT_EQ(1u, fixture->browserLaunches.size());
    EXPECT_FALSE(fixture->overlayShowing());

    // The refused value never reaches the log.
    for (const auto& line : log.lines()) EXPECT_EQ(std::string::npos, line.find("d3Jvbmc")) << line;
}

TEST_P(YandexDiskVCServerTest, WithoutAStoredValueOnlyTheSignInStarts)
{
    (void)Keychain::shared()->remove(YandexSignIn::keychainItem);
    fixture->open();
    EXPECT_EQ(1u, fixture->browserLaunches.size());
    // "(none)" means no listing was ever made.
    EXPECT_EQ("(none)", fixture->listed());
    // With no value, a new folder, a new file and a paste say so and end as failed.
    browser().newFolderWithProgress("New");
    ASSERT_TRUE(fixture->settle());
    EXPECT_EQ("Need authorization", fixture->quickMessage());
    EXPECT_EQ("(none)", read("/New"));
    EXPECT_FALSE(fixture->overlayShowing());
}

// A sign-in may return while the browser is covered by another screen: it lists once the token is
// stored, whenever that is.
TEST_P(YandexDiskVCServerTest, ASignInReturningOffScreenStillLists)
{
    put("/a.txt", "a");
    (void)Keychain::shared()->remove(YandexSignIn::keychainItem);
    fixture->open();
    ASSERT_EQ(1u, fixture->browserLaunches.size());
    // Another screen covers the browser while the token arrives.
    fixture->environment->master->pushViewController(std::make_shared<HomeStandIn>(), false);
    fixture->environment->driver.advance(1);
    ASSERT_TRUE(Keychain::shared()->replace(YandexSignIn::keychainItem, basicAuthorization));
    NotificationCenter::defaultCenter().post(YANDEX_TOKEN_NOTIFICATION);
    ASSERT_TRUE(fixture->settle());
    fixture->environment->master->popViewController(false);
    fixture->environment->driver.advance(1);
    ASSERT_TRUE(fixture->settle());
    // The listing is there once the browser shows again.
    EXPECT_EQ("a.txt", fixture->listed());
    EXPECT_FALSE(fixture->overlayShowing());
}

TEST_P(YandexDiskVCServerTest, WithoutAClientIdentifierTheSignInIsRefused)
{
    (void)Keychain::shared()->remove(YandexSignIn::keychainItem);
    ScopedSetting noClient("YANDEX_CLIENT_ID", "");
    LogCapture log;
    fixture->open();
    // No address is launched without a client identifier, and the log names the missing setting.
    EXPECT_TRUE(fixture->browserLaunches.empty());
    EXPECT_EQ("Need authorization", fixture->quickMessage());
    bool logged = false;
    for (const auto& line : log.lines()) logged = logged || line.find("YANDEX_CLIENT_ID") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_P(YandexDiskVCServerTest, LeavesWithoutAConnection)
{
    const std::string message = std::string("Morvelt could not connect to ") + YandexFixture::webDomain;
    auto& master = fixture->environment; // set by open()

    // At load: the message, nothing requested, and the screen gone once the push's second has passed.
    fixture->reachability->setStatus(0);
    fixture->open();
    EXPECT_EQ(message, fixture->quickMessage());
    EXPECT_EQ("(none)", fixture->listed());
    EXPECT_FALSE(fixture->browser->navBar()->isUserInteractionEnabled());
    EXPECT_FALSE(fixture->browser->toolBar()->isUserInteractionEnabled());
    EXPECT_EQ(1u, master->master->viewControllers().size());

    // While shown: losing the network shows the message and pops 1.0 s later; getting it back changes
    // nothing.
    fixture->reachability->setStatus(1);
    // Opened again with the network up, the empty folder lists as "".
    fixture->open();
    EXPECT_EQ("", fixture->listed());
    fixture->reachability->setStatus(0);
    // The message shows as soon as the network goes.
    ASSERT_TRUE(fixture->context.runUntil([&] { return fixture->quickMessage() == message; }));
    fixture->reachability->setStatus(1);
    ASSERT_TRUE(fixture->context.runUntil([&] { return fixture->reachability->status() == 1; }));
    // At 0.9 s the browser is still on top although the network is back; by 1.1 s it has been
    // popped.
    master->driver.advance(0.9);
    EXPECT_EQ(fixture->browser, master->master->topViewController());
    master->driver.advance(0.2);
    EXPECT_EQ(1u, master->master->viewControllers().size());
}

TEST_P(YandexDiskVCServerTest, OutlivesItsScreenWhileTheClipboardNamesIt)
{
    put("/a.txt", "remote");
    fixture->open();
    selectRows(browser(), {"a.txt"});
    browser().copySelectedFilesToClipboard();
    // The fixture and the store drop the browser, but the clipboard's source delegate still holds
    // it.
    std::weak_ptr<YandexDiskVC> weak = fixture->browser;
    auto client = browser().wdClient();
    fixture->environment->master->popViewController(false);
    fixture->environment->driver.advance(1);
    fixture->environment->store.reset();
    fixture->browser.reset();
    ASSERT_FALSE(weak.expired()) << "the clipboard keeps its source";

    auto& clipboard = ClipboardManager::sharedManager();
    auto destination = std::make_shared<RecordingDestination>();
    clipboard.setDestDelegate(destination);
    const std::string target = fixture->context.scratch() + "/a.txt";
    // The paste goes through the clipboard alone, with no screen shown.
    clipboard.sourceDelegate()->needPasteToFolderFile(*clipboard.files().begin(), target, false);
    // runUntil waits for the answer, since no fixture browser is left to settle.
    ASSERT_TRUE(fixture->context.runUntil([&] { return !destination->answers.empty(); }));
    EXPECT_EQ("folder YES", destination->answers[0]);
    EXPECT_EQ("remote", readLocal(target));

    // Clearing the clipboard releases the browser's last owner.
    clipboard.resetForTesting();
    EXPECT_TRUE(weak.expired());
}

TEST_P(YandexDiskVCServerTest, AnswersOfAGoneScreenReachNobody)
{
    put("/a.txt", "remote");
    fixture->open();
    const auto copy = *browser().localCopies().pathFor(*FileObject::fileWithPath("/a.txt"));
    browser().preview(listedFile("a.txt"));
    ASSERT_EQ(1u, browser().downloadsInFlight());
    std::weak_ptr<YandexDiskVC> weak = fixture->browser;
    fixture->environment->master->popViewController(false);
    fixture->environment->driver.advance(1);
    fixture->environment->store.reset();
    fixture->browser.reset();
    // No owner is left while the download is still running.
    EXPECT_TRUE(weak.expired());
    // The download still lands in the cache; its answer finds nobody to tell.
    ASSERT_TRUE(fixture->context.runUntil([&] { return FileManager::fileExists(copy); }));
    EXPECT_EQ("remote", readLocal(copy));
}

// Screenshots for a person to look at: a listing on the iPad and the iPhone, and the connection message.
TEST_P(YandexDiskVCServerTest, Snapshots)
{
    useRendererForSnapshots();
    // Each server's run writes pictures of its own: the two runs may go at once.
    const std::string server = GetParam() == ServerKind::Lighttpd ? "-lighttpd" : "";
    for (auto options : {Driver::pad(), Driver::phone()}) {
        // Each idiom starts from an emptied server and a new fixture.
        SetUp();
        mkdir("/Documents");
        mkdir("/Photos");
        put("/report.pdf", std::string(120000, 'p'));
        put("/notes.txt", "notes");
        put("/holiday.jpg", std::string(2400000, 'j'));
        put("/archive.zip", std::string(5000, 'z'));
        fixture->open(options);
        ASSERT_EQ("Documents/ Photos/ archive.zip holiday.jpg notes.txt report.pdf", fixture->listed());
        fixture->environment->driver.advance(1); // the overlay's fade
        const std::string idiom = options.idiom == UserInterfaceIdiom::Pad ? "ipad" : "iphone";
        auto& driver = fixture->environment->driver;
        auto picture = snapshotPicture(driver, "yandex-listing-" + idiom + server + ".png");
        ASSERT_TRUE(picture);
        // The table must fill more than 7% of the picture for the listing to count as shown.
        EXPECT_GT(shownShare(driver, *browser().tableView(), *picture), 0.07) << "the listing shows";
    }
    // Losing the network brings up the connection message, which is pictured half a second later.
    fixture->reachability->setStatus(0);
    ASSERT_TRUE(fixture->context.runUntil([&] { return !fixture->quickMessage().empty(); }));
    fixture->environment->driver.advance(0.5);
    auto& driver = fixture->environment->driver;
    auto picture = snapshotPicture(driver, "yandex-no-connection-iphone" + server + ".png");
    ASSERT_TRUE(picture);
    EXPECT_GT(shownShare(driver, *fixture->environment->quickMessage, *picture), 0.5) << "the message shows";
}

} // namespace
