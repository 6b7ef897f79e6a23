/*
 * Tests the Dropbox file browser against a fake Dropbox server, driving it through listing,
 * sign-in, pasting, downloading and failures. Each test gets a DropboxVCTest fixture, whose
 * constructor installs an in-memory keychain, the fake's settings, a manual reachability source, a
 * recording system-browser launcher and a fresh shared session, and whose destructor removes them
 * again. signIn() runs the OAuth round trip by fetching the recorded sign-in URL from the fake and
 * handing the returned Location to the session. open() builds a RecordingDropboxVC, which logs its
 * hand-overs instead of performing them, inside a browser environment, and settle() runs the loop
 * until no progress action or request is left. holdBatch() and completion() read the shared batch
 * flags to tell which completion an operation ended in.
 */
#include "browser/tests/BrowserTestSupport.h"
#include "cloud/common/tests/CloudBrowserTestSupport.h"
#include "cloud/dropbox/DropboxSession.h"
#include "cloud/dropbox/DropboxVC.h"

#include "core/ClipboardManager.h"
#include "core/ClipboardSourceDelegate.h"
#include "core/FileObject.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/OAuth2.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Label.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/screens/ScreenTestSupport.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <filesystem>

namespace morvelt {
namespace {

using namespace morvelt::testing;

// The Dropbox browser with its hand-overs to the base operations recorded instead of done.
class RecordingDropboxVC : public DropboxVC {
public:
    // One line per hand-over, in call order: "open <content>", "save <path>", "preview <path>" or
    // "mail <contents>"; tests compare the whole vector or only its last entry.
    std::vector<std::string> handedOver;

protected:
    // Records the copy's content rather than its path, so a test can tell which remote file the
    // copy came from: /one/x.txt and /two/x.txt share a name but give "open first" and "open
    // second".
    void openLocalCopy(const std::shared_ptr<FileObject>& copy, const Rect&) override
    {
        // The copy must have a path and a readable file when it is handed over, since both
        // optionals are dereferenced.
        handedOver.push_back("open " + *FileManager::readFile(*copy->path()));
    }
    void saveLocalCopy(const std::shared_ptr<FileObject>& copy) override
    {
        // Save and preview record the copy's path itself, not its content.
        handedOver.push_back("save " + *copy->path());
    }
    void previewLocalCopy(const std::shared_ptr<FileObject>& copy) override
    {
        handedOver.push_back("preview " + *copy->path());
    }
    // Sorting the contents before joining keeps the line independent of the set's order and of
    // which download ended first; copies holding a, c and b give "mail a b c".
    void mailLocalCopies(const FileSet& copies) override
    {
        std::vector<std::string> contents;
        for (const auto& copy : copies) contents.push_back(*FileManager::readFile(*copy->path()));
        std::sort(contents.begin(), contents.end());
        std::string line = "mail";
        for (const auto& content : contents) line += " " + content;
        handedOver.push_back(line);
    }
};

// Another store as the clipboard's source (the photo library, Box...): it answers a request for a
// cache copy with a file holding `content`, or with no path when `content` is empty.
class OtherStoreSource : public ClipboardSourceDelegate {
public:
    // folder_ is where cached copies are written and content_ is what each copy holds; an empty
    // content_ means the store has no copy to give.
    OtherStoreSource(std::string folder, std::string content) : folder_(std::move(folder)), content_(std::move(content))
    {
    }
    // The source's side of a paste: the destination asks for a cache copy of `file`, and the
    // answer goes back through fileDidPasteToCache, either with a path or with none.
    void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) override
    {
        // The answer goes to whichever destination the clipboard holds at this moment; with no
        // destination set, the request gets no answer at all.
        auto destination = ClipboardManager::sharedManager().destDelegate();
        if (!destination) return;
        // A folder, or a store with no content, is answered with no path; the "other store's
        // folder" and "other store without a copy" cases then expect "Failed to copy some files"
        // and nothing on the server.
        if (content_.empty() || file->isFolder()) return destination->fileDidPasteToCache(file, std::nullopt);
        // The cached file takes the display name behind a prefix, so /album/a.txt becomes
        // <folder>/cached-a.txt; the pasted item on the server is still named a.txt, as the checks
        // read "/a.txt=photo".
        const std::string path = folder_ + "/cached-" + file->displayName();
        (void)FileManager::writeAtomically(path, content_);
        // The path is handed on after the write, and the browser uploads from it.
        destination->fileDidPasteToCache(file, path);
    }

private:
    std::string folder_;
    std::string content_;
};

// Its constructor installs every global test double and its destructor removes them, so no test
// sees a keychain, launcher, reachability source or session left by another.
class DropboxVCTest : public ::testing::Test {
protected:
    DropboxVCTest()
    {
        // A fresh in-memory keychain for each test, so tokens stored by one test's sign-in cannot
        // link the next test's session.
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        OAuth2::resetStatesForTesting();
        // The fake's settings go in before the shared session is created at the end of the
        // constructor.
        server.installSettings();
        ::setenv("MORVELT_SETTING_DROPBOX_WEB_DOMAIN", "dropbox.test", 1);
        // Reachability comes from the fixture's manual source rather than the system.
        Reachability::setSourceForTesting(reachability);
        // Each launch is recorded and not performed: the URL is kept so signIn or a test can fetch
        // it from the fake, and browserOpens decides whether the launch reports success.
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            browserLaunches.push_back(argv.back());
            return browserOpens;
        });
        // The browser and the tests both reach this session through DropboxSession::shared().
        DropboxSession::setShared(DropboxSession::create("testkey", "", true));
    }
    // The environment goes first, so the browser's screens are released while the launcher,
    // reachability source, session and keychain are still installed.
    ~DropboxVCTest() override
    {
        environment.reset();
        SystemBrowser::setLauncherForTesting(nullptr);
        Reachability::setSourceForTesting(nullptr);
        DropboxSession::setShared(nullptr);
        Keychain::setShared(nullptr);
    }

    // Signs in without a real browser. link() launches the sign-in URL, which the launcher
    // records; fetching it from the fake gives a redirect whose Location is the application's
    // return URL; handing that to the session finishes the link.
    void signIn()
    {
        auto session = DropboxSession::shared();
        ASSERT_TRUE(session->link());
        std::optional<CloudAnswer> answer;
        // The recorded sign-in URL is fetched the way a browser would fetch it, and the fake
        // answers with the redirect.
        auto call =
            CloudCall::start(URLRequest(browserLaunches.back()), {}, {}, [&](const CloudAnswer& a) { answer = a; });
        ASSERT_TRUE(context.runUntil([&] { return answer.has_value(); }));
        // handleOpenURL only accepts the return; the session becomes linked later on the run loop,
        // which is why the next line waits.
        ASSERT_TRUE(session->handleOpenURL(*URL::parse(*answer->response.value("Location"))));
        ASSERT_TRUE(context.runUntil([&] { return session->isLinked(); }));
        // Cleared so that tests count only the launches they cause themselves;
        // ARefusedSignInLinksOnceThenStops expects exactly one.
        browserLaunches.clear();
    }
    // Pad layout by default. Each call makes a new browser rooted at "/" and shown as "Dropbox",
    // replaces the environment, and settles, so the first listing or the sign-in launch is over
    // before the test looks.
    void open(DriverOptions options = Driver::pad())
    {
        browser = std::make_shared<RecordingDropboxVC>();
        auto root = FileObject::folderWithPath("/");
        root->setDisplayName("Dropbox");
        browser->setRootFolder(root);
        browser->setIsMaster(true);
        environment = std::make_unique<BasicBrowserEnvironment<RecordingDropboxVC>>(options, browser);
        settle();
    }
    // Returns whatever runUntil returns, which most callers assert, so a browser that never goes
    // idle fails the test rather than hanging it.
    bool settle()
    {
        // Both counts must reach zero, so a settled browser has neither a progress action nor a
        // request left to finish.
        return context.runUntil(
            [this] { return browser->progressActionCounter() == 0 && browser->requestsInFlight() == 0; });
    }
    // The current listing on one line in the browser's own order, with folders marked by a
    // trailing "/", for example "Docs/ a.txt b.txt c.txt d.txt"; "(none)" when there is no list at
    // all.
    std::string listed() const
    {
        std::vector<std::string> names;
        if (!browser->currentFileList()) return "(none)";
        for (const auto& file : *browser->currentFileList())
            names.push_back(file->displayName() + (file->isFolder() ? "/" : ""));
        std::string out;
        // Names are joined with single spaces and no leading space.
        for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
        return out;
    }
    // Finds a listed file by its display name; when it is missing, the test fails but still gets a
    // file object for "/name" so it can carry on.
    std::shared_ptr<FileObject> listedFile(const std::string& name) const
    {
        for (const auto& file : *browser->currentFileList())
            if (file->displayName() == name) return file;
        ADD_FAILURE() << name << " is not listed";
        return FileObject::fileWithPath("/" + name);
    }
    // Reads the fake store at a remote path and gives "(none)", "(folder)" or the file's content,
    // the same forms that the "path=content" checks use.
    std::string read(const std::string& remote) const
    {
        if (!server.exists(remote)) return "(none)";
        if (FileManager::isFolder(server.localPath(remote))) return "(folder)";
        return server.fileAt(remote);
    }
    // The text of the quick message; the paste cases expect "" when nothing was shown.
    std::string quickMessage() const { return environment->quickMessage->label()->text(); }
    // Whether the loading overlay is up; tests expect it gone once every piece of work has ended.
    bool overlayShowing() const { return environment->hud->isShowing(); }
    // Every item in the store, for checks that nothing was left aside.
    std::string storeNames(const std::string& folder = "/") const
    {
        std::vector<std::string> names;
        // The root is asked for as "" and any other folder by its own path.
        auto contents = FileManager::contentsOfDirectory(server.localPath(folder == "/" ? "" : folder));
        if (!contents) return "(unreadable)";
        for (const auto& name : *contents)
            if (name[0] != '.') names.push_back(name);
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
        return out;
    }

    // The clipboard holding one local file "a.txt" with `content`.
    void clipLocalFile(const std::string& content)
    {
        // The file is named a.txt so that a paste lands on "/a.txt" at the Dropbox root, the path
        // the checks read.
        const std::string path = context.scratch() + "/a.txt";
        (void)FileManager::writeAtomically(path, content);
        ClipboardManager::sharedManager().copyFiles(FileSet{FileObject::fileWithPath(path)},
                                                    FileSourceKind::LocalFolders,
                                                    FileObject::folderWithPath(context.scratch()));
    }
    // The clipboard holding one Dropbox item of the folder "/src", copied or cut from this browser.
    void clipDropbox(const std::string& path, bool folder, bool cut)
    {
        auto& clipboard = ClipboardManager::sharedManager();
        FileSet files{folder ? FileObject::folderWithPath(path) : FileObject::fileWithPath(path)};
        auto parent = FileObject::folderWithPath("/src");
        // cutFiles or copyFiles decides whether a paste here moves the source or leaves it where
        // it is.
        cut ? clipboard.cutFiles(files, FileSourceKind::Dropbox, parent)
            : clipboard.copyFiles(files, FileSourceKind::Dropbox, parent);
        // The browser itself becomes the source delegate, so a paste into the same browser asks it
        // for the items.
        clipboard.setSourceDelegate(browser);
    }
    // Removes the fake's folder on disk and creates it again, so each row or case starts from an
    // empty store.
    void emptyStore()
    {
        std::filesystem::remove_all(server.storeFolder());
        std::filesystem::create_directories(server.storeFolder());
    }
    // Every "path=content" of `checks` holds on the server.
    void expectStore(const std::vector<std::string>& checks, const std::string& what) const
    {
        // Each check is split at its first '='; "/src/a.txt=(none)" expects the path gone, and
        // "/a.txt=src" expects that content.
        for (const auto& check : checks) {
            const auto eq = check.find('=');
            EXPECT_EQ(check.substr(eq + 1), read(check.substr(0, eq))) << what << ": " << check;
        }
        // An overwrite first moves the old item aside; after any row, failed or not, no name
        // holding "aside" may remain at the root of the store.
        EXPECT_EQ(storeNames().find("aside"), std::string::npos) << what << ": " << storeNames();
    }

    // The completion an item ended in. While an item runs, one more count of the batch is held open,
    // so the batch flags still show which completion came (and the count that it came once).
    enum class Completion { DoneYes, DoneNo, PasteYes, PasteNo, Several };
    // Example: after settle the counter is 0, so held_ becomes 1; an operation raises it to 2, and
    // its completion brings it back to 1.
    void holdBatch()
    {
        // The flags are shared by all of FileVC, so they are cleared here before the run and again
        // after they are read.
        FileVC::batchFlags() = {};
        // Adding one rather than setting a value keeps any count already held.
        browser->setProgressActionCounter(browser->progressActionCounter() + 1);
        held_ = browser->progressActionCounter();
    }
    // Waits until the counter falls back to held_ or below with no request in flight, reads and
    // clears the flags, then sets the counter to 0, releasing the count held open.
    Completion completion()
    {
        EXPECT_TRUE(context.runUntil(
            [this] { return browser->progressActionCounter() <= held_ && browser->requestsInFlight() == 0; }));
        const auto flags = FileVC::batchFlags();
        // Ending exactly at held_ means one count was released; ending below it, say at 0 with
        // held_ 1, means the operation completed more than once.
        const bool once = browser->progressActionCounter() == held_;
        FileVC::batchFlags() = {};
        browser->setProgressActionCounter(0);
        // Two kinds of flag at once, or a wrong count, give Several, so a row that expects one
        // completion also proves no other completion came.
        const int kinds = int(flags.doneSuccess) + int(flags.pasteSuccess) + int(flags.pasteFailure);
        if (!once || kinds > 1) return Completion::Several;
        if (flags.pasteSuccess) return Completion::PasteYes;
        if (flags.pasteFailure) return Completion::PasteNo;
        // With no flag set at all the result is DoneNo, which is how a failed plain operation
        // shows.
        return flags.doneSuccess ? Completion::DoneYes : Completion::DoneNo;
    }

    NetworkTestContext context;
    // Built with no key here; its store, call log and one-shot failures are what the tests set up
    // and read.
    FakeDropbox server;
    // The counter value recorded by holdBatch; completion waits for the counter to come back to
    // it.
    int32_t held_ = 0;
    std::shared_ptr<ManualReachabilitySource> reachability = std::make_shared<ManualReachabilitySource>(1);
    // The URLs of all launches, in order; signIn fetches the last one.
    std::vector<std::string> browserLaunches;
    bool browserOpens = true; // what the system browser answers
    // Held by the fixture as well as by the environment;
    // ACopiedFromBrowserStillPastesAfterItsScreenWent resets it to drop the fixture's share.
    std::shared_ptr<RecordingDropboxVC> browser;
    // Reset before open() in the loops so that the screens and alerts of one round are gone before
    // the next round starts.
    std::unique_ptr<BasicBrowserEnvironment<RecordingDropboxVC>> environment;
};

// Five items with a page size of 2 come back in pages of 2, 2 and 1: one list_folder call followed
// by two continue calls.
TEST_F(DropboxVCTest, ListsInPagesWithTheFreeSpace)
{
    signIn();
    for (const char* name : {"/a.txt", "/b.txt", "/c.txt", "/d.txt"}) server.putFile(name, "x");
    server.makeFolder("/Docs");
    server.setPageSize(2);
    server.setSpace(2147483648ull, 1073741824ull);
    open();
    EXPECT_EQ("Docs/ a.txt b.txt c.txt d.txt", listed());
    // Free space is the allocation less the used space: 2147483648 − 1073741824 = 1073741824.
    EXPECT_EQ(browser->freeSpace(), 1073741824);
    EXPECT_EQ(server.callCount("/2/files/list_folder/continue"), 2u);
    EXPECT_FALSE(overlayShowing());
    // Already signed in, so loading launches no sign-in.
    EXPECT_TRUE(browserLaunches.empty());
}

TEST_F(DropboxVCTest, TheFreeSpaceIsNeverNegativeAndNoneWithoutAnAllocation)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    const std::string other = R"({"used": 250, "allocation": {".tag": "other"}})";
    struct Case {
        const char* what;
        uint64_t allocated, used;
        std::optional<std::string> answer; // the fake's own when none
        std::optional<int64_t> free;
        std::string label;
    };
    // 900 − 250 = 650. Using 1000 out of 900 gives 0 rather than a negative number or a
    // wrapped-around one. The uint64 maximum with nothing used does not fit in int64 and is capped
    // at 9223372036854775807, which divided by 1073741824 shows as 8589934592.00 GB. An allocation
    // tag of "other" gives no free space and an empty label.
    const Case cases[] = {
        {"some used", 900, 250, std::nullopt, 650, "Free: 650 bytes"},
        {"over quota", 900, 1000, std::nullopt, 0, "Free: 0 bytes"},
        {"the largest allocation", std::numeric_limits<uint64_t>::max(), 0, std::nullopt, most,
         "Free: 8589934592.00 GB"},
        {"no allocation reported", 0, 0, other, std::nullopt, ""},
    };
    signIn();
    server.putFile("/a.txt", "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setSpace(c.allocated, c.used);
        // A 200 answer through failNext replaces the fake's own reply once, with the given body.
        if (c.answer) server.failNext("/2/users/get_space_usage", 1, CloudFault::answer(200, *c.answer));
        // open() builds a new browser for each case, so the space is read again every time.
        open();
        EXPECT_EQ("a.txt", listed());
        EXPECT_EQ(browser->freeSpace(), c.free);
        EXPECT_EQ(browser->freeSpaceLabel()->text(), c.label);
    }
}

TEST_F(DropboxVCTest, AFailingAccountAnswerIsNoConnection)
{
    signIn();
    // The space query comes before any listing: when it fails, list_folder is never called, and
    // the message names the web domain that the constructor set through the environment.
    server.failNext("/2/users/get_space_usage", 1, CloudFault::answer(500, FakeDropbox::errorBody("internal")));
    open();
    EXPECT_EQ("Morvelt could not connect to dropbox.test", quickMessage());
    EXPECT_EQ(server.callCount("/2/files/list_folder"), 0u);
}

// A listing whose members have other types than the service's is a failed listing, not the end of the
// application.
TEST_F(DropboxVCTest, AListingOfTheWrongShapeIsNoConnection)
{
    // Each body is valid JSON with one member of the wrong type: a numeric name, a string size,
    // and a string has_more.
    const std::string answers[] = {
        R"({"entries": [{".tag": "file", "name": 5, "path_display": "/a.txt", "size": 1}], "has_more": false})",
        R"({"entries": [{".tag": "file", "name": "a.txt", "path_display": "/a.txt", "size": "big"}]})",
        R"({"entries": [], "has_more": "yes"})",
    };
    signIn();
    server.putFile("/a.txt", "x");
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer);
        server.failNext("/2/files/list_folder", 1, CloudFault::answer(200, answer));
        open();
        EXPECT_EQ("Morvelt could not connect to dropbox.test", quickMessage());
        EXPECT_FALSE(overlayShowing());
    }
}

// On a phone, a failed first load makes the screen leave after a short delay; a pull to refresh in
// between must neither start a listing nor leave "Loading" behind.
TEST_F(DropboxVCTest, APullWhileLeavingSendsNothingAndLeavesNoOverlay)
{
    signIn();
    server.failNext("/2/users/get_space_usage", 1, CloudFault::answer(500, FakeDropbox::errorBody("internal")));
    open(Driver::phone());
    EXPECT_EQ("Morvelt could not connect to dropbox.test", quickMessage());
    browser->reloadFiles(); // a pull to refresh in the second before the screen leaves
    ASSERT_TRUE(settle());
    // The single call is the failed first one.
    EXPECT_EQ(server.callCount("/2/users/get_space_usage"), 1u) << "no listing started while leaving";
    EXPECT_FALSE(overlayShowing());
    // 1.5 seconds of driver time lets the screen finish leaving.
    environment->driver.advance(1.5);
    EXPECT_EQ(environment->master->viewControllers().size(), 1u) << "the screen left";
    EXPECT_FALSE(overlayShowing()) << "\"Loading\" outlived the screen";
}

// When the browser is not linked, opening it launches the sign-in once and lists nothing; after
// the return, the listing appears without the test reloading.
TEST_F(DropboxVCTest, NotLinkedSignsInAndTheReturnReloads)
{
    open();
    ASSERT_EQ(browserLaunches.size(), 1u);
    EXPECT_EQ("(none)", listed());
    // The file is put after open(), so it can only appear in a listing made after the link.
    server.putFile("/a.txt", "a");
    std::optional<CloudAnswer> answer;
    auto call = CloudCall::start(URLRequest(browserLaunches.back()), {}, {}, [&](const CloudAnswer& a) { answer = a; });
    ASSERT_TRUE(context.runUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(DropboxSession::shared()->handleOpenURL(*URL::parse(*answer->response.value("Location"))));
    ASSERT_TRUE(context.runUntil([&] { return listed() == "a.txt"; }));
}

// The sign-in's exchange may end while the browser is still being pushed or is covered by another
// screen: it lists once linked, whenever the link arrives.
TEST_F(DropboxVCTest, ASignInEndingOffScreenStillLists)
{
    open();
    ASSERT_EQ(browserLaunches.size(), 1u);
    server.putFile("/a.txt", "a");
    // Another screen covers the browser while the sign-in is still under way.
    environment->master->pushViewController(std::make_shared<HomeStandIn>(), false);
    environment->driver.advance(1);
    std::optional<CloudAnswer> answer;
    auto call = CloudCall::start(URLRequest(browserLaunches.back()), {}, {}, [&](const CloudAnswer& a) { answer = a; });
    ASSERT_TRUE(context.runUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(DropboxSession::shared()->handleOpenURL(*URL::parse(*answer->response.value("Location"))));
    ASSERT_TRUE(context.runUntil([&] { return DropboxSession::shared()->isLinked(); }));
    ASSERT_TRUE(settle());
    // Back on the browser, it must already hold the listing and no overlay.
    environment->master->popViewController(false);
    environment->driver.advance(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ("a.txt", listed());
    EXPECT_FALSE(overlayShowing());
}

// With the access token expired and the refresh tokens revoked, the session unlinks and the
// browser launches one sign-in rather than reporting no connection; a reload while unlinked
// launches nothing more.
TEST_F(DropboxVCTest, ARefusedSignInLinksOnceThenStops)
{
    signIn();
    server.expireAccessToken();
    server.revokeRefreshTokens();
    open();
    EXPECT_EQ(browserLaunches.size(), 1u); // a new sign-in, not "could not connect"
    EXPECT_FALSE(DropboxSession::shared()->isLinked());
    EXPECT_NE("Morvelt could not connect to dropbox.test", quickMessage());
    browser->reloadFiles();
    ASSERT_TRUE(settle());
    EXPECT_EQ(browserLaunches.size(), 1u); // no loop
}

// A sign-in page the system browser does not open leaves nothing to finish: the list stays empty, and
// the user is told why, with a way to try again, rather than left with a blank list; the screen does not
// leave for want of a connection.
TEST_F(DropboxVCTest, ASignInPageThatDoesNotOpenSaysWhyTheListIsEmpty)
{
    // The empty list is reached two ways: unlinked when the screen loads, or linked with tokens
    // that are then refused while listing.
    for (bool linkedBefore : {false, true}) {
        SCOPED_TRACE(linkedBefore ? "the sign-in refused while listing" : "not linked at load");
        environment.reset(); // the alert goes to the key window: the last one's goes first
        // Unlinked at the start of each round, so the first round starts with no link at all.
        DropboxSession::shared()->unlink();
        // signIn's own launch must succeed; only the launch made by open() is refused.
        browserOpens = true;
        browserLaunches.clear();
        if (linkedBefore) {
            signIn();
            server.expireAccessToken();
            server.revokeRefreshTokens();
        }
        browserOpens = false;
        open();
        EXPECT_EQ(browserLaunches.size(), 1u);
        EXPECT_EQ("(none)", listed());
        auto told = environment->driver.findByText("Morvelt could not start a web browser to sign in to Dropbox.");
        EXPECT_TRUE(told && environment->driver.isOnScreen(*told));
        EXPECT_TRUE(environment->driver.findByText("Try Again"));
        EXPECT_FALSE(overlayShowing());
        // Time enough for the screen to leave if it were going to; it must not.
        environment->driver.advance(1.5);
        EXPECT_EQ(environment->master->topViewController(), browser) << "the browser stays until the user leaves";
    }
}

// For each row: empty the store, set it up, reload, settle, hold the batch, run the operation,
// then read which completion came and check the store. Deletes, new folders, renames and new files
// end in Done*, and pastes end in Paste*.
TEST_F(DropboxVCTest, EveryAnswerEndsInItsCompletion)
{
    signIn();
    open();
    using C = Completion;
    const CloudFault internal = CloudFault::answer(500, FakeDropbox::errorBody("internal"));
    // Puts /src/a.txt, and an old /a.txt for an overwrite, then clips the source; `failing` names
    // an endpoint that answers 500 once.
    auto pasteFromDropbox = [&](bool cut, std::optional<std::string> failing = {}, bool over = false) {
        return [=, this] {
            server.putFile("/src/a.txt", "src");
            if (over) server.putFile("/a.txt", "old");
            clipDropbox("/src/a.txt", false, cut);
            if (failing) server.failNext(*failing, 1, internal);
        };
    };
    auto pasteFromLocal = [&](bool failing) {
        return [=, this] {
            clipLocalFile("local");
            if (failing) server.failNext("/2/files/upload", 1, internal);
        };
    };
    // Gives the overwrite choice to the paste directly, with no question asked.
    auto paste = [&](bool over) { return [=, this] { browser->pasteFromClipBoardWithProgress(over); }; };
    auto remove = [&] {
        selectRows(*browser, {"a.txt"});
        browser->deleteSelectedFilesWithProgress();
    };
    auto putA = [&] { server.putFile("/a.txt", "a"); };
    auto putNote = [&] {
        server.putFile("/note.txt", "hello");
        server.putFile("/a.txt", "a");
    };
    // "create folder failed" meets an existing /box; "a folder name that is a path" refuses "x/y"
    // and leaves /x absent; "move for a rename failed" renames note.txt onto the taken a.txt and
    // keeps both files.
    const struct {
        std::string what;
        std::function<void()> setUp;
        std::function<void()> run;
        Completion completion;
        std::vector<std::string> checks; // path=content on the server afterwards
    } rows[] = {
        {"deleted", putA, remove, C::DoneYes, {"/a.txt=(none)"}},
        {"delete failed",
         [&] { putA(), server.failNext("/2/files/delete_v2", 1, internal); },
         remove,
         C::DoneNo,
         {"/a.txt=a"}},
        // An overwrite moves the old item aside rather than deleting it, so it can come back if the paste
        // fails: the paste goes on.
        {"moved aside for an overwrite",
         pasteFromDropbox(false, {}, true),
         paste(true),
         C::PasteYes,
         {"/a.txt=src", "/src/a.txt=src"}},
        {"moving aside failed",
         pasteFromDropbox(false, "/2/files/move_v2", true),
         paste(true),
         C::PasteNo,
         {"/a.txt=old", "/src/a.txt=src"}},
        {"folder created", [] {}, [&] { browser->newFolderWithProgress("New"); }, C::DoneYes, {"/New=(folder)"}},
        {"create folder failed",
         [&] { server.makeFolder("/box/inner"); },
         [&] { browser->newFolderWithProgress("box"); },
         C::DoneNo,
         {"/box/inner=(folder)"}},
        {"a folder name that is a path",
         [] {},
         [&] { browser->newFolderWithProgress("x/y"); },
         C::DoneNo,
         {"/x=(none)"}},
        {"copied", pasteFromDropbox(false), paste(false), C::PasteYes, {"/a.txt=src", "/src/a.txt=src"}},
        {"copy failed",
         pasteFromDropbox(false, "/2/files/copy_v2"),
         paste(false),
         C::PasteNo,
         {"/a.txt=(none)", "/src/a.txt=src"}},
        {"moved for a rename",
         putNote,
         [&] { browser->renameFileWithProgress(listedFile("note.txt"), "new.txt"); },
         C::DoneYes,
         {"/new.txt=hello", "/note.txt=(none)"}},
        {"moved for a paste", pasteFromDropbox(true), paste(false), C::PasteYes, {"/a.txt=src", "/src/a.txt=(none)"}},
        {"move for a rename failed",
         putNote,
         [&] { browser->renameFileWithProgress(listedFile("note.txt"), "a.txt"); },
         C::DoneNo,
         {"/a.txt=a", "/note.txt=hello"}},
        {"move for a paste failed",
         pasteFromDropbox(true, "/2/files/move_v2"),
         paste(false),
         C::PasteNo,
         {"/a.txt=(none)", "/src/a.txt=src"}},
        {"uploaded a new file",
         [] {},
         [&] { browser->newFileWithProgress("note.txt", "hello"); },
         C::DoneYes,
         {"/note.txt=hello"}},
        {"uploaded a paste", pasteFromLocal(false), paste(false), C::PasteYes, {"/a.txt=local"}},
        {"upload of a new file failed",
         [&] { server.failNext("/2/files/upload", 1, internal); },
         [&] { browser->newFileWithProgress("note.txt", "hello"); },
         C::DoneNo,
         {"/note.txt=(none)"}},
        {"upload of a paste failed", pasteFromLocal(true), paste(false), C::PasteNo, {"/a.txt=(none)"}},
    };
    for (const auto& row : rows) {
        emptyStore();
        row.setUp();
        // The reload lists what setUp put in the store, such as the old /a.txt that an overwrite
        // must move aside first.
        browser->reloadFiles();
        ASSERT_TRUE(settle()) << row.what;
        // Held after settle, so the reload's own counts are not part of the batch.
        holdBatch();
        row.run();
        EXPECT_EQ(completion(), row.completion) << row.what;
        expectStore(row.checks, row.what);
    }
    // New files went up from staging files in tmp/ that are gone again, and touched no local copy.
    auto staged = FileManager::contentsOfDirectory(Container::current()->tmp());
    // A missing tmp folder counts as holding no staging file.
    EXPECT_TRUE(!staged || std::none_of(staged->begin(), staged->end(), [](const std::string& n) {
        return n.starts_with("dropbox-new-");
    }));
    // The clipboard is shared and still holds the last row's items.
    ClipboardManager::sharedManager().resetForTesting();
}

// create_folder_v2 is throttled with 429: twice and the third call succeeds, or three times and
// the operation fails, since there are never more than two retries.
TEST_F(DropboxVCTest, ThrottledOperationsRetryOnTheRunLoopClock)
{
    signIn();
    open();
    const struct {
        int throttled;
        Completion completion;
        std::string folder;
    } rows[] = {{2, Completion::DoneYes, "(folder)"}, {3, Completion::DoneNo, "(none)"}};
    for (const auto& row : rows) {
        emptyStore();
        server.clearLog();
        server.failNext("/2/files/create_folder_v2", row.throttled,
                        CloudFault::answer(429, FakeDropbox::errorBody("too_many_requests")));
        holdBatch();
        browser->newFolderWithProgress("New");
        // The first retry comes after one second of the run loop's clock, the second after two more.
        for (int step = 0; step < 2; ++step) {
            // The delays are 1 second and then 2 seconds.
            const double wait = step == 0 ? 1 : 2;
            // Answered (no connection runs), so its retry is scheduled from now.
            ASSERT_TRUE(context.runUntil([&] {
                // Waits until the step+1-th call has been answered and no connection runs, so the
                // retry timer was started at a known moment.
                return server.callCount("/2/files/create_folder_v2") == size_t(step + 1) &&
                    URLConnection::runningCount() == 0;
            })) << "step "
                << step;
            // Stopping 0.01 seconds short must cause no call; the next 0.01 seconds is due to
            // bring the retry.
            RunLoop::main().advance(wait - 0.01);
            EXPECT_EQ(server.callCount("/2/files/create_folder_v2"), size_t(step + 1)) << "retried before its time";
            RunLoop::main().advance(0.01);
        }
        // Two throttled answers end in DoneYes with the folder made; three end in DoneNo with
        // none.
        EXPECT_EQ(completion(), row.completion) << row.throttled;
        EXPECT_EQ(server.callCount("/2/files/create_folder_v2"), 3u) << "never more than two retries";
        EXPECT_EQ(read("/New"), row.folder) << row.throttled;
    }
}

TEST_F(DropboxVCTest, PastesBySourceAndMode)
{
    // Overwrite and Skip are the button indices clicked in the paste question; NoQuestion means
    // the question must not show.
    enum Answer { NoQuestion = -1, Overwrite = 0, Skip = 2 };
    auto& clipboard = ClipboardManager::sharedManager();
    auto fromLocal = [this](const std::string& content) { clipLocalFile(content); };
    auto fromDropbox = [this](const std::string& path, bool folder, bool cut) { clipDropbox(path, folder, cut); };
    // A record of the photo library (the other stores paste the same way), cut: pastes here still copy.
    auto fromOtherStore = [&](const std::string& content, bool folder) {
        FileSet files{folder ? FileObject::folderWithPath("/album/a.txt") : FileObject::fileWithPath("/album/a.txt")};
        clipboard.cutFiles(files, FileSourceKind::PhotoLibrary, FileObject::folderWithPath("/album"));
        // The cached copies are written into the test's scratch folder.
        clipboard.setSourceDelegate(std::make_shared<OtherStoreSource>(context.scratch(), content));
    };
    // "copy onto a name listed in another case" finds /A.TXT taken for a.txt, so the question
    // shows. "a target that holds the source" copies /a.txt/a.txt over the folder /a.txt that
    // contains it and must fail, leaving the inner file where it was.
    struct Case {
        std::string what;
        std::function<void()> setUp;
        Answer answer;
        std::vector<std::string> checks;
        std::string message;
    } cases[] = {
        {"local file", [&] { fromLocal("local"); }, NoQuestion, {"/a.txt=local"}, ""},
        {"local file over a listed one",
         [&] {
             server.putFile("/a.txt", "old");
             fromLocal("new");
         },
         Overwrite,
         {"/a.txt=new"},
         ""},
        {"skip",
         [&] {
             server.putFile("/a.txt", "old");
             fromLocal("new");
         },
         Skip,
         {"/a.txt=old"},
         ""},
        {"copy",
         [&] {
             server.putFile("/src/a.txt", "src");
             fromDropbox("/src/a.txt", false, false);
         },
         NoQuestion,
         {"/a.txt=src", "/src/a.txt=src"},
         ""},
        {"cut",
         [&] {
             server.putFile("/src/a.txt", "src");
             fromDropbox("/src/a.txt", false, true);
         },
         NoQuestion,
         {"/a.txt=src", "/src/a.txt=(none)"},
         ""},
        {"copy overwriting",
         [&] {
             server.putFile("/a.txt", "old");
             server.putFile("/src/a.txt", "src");
             fromDropbox("/src/a.txt", false, false);
         },
         Overwrite,
         {"/a.txt=src", "/src/a.txt=src"},
         ""},
        {"cut of a folder overwriting",
         [&] {
             server.makeFolder("/a.txt");
             server.putFile("/src/a.txt/in", "in");
             fromDropbox("/src/a.txt", true, true);
         },
         Overwrite,
         {"/a.txt/in=in", "/src/a.txt=(none)"},
         ""},
        {"overwrite whose copy fails keeps the old file",
         [&] {
             server.putFile("/a.txt", "old");
             server.putFile("/src/a.txt", "src");
             fromDropbox("/src/a.txt", false, false);
             server.failNext("/2/files/copy_v2", 1, CloudFault::answer(500, FakeDropbox::errorBody("internal")));
         },
         Overwrite,
         {"/a.txt=old"},
         "Failed to copy some files"},
        {"local folder",
         [&] {
             (void)FileManager::createFolder(context.scratch() + "/a.txt");
             clipboard.copyFiles(FileSet{FileObject::folderWithPath(context.scratch() + "/a.txt")},
                                 FileSourceKind::LocalFolders, FileObject::folderWithPath(context.scratch()));
         },
         NoQuestion,
         {"/a.txt=(none)"},
         "Failed to copy some files"},
        {"copy of a folder",
         [&] {
             server.putFile("/src/a.txt/in", "in");
             fromDropbox("/src/a.txt", true, false);
         },
         NoQuestion,
         {"/a.txt/in=in", "/src/a.txt/in=in"},
         ""},
        {"cut, skipped",
         [&] {
             server.putFile("/a.txt", "old");
             server.putFile("/src/a.txt", "src");
             fromDropbox("/src/a.txt", false, true);
         },
         Skip,
         {"/a.txt=old", "/src/a.txt=src"},
         ""},
        {"cut of a file overwriting",
         [&] {
             server.putFile("/a.txt", "old");
             server.putFile("/src/a.txt", "src");
             fromDropbox("/src/a.txt", false, true);
         },
         Overwrite,
         {"/a.txt=src", "/src/a.txt=(none)"},
         ""},
        {"other store's file", [&] { fromOtherStore("photo", false); }, NoQuestion, {"/a.txt=photo"}, ""},
        {"other store's file over a listed one",
         [&] {
             server.putFile("/a.txt", "old");
             fromOtherStore("photo", false);
         },
         Overwrite,
         {"/a.txt=photo"},
         ""},
        {"other store's file, skipped",
         [&] {
             server.putFile("/a.txt", "old");
             fromOtherStore("photo", false);
         },
         Skip,
         {"/a.txt=old"},
         ""},
        {"other store's folder",
         [&] { fromOtherStore("photo", true); },
         NoQuestion,
         {"/a.txt=(none)"},
         "Failed to copy some files"},
        {"other store without a copy",
         [&] { fromOtherStore("", false); },
         NoQuestion,
         {"/a.txt=(none)"},
         "Failed to copy some files"},
        {"copy onto a name listed in another case",
         [&] {
             server.putFile("/A.TXT", "old");
             server.putFile("/src/a.txt", "src");
             fromDropbox("/src/a.txt", false, false);
         },
         Overwrite,
         {"/a.txt=src", "/src/a.txt=src"},
         ""},
        {"local file onto a name listed in another case, skipped",
         [&] {
             server.putFile("/A.TXT", "old");
             fromLocal("new");
         },
         Skip,
         {"/a.txt=old"},
         ""},
        {"a target that holds the source",
         [&] {
             server.putFile("/a.txt/a.txt", "inner");
             clipboard.copyFiles(FileSet{FileObject::fileWithPath("/a.txt/a.txt")}, FileSourceKind::Dropbox,
                                 FileObject::folderWithPath("/a.txt"));
             clipboard.setSourceDelegate(browser);
         },
         Overwrite,
         {"/a.txt/a.txt=inner"},
         "Failed to copy some files"},
    };
    // Every case rebuilds the environment and signs in again, so no alert or state from the
    // previous case remains.
    for (const auto& c : cases) {
        emptyStore();
        environment.reset();
        signIn();
        open();
        c.setUp();
        server.clearLog();
        browser->reloadFiles();
        ASSERT_TRUE(settle()) << c.what;
        // The question is shown only when a pasted name is already taken in the listing.
        browser->prepareToPasteFromClipBoard();
        auto question = browser->pasteQuestionModalView();
        EXPECT_EQ(c.answer != NoQuestion, question->isShow()) << c.what;
        // The click is what starts the paste, with overwrite or skip.
        if (c.answer != NoQuestion) browser->modalViewClickedBtnAtIndex(*question, c.answer);
        ASSERT_TRUE(settle()) << c.what;
        expectStore(c.checks, c.what);
        EXPECT_EQ(c.message, quickMessage()) << c.what;
        EXPECT_FALSE(overlayShowing()) << c.what;
    }
}

// Two files with the same name in different folders get separate local copies, so the second open
// hands over "second" and not the copy cached for the first.
TEST_F(DropboxVCTest, LocalCopiesPerRemoteFile)
{
    signIn();
    server.putFile("/one/x.txt", "first");
    server.putFile("/two/x.txt", "second");
    open();
    browser->open(FileObject::fileWithPath("/one/x.txt"), {});
    ASSERT_TRUE(settle());
    browser->open(FileObject::fileWithPath("/two/x.txt"), {});
    ASSERT_TRUE(settle());
    EXPECT_EQ(browser->handedOver, (std::vector<std::string>{"open first", "open second"}));

    // A download cut at half leaves no copy, and nothing is reused afterwards.
    server.putFile("/cut.txt", std::string(1000, 'c'));
    // The download is cut off partway through, with a 500 status.
    server.failNext("/2/files/download", 1, CloudFault::cut(500));
    browser->open(FileObject::fileWithPath("/cut.txt"), {});
    ASSERT_TRUE(settle());
    // localCopyPath is where a complete copy would be kept; after the cut nothing is there.
    EXPECT_FALSE(FileManager::fileExists(browser->localCopyPath(*FileObject::fileWithPath("/cut.txt"))));
    EXPECT_FALSE(overlayShowing());
    EXPECT_EQ("Could not open file", quickMessage());
    // Opening again downloads anew and hands over all 1000 bytes.
    browser->open(FileObject::fileWithPath("/cut.txt"), {});
    ASSERT_TRUE(settle());
    EXPECT_EQ(browser->handedOver.back(), "open " + std::string(1000, 'c'));
}

TEST_F(DropboxVCTest, MailOfThreeWithOneCached)
{
    signIn();
    server.putFile("/a.txt", "a");
    server.putFile("/b.txt", "b");
    server.putFile("/c.txt", "c");
    open();
    // Opening a.txt leaves its copy cached, so mailing three files downloads only b and c.
    browser->open(FileObject::fileWithPath("/a.txt"), {});
    ASSERT_TRUE(settle());
    server.clearLog();
    browser->sendMail(FileSet{FileObject::fileWithPath("/a.txt"), FileObject::fileWithPath("/b.txt"),
                              FileObject::fileWithPath("/c.txt")});
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.callCount("/2/files/download"), 2u);
    EXPECT_EQ(browser->handedOver.back(), "mail a b c");
}

// The first download fails with 409 not_found; the mail is dropped entirely, and the other
// download ending later must reach neither the mail nor the clipboard destination.
TEST_F(DropboxVCTest, AFailedMailDownloadsLateTwinReachesNobody)
{
    signIn();
    server.putFile("/a.txt", "a");
    server.putFile("/b.txt", "b");
    open();
    auto destination = std::make_shared<RecordingDestination>();
    ClipboardManager::sharedManager().setDestDelegate(destination);
    server.failNext("/2/files/download", 1, CloudFault::answer(409, FakeDropbox::errorBody("path/not_found")));
    browser->sendMail(FileSet{FileObject::fileWithPath("/a.txt"), FileObject::fileWithPath("/b.txt")});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(browser->handedOver.empty());
    EXPECT_TRUE(destination->answers.empty());
    EXPECT_FALSE(overlayShowing());
    EXPECT_EQ("Could not open file", quickMessage());
}

// An overwrite onto a local file happens only after a complete download: when the download is cut,
// the destination hears "folder NO" and the local file keeps "local".
TEST_F(DropboxVCTest, OverwriteOntoALocalFileWithAFailingDownloadKeepsIt)
{
    signIn();
    server.putFile("/a.txt", std::string(1000, 'n'));
    open();
    auto destination = std::make_shared<RecordingDestination>();
    ClipboardManager::sharedManager().setDestDelegate(destination);
    const std::string target = context.scratch() + "/a.txt";
    ASSERT_TRUE(FileManager::writeAtomically(target, "local"));
    server.failNext("/2/files/download", 1, CloudFault::cut(500));
    browser->needPasteToFolderFile(FileObject::fileWithPath("/a.txt"), target, true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(destination->answers, std::vector<std::string>{"folder NO"});
    EXPECT_EQ(*FileManager::readFile(target), "local");
}

TEST_F(DropboxVCTest, APasteIntoALocalFolderKeepsANameTakenMeanwhile)
{
    signIn();
    server.putFile("/a.txt", "remote");
    open();
    // The shared check gets three actions: start a paste to a target, make something happen while
    // the download is being answered, and settle.
    checkNamesTakenDuringALocalPaste({[&](const std::string& target, bool overWrite) {
                                          browser->needPasteToFolderFile(listedFile("a.txt"), target, overWrite);
                                      },
                                      [&](std::function<void()> happen) {
                                          server.failNext("/2/files/download", 1,
                                                          CloudFault::whileAnswering(std::move(happen)));
                                      },
                                      [&] { return settle(); }},
                                     context.scratch());
}

// A browser that copied to the clipboard still answers a paste after its screen is gone and the
// environment and fixture have dropped it.
TEST_F(DropboxVCTest, ACopiedFromBrowserStillPastesAfterItsScreenWent)
{
    signIn();
    server.putFile("/a.txt", "remote");
    open();
    selectRows(*browser, {"a.txt"});
    browser->copySelectedFilesToClipboard();
    std::weak_ptr<DropboxVC> weak = browser;
    environment->master->popViewController(false);
    environment->driver.advance(1);
    // The environment's store drops its share of the browser as well.
    environment->store.reset();
    browser.reset();
    // The object must still be alive for the paste below to reach it through the clipboard.
    ASSERT_FALSE(weak.expired());
    auto& clipboard = ClipboardManager::sharedManager();
    auto destination = std::make_shared<RecordingDestination>();
    clipboard.setDestDelegate(destination);
    const std::string target = context.scratch() + "/a.txt";
    // Pastes the first clipped file into the local folder without overwriting.
    clipboard.sourceDelegate()->needPasteToFolderFile(*clipboard.files().begin(), target, false);
    ASSERT_TRUE(context.runUntil([&] { return !destination->answers.empty(); }));
    EXPECT_EQ("folder YES", destination->answers[0]);
    EXPECT_EQ("remote", *FileManager::readFile(target));
    clipboard.resetForTesting();
}

// Screenshots for a person to look at.
TEST_F(DropboxVCTest, Snapshots)
{
    // Renders real pixels so the screenshots can be judged.
    useRendererForSnapshots();
    signIn();
    server.makeFolder("/Documents");
    server.makeFolder("/Photos");
    server.putFile("/report.pdf", std::string(120000, 'p'));
    server.putFile("/notes.txt", "notes");
    server.setSpace(2147483648ull, 1073741824ull);
    for (auto options : {Driver::pad(), Driver::phone()}) {
        environment.reset();
        open(options);
        ASSERT_EQ("Documents/ Photos/ notes.txt report.pdf", listed());
        environment->driver.advance(1);
        // The idiom picks the name of each picture file.
        const std::string idiom = options.idiom == UserInterfaceIdiom::Pad ? "ipad" : "iphone";
        auto picture = snapshotPicture(environment->driver, "dropbox-listing-" + idiom + ".png");
        ASSERT_TRUE(picture);
        // The table view must cover more than 7% of the picture, so the listing is really on
        // screen.
        EXPECT_GT(shownShare(environment->driver, *browser->tableView(), *picture), 0.07) << "the listing shows";
    }
    // Unlinked, the new folder is refused with "Need authorization".
    DropboxSession::shared()->unlink();
    browser->newFolderWithProgress("New");
    ASSERT_TRUE(settle());
    EXPECT_EQ("Need authorization", quickMessage());
    environment->driver.advance(0.5); // the message's fade-in
    auto picture = snapshotPicture(environment->driver, "dropbox-need-authorization-iphone.png");
    ASSERT_TRUE(picture);
    EXPECT_GT(shownShare(environment->driver, *environment->quickMessage, *picture), 0.5) << "the message shows";
}

} // namespace
} // namespace morvelt
