// The Google Drive browser against FakeDrive: listing rules, pastes by source that delete nothing
// first, local copies per id, the source side, mail, cut downloads, a paste into My Files after the
// browser went, a dropped sign-in, screenshots.
#include "browser/tests/BrowserTestSupport.h"
#include "cloud/common/tests/CloudBrowserTestSupport.h"
#include "cloud/gdrive/GoogleAuthorization.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "cloud/gdrive/GoogleDriveVC.h"
#include "cloud/gdrive/tests/FakeDrive.h"

#include "core/ClipboardManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Label.h"
#include "tests/support/screens/ScreenTestSupport.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <limits>

#include <cstdlib>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

class RecordingDriveVC : public GoogleDriveVC {
public:
    std::vector<std::string> handedOver;

protected:
    void openLocalCopy(const std::shared_ptr<FileObject>& copy, const Rect&) override
    {
        handedOver.push_back("open " + *copy->path());
    }
    void mailLocalCopies(const FileSet& copies) override
    {
        std::vector<std::string> names;
        for (auto& copy : copies) names.push_back(copy->path()->substr(copy->path()->rfind('/') + 1));
        std::sort(names.begin(), names.end());
        std::string line = "mail";
        for (auto& name : names) line += " " + name;
        handedOver.push_back(line);
    }
};

// Sets up the shared state every test relies on: an in-memory keychain, a Drive service aimed at
// the FakeDrive endpoints, a manual reachability source and a browser launcher that only records.
// The destructor clears each override in the reverse order of installing. The constructor body
// runs after all members exist, so the service is created once the settings below are in place.
class DriveFixture {
public:
    // With signedIn false the keychain stays empty, which is how the screenshot test reaches the
    // sign-in screen.
    explicit DriveFixture(bool signedIn = true)
    {
        // The fresh keychain is installed before the tokens are stored, so they cannot land in one
        // left over from an earlier fixture.
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        if (signedIn) {
            auto [access, refresh] = drive.issueTokens();
            GoogleAuthorization::store({access, refresh});
        }
        auto service = GoogleDriveService::create(drive.endpoints(), {FakeDrive::clientID, FakeDrive::clientSecret});
        GoogleDriveService::setSharedForTesting(service);
        Reachability::setSourceForTesting(reachability);
        // Only the last argument is kept and success is reported; launches.size() is the count of
        // browser pages the code tried to open.
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            launches.push_back(argv.back());
            return true;
        });
    }
    ~DriveFixture()
    {
        // The environment goes first, so the browser is torn down while the service, reachability
        // and launcher overrides are still installed.
        environment.reset();
        SystemBrowser::setLauncherForTesting(nullptr);
        Reachability::setSourceForTesting(nullptr);
        GoogleDriveService::setSharedForTesting(nullptr);
        Keychain::setShared(nullptr);
    }
    static std::shared_ptr<RecordingDriveVC> makeBrowser()
    {
        auto made = std::make_shared<RecordingDriveVC>();
        // The id "root" matches the parent id the tests pass to drive.add, so the items added
        // under "root" are what the browser lists.
        made->setRootFolder(FileObject::folderWithID("root", "Google"));
        made->setIsMaster(true);
        return made;
    }
    void open(DriverOptions options = Driver::pad())
    {
        browser = makeBrowser();
        environment = std::make_unique<BasicBrowserEnvironment<RecordingDriveVC>>(options, browser);
        // Settling here means every test starts with the first listing fully answered and shown.
        settle();
    }
    // Runs until no batch and no request is outstanding, then runs what those answers posted.
    bool settle() { return settleBrowser(*browser); }
    // The current listing, sorted, folders with a closing "/".
    std::string listed() const { return markedListing(*browser); }
    std::shared_ptr<FileObject> listedFile(const std::string& name) const { return listedFileNamed(*browser, name); }
    // The items under `parent`, sorted: "title=content" ("(rN)" after a file with N revisions), "title/"
    // for a folder and "title/[...]" for one with items.
    std::string contents(const std::string& parent) const
    {
        std::vector<std::string> items;
        for (auto& item : drive.children(parent)) {
            if (item.mimeType == GoogleDriveListing::folderType) {
                const std::string inside = contents(item.id);
                // An empty folder reads "title/" with no brackets, so "a.txt/" and
                // "a.txt/[old.txt=old]" tell an emptied folder from one that kept its items.
                items.push_back(item.title + "/" + (inside.empty() ? "" : "[" + inside + "]"));
                continue;
            }
            // The revision mark appears only above one revision; an overwrite that keeps the id
            // shows as "a.txt=new(r2)". Sorting is plain byte order, so "Copy of File a.txt=A"
            // comes before "a.txt=A".
            items.push_back(item.title + "=" + item.content +
                            (item.revisions > 1 ? "(r" + std::to_string(item.revisions) + ")" : ""));
        }
        std::sort(items.begin(), items.end());
        std::string out;
        for (auto& item : items) out += (out.empty() ? "" : " ") + item;
        return out;
    }
    // When no message is showing this is the empty string, which the paste cases expect for a
    // clean paste.
    std::string quickMessage() const { return environment->quickMessage->label()->text(); }
    size_t pagesOpened() const { return launches.size(); }

    NetworkTestContext context;
    FakeDrive drive;
    // Starts reachable (status 1); a test drops the connection by setting status 0.
    std::shared_ptr<ManualReachabilitySource> reachability = std::make_shared<ManualReachabilitySource>(1);
    std::vector<std::string> launches;
    std::shared_ptr<RecordingDriveVC> browser;
    std::unique_ptr<BasicBrowserEnvironment<RecordingDriveVC>> environment;

private:
    // Declared after drive, so drive.endpoints() is already usable when these settings are built.
    // They point every Google host the code reads at FakeDrive for as long as the fixture lives.
    ScopedSetting settings_[8] = {
        {"GOOGLE_DRIVE_API_HOST", drive.endpoints().api},   {"GOOGLE_AUTHORIZE_ENDPOINT", drive.endpoints().authorize},
        {"GOOGLE_TOKEN_ENDPOINT", drive.endpoints().token}, {"GOOGLE_SCOPE_HOST", "https://scope.test"},
        {"GOOGLE_CLIENT_ID", FakeDrive::clientID},          {"GOOGLE_CLIENT_SECRET", FakeDrive::clientSecret},
        {"GOOGLE_DRIVE_WEB_DOMAIN", "drive.test"},          {"GOOGLE_CONTENT_ORIGINS", ""},
    };
};

// Covers four listing cases: a trashed file (the trailing true) is left out; an item under another
// parent is left out; a native spreadsheet is shown under its export type; and the trailing ".2"
// of "Budget v1.2" is taken as an extension and replaced, giving "Budget v1.xlsx".
TEST(GoogleDriveVC, ListsByTheListingRules)
{
    DriveFixture f;
    f.drive.add("root", "Docs", GoogleDriveListing::folderType);
    f.drive.add("root", "a.txt", "text/plain", "A");
    f.drive.add("root", "binned.txt", "text/plain", "B", true);
    auto sheet = f.drive.add("root", "Budget v1.2", "application/vnd.google-apps.spreadsheet");
    f.drive.setExportLinks(sheet,
                           {{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                             f.drive.baseURL() + "/content/" + sheet}});
    f.drive.add("elsewhere", "hidden.txt", "text/plain");
    f.open();
    EXPECT_EQ(f.listed(), "Budget v1.xlsx Docs/ a.txt");
    // 650 is the free figure the next test gets from a total of 900 with 250 used.
    EXPECT_EQ(f.browser->freeSpace(), 650);
    EXPECT_TRUE(f.browser->isAuthorized());
}

TEST(GoogleDriveVC, TheFreeSpaceIsNeverNegativeAndNoneWithoutATotal)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    using Text = std::optional<std::string>;
    struct Case {
        const char* what;
        Text total, used;
        std::optional<int64_t> free;
        std::string label;
    };
    // "over quota" clamps 900 minus 1000 to 0. With the largest total and -1 used, total minus
    // used would be one past the int64 maximum, so the result is held at that maximum. That is
    // about 2^63 / 2^30 = 8589934592 GB. A missing used figure counts as nothing used; a missing
    // total gives no free value and an empty label.
    const Case cases[] = {
        {"some used", "900", "250", 650, "Free: 650 bytes"},
        {"over quota", "900", "1000", 0, "Free: 0 bytes"},
        {"the largest total, used -1", "9223372036854775807", "-1", most, "Free: 8589934592.00 GB"},
        {"no used figure", "900", std::nullopt, 900, "Free: 900 bytes"},
        {"no total (unlimited)", std::nullopt, "250", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture per case keeps one case's quota and shared state out of the next.
        DriveFixture f;
        f.drive.add("root", "a.txt", "text/plain", "A");
        f.drive.setQuota(c.total, c.used);
        f.open();
        EXPECT_EQ(f.listed(), "a.txt");
        EXPECT_EQ(f.browser->freeSpace(), c.free);
        EXPECT_EQ(f.browser->freeSpaceLabel()->text(), c.label);
    }
}

TEST(GoogleDriveVC, APullWhileLeavingSendsNothingAndLeavesNoOverlay)
{
    DriveFixture f;
    f.open();
    // Losing reachability makes the browser show the quick message and start leaving the screen.
    f.reachability->setStatus(0);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.quickMessage(), "Morvelt could not connect to drive.test");
    const size_t sent = f.drive.requests().size();
    // Any request beyond the count taken above would mean the refresh started a listing on a
    // screen that is already leaving.
    f.browser->reloadFiles(); // a pull to refresh in the second before the screen leaves
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.drive.requests().size(), sent) << "no listing started while leaving";
    EXPECT_FALSE(f.environment->hud->isShowing());
    // 1.5 seconds lets the departure finish, after which only the master's first controller
    // remains.
    f.environment->driver.advance(1.5);
    EXPECT_EQ(f.environment->master->viewControllers().size(), 1u) << "the screen left";
    EXPECT_FALSE(f.environment->hud->isShowing()) << "\"Loading\" outlived the screen";
}

TEST(GoogleDriveVC, PastesBySource)
{
    // The values double as the button indices given to modalViewClickedBtnAtIndex; NoQuestion
    // means the paste must not ask at all.
    enum Answer { NoQuestion = -1, Overwrite = 0, CopyOfFile = 1, Skip = 2 };
    struct Case {
        std::string what;
        std::function<void(DriveFixture&)> setUp;
        Answer answer;
        std::string root;
        std::string message;
        // Checked only where set, by counting requests whose path ends in "/copy".
        std::optional<size_t> copyCalls = std::nullopt; // "files.copy" calls, where they matter
    };
    // One stub serves all cases; only the "another store" case gives it an answer.
    auto stub = std::make_shared<StubSource>();
    // Puts a scratch file named a.txt on the clipboard as a local-folder copy.
    auto fromLocal = [](DriveFixture& f, const std::string& content) {
        std::string path = f.context.scratch() + "/a.txt";
        ASSERT_TRUE(FileManager::writeAtomically(path, content));
        ClipboardManager::sharedManager().copyFiles(FileSet{FileObject::fileWithPath(path)},
                                                    FileSourceKind::LocalFolders,
                                                    FileObject::folderWithPath(f.context.scratch()));
    };
    // Puts the Drive item with this id on the clipboard as "a.txt" from folder `from`. It is built
    // as a folder or a file by its FakeDrive type, and the browser is set as the clipboard's
    // source delegate.
    auto fromDrive = [](DriveFixture& f, const std::string& id, bool cut, const std::string& from) {
        // An id FakeDrive does not know counts as a file.
        const bool isFolder = f.drive.item(id) && f.drive.item(id)->mimeType == GoogleDriveListing::folderType;
        FileSet files{isFolder ? FileObject::folderWithID(id, "a.txt") : FileObject::fileWithID(id, "a.txt")};
        auto folder = FileObject::folderWithID(from, "src");
        auto& clipboard = ClipboardManager::sharedManager();
        cut ? clipboard.cutFiles(files, FileSourceKind::GoogleDrive, folder)
            : clipboard.copyFiles(files, FileSourceKind::GoogleDrive, folder);
        clipboard.setSourceDelegate(f.browser);
    };
    const Case cases[] = {
        {"local file", [&](DriveFixture& f) { fromLocal(f, "local"); }, NoQuestion, "a.txt=local", ""},
        {"another store",
         [&](DriveFixture& f) {
             // The stub answers with a local file holding "stub", so the paste uploads that
             // content.
             stub->answer = f.context.scratch() + "/cached.txt";
             ASSERT_TRUE(FileManager::writeAtomically(*stub->answer, "stub"));
             ClipboardManager::sharedManager().copyFiles(FileSet{FileObject::fileWithPath("/d/a.txt")},
                                                         FileSourceKind::Dropbox, FileObject::folderWithPath("/d"));
             ClipboardManager::sharedManager().setSourceDelegate(stub);
         },
         NoQuestion, "a.txt=stub", ""},
        {"overwrite a listed file: the same id, one more revision",
         [&](DriveFixture& f) {
             // The listed a.txt makes the paste ask; Overwrite must keep its id and add a
             // revision.
             f.drive.add("root", "a.txt", "text/plain", "old");
             fromLocal(f, "new");
         },
         Overwrite, "a.txt=new(r2)", ""},
        {"copy into its own folder",
         [&](DriveFixture& f) { fromDrive(f, f.drive.add("root", "a.txt", "text/plain", "A"), false, "root"); },
         NoQuestion, "Copy of File a.txt=A a.txt=A", ""},
        {"cut from another folder: parents only the target",
         [&](DriveFixture& f) {
             // The extra "shared" parent must be dropped by the cut. The item ends up with only
             // the target as parent, and src is left empty.
             auto src = f.drive.add("root", "src", GoogleDriveListing::folderType);
             auto id = f.drive.add(src, "a.txt", "text/plain", "S");
             f.drive.addParent(id, "shared");
             fromDrive(f, id, true, src);
         },
         NoQuestion, "a.txt=S src/", ""},
        {"copy overwriting: the copy first, then the old entry goes",
         [&](DriveFixture& f) {
             // The old entry is removed only after the copy exists, so the result has one a.txt
             // holding the source content, and src keeps its own.
             f.drive.add("root", "a.txt", "text/plain", "old");
             auto src = f.drive.add("root", "src", GoogleDriveListing::folderType);
             fromDrive(f, f.drive.add(src, "a.txt", "text/plain", "S"), false, src);
         },
         Overwrite, "a.txt=S src/[a.txt=S]", ""},
        {"a failing copy keeps the old entry",
         [&](DriveFixture& f) {
             f.drive.add("root", "a.txt", "text/plain", "old");
             auto src = f.drive.add("root", "src", GoogleDriveListing::folderType);
             fromDrive(f, f.drive.add(src, "a.txt", "text/plain", "S"), false, src);
             // The copy request fails, so the old entry is never removed and the message reports
             // the failure.
             f.drive.failNext({"POST", "/drive/v2/files/", 404, "{}"});
         },
         Overwrite, "a.txt=old src/[a.txt=S]", "Failed to copy some files"},
        {"skip",
         [&](DriveFixture& f) {
             // Skip leaves the listed file as it was and uploads nothing.
             f.drive.add("root", "a.txt", "text/plain", "old");
             fromLocal(f, "new");
         },
         Skip, "a.txt=old", ""},
        {"cut of a folder overwriting a listed folder",
         [&](DriveFixture& f) {
             // A folder cut over a folder of the same name replaces it: only in.txt remains and
             // src is emptied.
             f.drive.add(f.drive.add("root", "a.txt", GoogleDriveListing::folderType), "old.txt", "text/plain", "old");
             auto src = f.drive.add("root", "src", GoogleDriveListing::folderType);
             auto moved = f.drive.add(src, "a.txt", GoogleDriveListing::folderType);
             f.drive.add(moved, "in.txt", "text/plain", "in");
             fromDrive(f, moved, true, src);
         },
         Overwrite, "a.txt/[in.txt=in] src/", ""},
        {"a refused move keeps both",
         [&](DriveFixture& f) {
             f.drive.add(f.drive.add("root", "a.txt", GoogleDriveListing::folderType), "old.txt", "text/plain", "old");
             auto src = f.drive.add("root", "src", GoogleDriveListing::folderType);
             auto moved = f.drive.add(src, "a.txt", GoogleDriveListing::folderType);
             fromDrive(f, moved, true, src);
             // The move is refused with 403, so neither the listed folder nor the source is
             // touched.
             f.drive.failNext({"PATCH", "/drive/v2/files/" + moved, 403,
                               R"({"error":{"errors":[{"reason":"insufficientFilePermissions"}],"code":403}})"});
         },
         Overwrite, "a.txt/[old.txt=old] src/[a.txt/]", "Failed to copy some files"},
        {"overwrite of the folder that holds the source answers NO",
         [&](DriveFixture& f) {
             // The listed folder a.txt holds the source, so overwriting it would take the source
             // away; the paste answers NO and keeps both.
             auto holder = f.drive.add("root", "a.txt", GoogleDriveListing::folderType);
             fromDrive(f, f.drive.add(holder, "a.txt", "text/plain", "inner"), false, holder);
         },
         Overwrite, "a.txt/[a.txt=inner]", "Failed to copy some files"},
        {"a copied folder is refused: the service copies no folder",
         [&](DriveFixture& f) {
             // A folder on a copy clipboard is refused without any files.copy request, hence the
             // expected count of 0.
             auto src = f.drive.add("root", "src", GoogleDriveListing::folderType);
             auto folder = f.drive.add(src, "a.txt", GoogleDriveListing::folderType);
             f.drive.add(folder, "in.txt", "text/plain", "in");
             fromDrive(f, folder, false, src);
         },
         NoQuestion, "src/[a.txt/[in.txt=in]]", "Failed to copy some files", 0},
        {"a copied folder overwriting a listed one leaves it",
         [&](DriveFixture& f) {
             // Even with Overwrite chosen, the listed folder stays because the folder copy is
             // refused before anything is removed.
             f.drive.add(f.drive.add("root", "a.txt", GoogleDriveListing::folderType), "old.txt", "text/plain", "old");
             auto src = f.drive.add("root", "src", GoogleDriveListing::folderType);
             auto folder = f.drive.add(src, "a.txt", GoogleDriveListing::folderType);
             f.drive.add(folder, "in.txt", "text/plain", "in");
             fromDrive(f, folder, false, src);
         },
         Overwrite, "a.txt/[old.txt=old] src/[a.txt/[in.txt=in]]", "Failed to copy some files", 0},
        {"overwrite onto itself answers NO",
         [&](DriveFixture& f) { fromDrive(f, f.drive.add("root", "a.txt", "text/plain", "A"), false, "elsewhere"); },
         Overwrite, "a.txt=A", "Failed to copy some files"},
    };
    // Items from setUp are added after open, so reloadFiles must list them; the paste asks only
    // about names in the listing.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriveFixture f;
        f.open();
        c.setUp(f);
        f.browser->reloadFiles();
        ASSERT_TRUE(f.settle());
        f.browser->prepareToPasteFromClipBoard();
        auto question = f.browser->pasteQuestionModalView();
        EXPECT_EQ(c.answer != NoQuestion, question->isShow());
        if (c.answer != NoQuestion) f.browser->modalViewClickedBtnAtIndex(*question, c.answer);
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.contents("root"), c.root);
        EXPECT_EQ(f.quickMessage(), c.message);
        if (c.copyCalls) {
            size_t copies = 0;
            // Counts every request whose path ends in "/copy", whatever item it names.
            for (const auto& request : f.drive.requests()) copies += request.path.ends_with("/copy");
            EXPECT_EQ(copies, *c.copyCalls);
        }
    }
}

TEST(GoogleDriveVC, LocalCopiesSourceSideAndMail)
{
    DriveFixture f;
    auto docs = f.drive.add("root", "Docs", GoogleDriveListing::folderType);
    auto top = f.drive.add("root", "same.txt", "text/plain", "top");
    auto inner = f.drive.add(docs, "same.txt", "text/plain", "inner");
    f.drive.add("root", "b.txt", "text/plain", "B");
    f.open();
    // Two files share a name in different folders. The inner one is not in the root listing, so
    // its record is built by hand with its content URL.
    auto topRecord = f.listedFile("same.txt");
    auto innerRecord = FileObject::fileWithID(inner, "same.txt");
    innerRecord->setPath(f.drive.baseURL() + "/content/" + inner);
    f.browser->open(topRecord, {});
    ASSERT_TRUE(f.settle());
    f.browser->open(innerRecord, {});
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.browser->handedOver.size(), 2u);
    // Copies are kept per id, so the same names still give two paths; substr(5) strips "open " to
    // read the second copy back.
    EXPECT_NE(f.browser->handedOver[0], f.browser->handedOver[1]) << "same names, two copies";
    EXPECT_EQ(FileManager::readFile(f.browser->handedOver[1].substr(5)).value(), "inner");

    // A listed URL on another origin is not fetched.
    auto foreign = FileObject::fileWithID("x", "foreign.txt");
    // Port 1 on a loopback address is outside the FakeDrive origin, so the browser must not fetch
    // it.
    foreign->setPath("https://127.0.0.1:1/content/x");
    auto gone = FileObject::fileWithID("missing", "gone.txt");
    gone->setPath(f.drive.baseURL() + "/content/missing");
    f.browser->handedOver.clear();
    const size_t before = f.drive.requests().size();
    // Covers three kinds of entry: b.txt downloads, the foreign URL is skipped, and the missing id
    // fails. Mail is still handed over once, holding only b.txt.
    f.browser->sendMail(FileSet{f.listedFile("b.txt"), foreign, gone});
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.browser->handedOver, std::vector<std::string>{"mail b.txt"}) << "once, without the failures";
    // Two requests, for b.txt and for the missing id; none goes to the foreign URL.
    EXPECT_EQ(f.drive.requests().size(), before + 2) << "no request for the foreign URL";

    // Overwrite onto a local file with a failing download keeps the local file.
    const std::string target = f.context.scratch() + "/mine.txt";
    ASSERT_TRUE(FileManager::writeAtomically(target, "mine"));
    auto destination = std::make_shared<RecordingDestination>();
    ClipboardManager::sharedManager().setDestDelegate(destination);
    // The download for the missing id fails, so the local file keeps "mine" and the destination
    // hears "folder NO". The real file then replaces it and the destination hears "folder YES".
    f.browser->needPasteToFolderFile(gone, target, true);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(FileManager::readFile(target).value(), "mine");
    f.browser->needPasteToFolderFile(topRecord, target, true);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(FileManager::readFile(target).value(), "top");
    EXPECT_EQ(destination->answers, (std::vector<std::string>{"folder NO", "folder YES"}));
}

TEST(GoogleDriveVC, AFailedCacheWriteAnswersNoPath)
{
    DriveFixture f;
    f.drive.add("root", "a.txt", "text/plain", "A");
    f.open();
    auto file = f.listedFile("a.txt");
    // The path the copy of this file would take; the test blocks it before any download.
    auto copy = f.browser->localCopyPath(*file);
    ASSERT_TRUE(copy);
    // Something the content cannot replace stands where the copy goes.
    ASSERT_TRUE(FileManager::createFolder(*copy + "/blocker"));
    // The outer optional shows the callback ran; the inner one holds the path it was given.
    std::optional<std::optional<std::string>> answer;
    f.browser->loadFileToCache(file, [&](std::optional<std::string> path) { answer = path; });
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value()) << "no path for a copy that could not be written";
    // The blocking folder must survive: the failed write removes nothing already there.
    EXPECT_TRUE(FileManager::isFolder(*copy + "/blocker"));
}

// Three hooks for the shared checks: one adds a root file (text/plain for ".txt", otherwise
// octet-stream), one cuts the next download after `after` bytes, and one counts content downloads
// by their "/content/" target.
const CloudStoreHooks<DriveFixture> driveStore{
    [](DriveFixture& f, const std::string& name, const std::string& content) {
        f.drive.add("root", name, name.ends_with(".txt") ? "text/plain" : "application/octet-stream", content);
    },
    [](DriveFixture& f, size_t after) { f.drive.cutNextDownload(after); },
    [](const DriveFixture& f) {
        auto requests = f.drive.requests();
        return size_t(std::count_if(requests.begin(), requests.end(),
                                    [](const CloudRequestRecord& r) { return r.target.starts_with("/content/"); }));
    },
};

TEST(GoogleDriveVC, ACutDownloadLeavesNoFileAndNothingIsReused)
{
    checkCutDownloads(driveStore);
}

TEST(GoogleDriveVC, APasteIntoALocalFolderKeepsANameTakenMeanwhile)
{
    DriveFixture f;
    f.drive.add("root", "a.txt", "text/plain", "remote");
    f.open();
    auto file = f.listedFile("a.txt");
    ASSERT_TRUE(file);
    // Hands the shared check three callbacks: one pastes the listed file to a target, one runs an
    // action during the next download, and one settles.
    checkNamesTakenDuringALocalPaste(
        {[&](const std::string& target, bool overWrite) { f.browser->needPasteToFolderFile(file, target, overWrite); },
         [&](std::function<void()> happen) { f.drive.duringNextDownload(std::move(happen)); },
         [&] { return f.settle(); }},
        f.context.scratch());
}

TEST(GoogleDriveVC, CopiedFilesPasteIntoMyFilesAfterTheBrowserWent)
{
    checkCopyPopPasteIntoMyFiles(driveStore);
}

TEST(GoogleDriveVC, ADeadSignInShowsTheSignInScreenOnce)
{
    DriveFixture f;
    // The tokens the fixture stored are expired, a new pair is issued but not stored, and tokens
    // are expired again. The browser is left without a usable sign-in.
    f.drive.expireAccessTokens();
    f.drive.issueTokens();
    f.drive.expireAccessTokens();
    f.open();
    f.environment->driver.advance(1);
    EXPECT_FALSE(GoogleAuthorization::canAuthorize());
    EXPECT_FALSE(f.browser->isAuthorized());
    auto screen = f.browser->signInScreen();
    ASSERT_TRUE(screen);
    // The sign-in screen opened the system browser once.
    EXPECT_EQ(f.launches.size(), 1u);
    screen->cancel();
    f.environment->driver.advance(1);
    // After the cancel, a reload must not open the sign-in page again in the same visit.
    f.browser->reloadFiles();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.launches.size(), 1u) << "once per visit";
}

TEST(GoogleDriveVC, CancelledSignInSaysWhyTheListIsEmpty)
{
    checkCancelledSignIn<DriveFixture>("gdrive");
}

TEST(GoogleDriveVC, SignInScreenAndListingScreenshots)
{
    // Each idiom runs twice: first signed out, checking that the sign-in screen's texts are
    // visible, and then signed in, checking the listing.
    useRendererForSnapshots();
    for (auto [idiom, options] : {std::pair{"ipad", Driver::pad()}, std::pair{"iphone", Driver::phone()}}) {
        SCOPED_TRACE(idiom);
        DriveFixture signedOut(false);
        signedOut.open(options);
        ASSERT_TRUE(signedOut.browser->signInScreen());
        signedOut.environment->driver.advance(1);
        auto& driver = signedOut.environment->driver;
        for (const char* text :
             {"Google Drive", "Cancel", "Finish signing in in your web browser.", "Open Browser Again"}) {
            auto view = driver.findByText(text);
            EXPECT_TRUE(view && driver.isOnScreen(*view)) << text;
        }
        // The signed-out screen launches the browser exactly once on its own.
        EXPECT_EQ(signedOut.launches.size(), 1u);
        auto picture = snapshotPicture(driver, std::string("gdrive-sign-in-") + idiom + ".png");
        ASSERT_TRUE(picture);
        // At least 15 percent of the sign-in view must be visible in the picture.
        EXPECT_GT(shownShare(driver, *signedOut.browser->signInScreen()->view(), *picture), 0.15)
            << "the sign-in screen shows";
    }
    for (auto [idiom, options] : {std::pair{"ipad", Driver::pad()}, std::pair{"iphone", Driver::phone()}}) {
        DriveFixture f;
        f.drive.add("root", "Docs", GoogleDriveListing::folderType);
        f.drive.add("root", "photo.png", "image/png", std::string(4096, 'p'));
        // A native document with a Word export link is listed as "Letter.docx".
        auto doc = f.drive.add("root", "Letter", "application/vnd.google-apps.document");
        f.drive.setExportLinks(doc,
                               {{"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                 f.drive.baseURL() + "/content/" + doc}});
        f.open(options);
        ASSERT_EQ(f.listed(), "Docs/ Letter.docx photo.png");
        f.environment->driver.advance(1);
        auto picture = snapshotPicture(f.environment->driver, std::string("gdrive-listing-") + idiom + ".png");
        ASSERT_TRUE(picture);
        // The listing needs at least 7 percent of the table view visible in the picture.
        EXPECT_GT(shownShare(f.environment->driver, *f.browser->tableView(), *picture), 0.07) << "the listing shows";
    }
}

} // namespace
