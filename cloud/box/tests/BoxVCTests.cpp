// The Box browser against FakeBox: the account information and the listing, pastes by source, overwrites
// that delete nothing first, the clipboard source side, local copies, mail, cut downloads, a paste into
// My Files after the browser went, a dropped sign-in, screenshots.
#include "cloud/box/tests/BoxTestSupport.h"
#include "cloud/common/tests/CloudBrowserTestSupport.h"

#include "core/ClipboardManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "tests/support/screens/ScreenTestSupport.h"
#include "tests/support/servers/LoopbackGet.h"

#include <gtest/gtest.h>

#include <limits>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Each case uses a fresh fixture with a folder and a file at the root and the fake's space figures
// set, optionally replacing the fake's next account-info answer. Opening the browser then sends
// the 1.0 request, and the listing follows only when that answer parses.
TEST(BoxVC, TheAccountInformationGivesTheFreeSpaceThenTheListing)
{
    // The same successful answer as the fake's own, but on one line.
    const std::string compact = "<?xml version='1.0' encoding='UTF-8' ?><response><status>get_account_info_ok"
                                "</status><user><space_amount>900</space_amount><space_used>250</space_used>"
                                "</user></response>";
    const std::string notLoggedIn = "<?xml version='1.0' encoding='UTF-8' ?>\n<response>\n"
                                    "<status>not_logged_in</status>\n</response>\n";
    struct Case {
        std::string what;
        std::optional<FakeBox::Fault> answer; // the fake's own (one element per line) when none
        std::optional<int64_t> freeSpace; // none: no figure is shown
        bool listingGoesOn;
        std::pair<int64_t, int64_t> space = {900, 250}; // the fake's amount and used bytes
        std::string label = "Free: 650 bytes";
    };
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    // Free space is amount minus used: 900 - 250 = 650. Over quota, 900 - 1000 = -100 is shown as
    // 0. The largest amount with used -1 would pass the int64 maximum, yet the maximum is
    // expected. Its label matches that maximum divided by 2^30, rounded to two places. An amount
    // of -1 shows no figure and an empty label. A 500 carrying a valid body still gives 650. An
    // HTML body gives no figure and stops the listing, whatever the status.
    const Case cases[] = {
        {"one element per line", std::nullopt, 650, true},
        {"compact", FakeBox::Fault{"GET", "/api/1.0/rest", 200, compact}, 650, true},
        {"not logged in", FakeBox::Fault{"GET", "/api/1.0/rest", 200, notLoggedIn}, std::nullopt, true, {}, ""},
        {"the status is not read", FakeBox::Fault{"GET", "/api/1.0/rest", 500, compact}, 650, true},
        {"an HTML error page", FakeBox::Fault{"GET", "/api/1.0/rest", 500, "<html><body>Internal Server Error"},
         std::nullopt, false},
        {"an HTML page with 200", FakeBox::Fault{"GET", "/api/1.0/rest", 200, "<html><body><p>Maintenance<br></body>"},
         std::nullopt, false},
        {"over quota", std::nullopt, 0, true, {900, 1000}, "Free: 0 bytes"},
        {"the largest amount, used -1", std::nullopt, most, true, {most, -1}, "Free: 8589934592.00 GB"},
        {"unlimited (amount -1)", std::nullopt, std::nullopt, true, {-1, 250}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoxFixture fixture;
        fixture.box.add("0", "Docs", "folder");
        fixture.box.add("0", "a.txt", "file", "A");
        fixture.box.setSpace(c.space.first, c.space.second);
        // failNext replaces only the next matching request's answer; later requests reach the fake
        // normally.
        if (c.answer) fixture.box.failNext(*c.answer);
        fixture.open();
        EXPECT_EQ(fixture.browser->freeSpace(), c.freeSpace);
        // The label is only checked when the listing goes on, since the browser is leaving
        // otherwise.
        if (c.listingGoesOn) {
            EXPECT_EQ(fixture.browser->freeSpaceLabel()->text(), c.label);
        }
        EXPECT_FALSE(fixture.overlayShowing());

        // The 1.0 request as the service saw it: the query in its order, the token only there.
        auto requests = fixture.box.requests();
        ASSERT_GE(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        // The query goes in this order: action, then api_key, then auth_token, with the token the
        // fixture's account was saved with.
        EXPECT_EQ(requests[0].target,
                  "/api/1.0/rest?action=get_account_info&api_key=" + std::string(FakeBox::apiKey) +
                      "&auth_token=" + fixture.box.accessToken());
        EXPECT_FALSE(requests[0].header("Authorization"));
        EXPECT_EQ(requests[0].body, "");

        // The listing counts as started only if the second request lists folder "0".
        const bool listed = requests.size() > 1 && requests[1].target.starts_with("/2.0/folders/0/items");
        EXPECT_EQ(listed, c.listingGoesOn);
        if (c.listingGoesOn) {
            EXPECT_EQ(fixture.listed(), "Docs/ a.txt");
            EXPECT_EQ(fixture.quickMessage(), "");
        } else {
            // The message names the domain from the BOX_WEB_DOMAIN setting. After 1.5 time units
            // the browser has been popped, leaving one view controller.
            EXPECT_EQ(fixture.quickMessage(), "Morvelt could not connect to box.test");
            fixture.environment->driver.advance(1.5);
            EXPECT_EQ(fixture.environment->master->viewControllers().size(), 1u) << "the screen left";
        }
    }
}

TEST(BoxVC, LeavesWithoutAConnection)
{
    struct Case {
        const char* what;
        bool offlineAtLoad;
    };
    // The connection is either gone before the browser opens, or lost once the root is listed;
    // both must end with the same message and the screen leaving.
    for (auto c : {Case{"offline when shown", true}, Case{"connection lost on view", false}}) {
        SCOPED_TRACE(c.what);
        BoxFixture fixture;
        if (c.offlineAtLoad) fixture.reachability->setStatus(0);
        fixture.open();
        if (!c.offlineAtLoad) {
            EXPECT_EQ(fixture.listed(), "") << "listed while online";
            // While shown, the master stack holds the browser above one other controller.
            EXPECT_EQ(fixture.environment->master->viewControllers().size(), 2u);
            fixture.reachability->setStatus(0);
            ASSERT_TRUE(fixture.settle());
        }
        EXPECT_EQ(fixture.quickMessage(), "Morvelt could not connect to box.test");
        EXPECT_FALSE(fixture.overlayShowing());
        fixture.environment->driver.advance(1.5);
        EXPECT_EQ(fixture.environment->master->viewControllers().size(), 1u) << "the screen left";
    }
}

TEST(BoxVC, APullWhileLeavingSendsNothingAndLeavesNoOverlay)
{
    BoxFixture fixture;
    fixture.open();
    fixture.reachability->setStatus(0);
    ASSERT_TRUE(fixture.settle());
    // The request count after the connection went; a reload must add nothing to it.
    const size_t sent = fixture.box.requests().size();
    fixture.browser->reloadFiles(); // a pull to refresh in the second before the screen leaves
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.box.requests().size(), sent) << "no listing started while leaving";
    EXPECT_FALSE(fixture.overlayShowing());
    fixture.environment->driver.advance(1.5);
    EXPECT_EQ(fixture.environment->master->viewControllers().size(), 1u) << "the screen left";
    EXPECT_FALSE(fixture.overlayShowing()) << "\"Loading\" outlived the screen";
}

// The items under `parent`, sorted: "name=content" ("(vN)" after a file with N versions), "name/" for a
// folder and "name/[...]" for one with items.
std::string contents(const FakeBox& box, const std::string& parent)
{
    std::vector<std::string> items;
    for (const auto& item : box.children(parent)) {
        if (item.type != "folder") {
            items.push_back(item.name + "=" + item.content +
                            (item.versions > 1 ? "(v" + std::to_string(item.versions) + ")" : ""));
            continue;
        }
        const std::string inside = contents(box, item.id);
        items.push_back(item.name + "/" + (inside.empty() ? "" : "[" + inside + "]"));
    }
    std::sort(items.begin(), items.end());
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
    return out;
}

TEST(BoxVC, PastesBySource)
{
    // The values are the question's button indices passed to modalViewClickedBtnAtIndex;
    // NoQuestion means no question may show.
    enum Answer { NoQuestion = -1, Overwrite = 0, CopyOfFile = 1, Skip = 2 };
    struct Case {
        std::string what;
        std::function<void(BoxFixture&)> setUp;
        Answer answer;
        std::string listing; // the contents of the root afterwards
        std::string message;
    };
    // With answer set, the stub hands over that cached file; with it empty, getting the file
    // fails.
    auto stub = std::make_shared<StubSource>();
    auto fromLocal = [](BoxFixture& f, const std::string& content) {
        // Writes scratch/a.txt with the given content and puts it on the clipboard as a local
        // copy.
        std::string path = f.context.scratch() + "/a.txt";
        ASSERT_TRUE(FileManager::writeAtomically(path, content));
        ClipboardManager::sharedManager().copyFiles(FileSet{FileObject::fileWithPath(path)},
                                                    FileSourceKind::LocalFolders,
                                                    FileObject::folderWithPath(f.context.scratch()));
    };
    // The clipboard's source folder is named by `from` (the item's own folder, or another one).
    auto fromBox = [](BoxFixture& f, const std::string& id, bool cut, const std::string& from) {
        // The clipboard entry is a folder or a file according to the fake's type for that id,
        // always named "a.txt". The browser is made the clipboard's source too, so it pastes from
        // itself.
        const bool isFolder = f.box.item(id) && f.box.item(id)->type == "folder";
        FileSet files{isFolder ? FileObject::folderWithID(id, "a.txt") : FileObject::fileWithID(id, "a.txt")};
        auto folder = FileObject::folderWithID(from, "src");
        auto& clipboard = ClipboardManager::sharedManager();
        cut ? clipboard.cutFiles(files, FileSourceKind::Box, folder)
            : clipboard.copyFiles(files, FileSourceKind::Box, folder);
        clipboard.setSourceDelegate(f.browser);
    };
    // Without content the stub's answer stays empty, which the cases expect to end in "Failed to
    // copy some files".
    auto fromStub = [stub](BoxFixture& f, std::optional<std::string> content) {
        stub->answer.reset();
        if (content) {
            stub->answer = f.context.scratch() + "/cached.txt";
            ASSERT_TRUE(FileManager::writeAtomically(*stub->answer, *content));
        }
        ClipboardManager::sharedManager().copyFiles(FileSet{FileObject::fileWithPath("/dropbox/a.txt")},
                                                    FileSourceKind::Dropbox, FileObject::folderWithPath("/dropbox"));
        ClipboardManager::sharedManager().setSourceDelegate(stub);
    };
    // Each case lists what the root holds afterwards. A failNext in a case targets the one request
    // whose failure is tested: an upload, a move (PUT) or a copy (POST).
    const Case cases[] = {
        {"local file", [&](BoxFixture& f) { fromLocal(f, "local"); }, NoQuestion, "a.txt=local", ""},
        {"another store", [&](BoxFixture& f) { fromStub(f, "stub"); }, NoQuestion, "a.txt=stub", ""},
        {"another store failing", [&](BoxFixture& f) { fromStub(f, std::nullopt); }, NoQuestion, "",
         "Failed to copy some files"},
        {"local overwriting a listed file: a new version",
         [&](BoxFixture& f) {
             f.box.add("0", "a.txt", "file", "old");
             fromLocal(f, "new");
         },
         Overwrite, "a.txt=new(v2)", ""},
        {"local overwriting a listed folder: renamed aside, then gone",
         [&](BoxFixture& f) {
             f.box.add("0", "a.txt", "folder");
             fromLocal(f, "new");
         },
         Overwrite, "a.txt=new", ""},
        {"failing overwrite of a folder keeps it, nothing aside",
         [&](BoxFixture& f) {
             f.box.add("0", "a.txt", "folder");
             fromStub(f, "new");
             // The upload of the new content fails, so the folder stays and no renamed-aside copy
             // is left.
             f.box.failNext({"POST", "/upload/2.0/files/content", 500, "{}"});
         },
         Overwrite, "a.txt/", "Failed to copy some files"},
        {"skip",
         [&](BoxFixture& f) {
             f.box.add("0", "a.txt", "file", "old");
             fromLocal(f, "new");
         },
         Skip, "a.txt=old", ""},
        {"copy of file",
         [&](BoxFixture& f) {
             f.box.add("0", "a.txt", "file", "old");
             fromLocal(f, "new");
         },
         CopyOfFile, "Copy of File a.txt=new a.txt=old", ""},
        {"Box copy from another folder",
         [&](BoxFixture& f) {
             auto src = f.box.add("0", "src", "folder");
             fromBox(f, f.box.add(src, "a.txt", "file", "src"), false, src);
         },
         NoQuestion, "a.txt=src src/[a.txt=src]", ""},
        {"Box copy into its own folder is named",
         [&](BoxFixture& f) { fromBox(f, f.box.add("0", "a.txt", "file", "A"), false, "0"); }, NoQuestion,
         "Copy of File a.txt=A a.txt=A", ""},
        {"Box cut",
         [&](BoxFixture& f) {
             auto src = f.box.add("0", "src", "folder");
             fromBox(f, f.box.add(src, "a.txt", "file", "src"), true, src);
         },
         NoQuestion, "a.txt=src src/", ""},
        {"Box cut refused",
         [&](BoxFixture& f) {
             auto src = f.box.add("0", "src", "folder");
             fromBox(f, f.box.add(src, "a.txt", "file", "src"), true, src);
             f.box.failNext({"PUT", "/2.0/files/", 403, R"({"type":"error","code":"access_denied"})"});
         },
         NoQuestion, "src/[a.txt=src]", "Failed to copy some files"},
        {"Box copy overwriting a listed file",
         [&](BoxFixture& f) {
             f.box.add("0", "a.txt", "file", "old");
             auto src = f.box.add("0", "src", "folder");
             fromBox(f, f.box.add(src, "a.txt", "file", "src"), false, src);
         },
         Overwrite, "a.txt=src src/[a.txt=src]", ""},
        {"Box copy overwriting whose copy fails keeps the old file, nothing aside",
         [&](BoxFixture& f) {
             f.box.add("0", "a.txt", "file", "old");
             auto src = f.box.add("0", "src", "folder");
             fromBox(f, f.box.add(src, "a.txt", "file", "src"), false, src);
             f.box.failNext({"POST", "/2.0/files/", 500, R"({"type":"error","code":"internal_server_error"})"});
         },
         Overwrite, "a.txt=old src/[a.txt=src]", "Failed to copy some files"},
        {"Box cut of a folder overwriting a listed folder",
         [&](BoxFixture& f) {
             // The inner add returns the new folder's id, so the root gets a folder a.txt holding
             // old.txt.
             f.box.add(f.box.add("0", "a.txt", "folder"), "old.txt", "file", "old");
             auto src = f.box.add("0", "src", "folder");
             auto moved = f.box.add(src, "a.txt", "folder");
             f.box.add(moved, "in.txt", "file", "in");
             fromBox(f, moved, true, src);
         },
         Overwrite, "a.txt/[in.txt=in] src/", ""},
        {"Box cut of a folder whose move is refused keeps both, nothing aside",
         [&](BoxFixture& f) {
             f.box.add(f.box.add("0", "a.txt", "folder"), "old.txt", "file", "old");
             auto src = f.box.add("0", "src", "folder");
             auto moved = f.box.add(src, "a.txt", "folder");
             fromBox(f, moved, true, src);
             // The old folder is renamed aside first; the move itself is refused.
             f.box.failNext({"PUT", "/2.0/folders/" + moved, 403, R"({"type":"error","code":"access_denied"})"});
         },
         Overwrite, "a.txt/[old.txt=old] src/[a.txt/]", "Failed to copy some files"},
        {"Box overwrite of a folder that holds the source answers NO",
         [&](BoxFixture& f) {
             // The folder to be overwritten holds the source itself, so the overwrite is answered
             // NO and both stay.
             auto holder = f.box.add("0", "a.txt", "folder");
             fromBox(f, f.box.add(holder, "a.txt", "file", "inner"), false, holder);
         },
         Overwrite, "a.txt/[a.txt=inner]", "Failed to copy some files"},
        {"Box overwrite onto itself answers NO and keeps it",
         [&](BoxFixture& f) { fromBox(f, f.box.add("0", "a.txt", "file", "A"), false, "elsewhere"); }, Overwrite,
         "a.txt=A", "Failed to copy some files"},
    };
    // The browser opens on an empty root, then setUp adds items and fills the clipboard, and the
    // reload lists them. A question appears only when the pasted name is already taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoxFixture fixture;
        fixture.open();
        c.setUp(fixture);
        fixture.browser->reloadFiles();
        ASSERT_TRUE(fixture.settle());
        // After the paste starts, the question is shown only for a clash; answering it lets the
        // paste go on, and settle waits for every request.
        fixture.browser->prepareToPasteFromClipBoard();
        auto question = fixture.browser->pasteQuestionModalView();
        EXPECT_EQ(c.answer != NoQuestion, question->isShow());
        if (c.answer != NoQuestion) fixture.browser->modalViewClickedBtnAtIndex(*question, c.answer);
        ASSERT_TRUE(fixture.settle());
        EXPECT_EQ(contents(fixture.box, "0"), c.listing);
        EXPECT_EQ(fixture.quickMessage(), c.message);
        EXPECT_FALSE(fixture.overlayShowing());
    }
}

TEST(BoxVC, AnswersPastesIntoOtherStores)
{
    BoxFixture fixture;
    std::string file = fixture.box.add("0", "a.txt", "file", "remote");
    // A file of the same name under another parent, so the cache answer must come from the listed
    // file's id ("remote"), not from "elsewhere".
    fixture.box.add("other", "a.txt", "file", "elsewhere");
    fixture.open();
    auto destination = std::make_shared<RecordingDestination>();
    ClipboardManager::sharedManager().setDestDelegate(destination);
    const std::string target = fixture.context.scratch() + "/target.txt";
    ASSERT_TRUE(FileManager::writeAtomically(target, "mine"));

    // Three requests are started before one settle: a cache copy of the file, a cache copy of a
    // folder id (no file), and a paste onto an existing target without overwrite.
    fixture.browser->needPasteToCacheFile(fixture.listedFile("a.txt"));
    fixture.browser->needPasteToCacheFile(FileObject::folderWithID("9", "Docs"));
    fixture.browser->needPasteToFolderFile(fixture.listedFile("a.txt"), target, false);
    ASSERT_TRUE(fixture.settle());
    // This failing download is answered NO and must leave the target as it was.
    fixture.box.failNext({"GET", "/2.0/files/", 500, "{}"});
    fixture.browser->needPasteToFolderFile(fixture.listedFile("a.txt"), target, true);
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(FileManager::readFile(target).value(), "mine") << "a failing download removes nothing";
    fixture.browser->needPasteToFolderFile(fixture.listedFile("a.txt"), target, true);
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(FileManager::readFile(target).value(), "remote");
    // The first three answers run together and may arrive in any order, so only that part of both
    // vectors is sorted; the last two come one settle apart and keep their order.
    std::vector<std::string> expected = {"cache (none)", "folder NO", "cache remote", "folder NO", "folder YES"};
    std::sort(destination->answers.begin(), destination->answers.begin() + 3);
    std::sort(expected.begin(), expected.begin() + 3);
    EXPECT_EQ(destination->answers, expected);
}

// Two remote files named same.txt in different folders must get different local copies. The mail
// then waits for every download, including one for an id the fake does not have.
TEST(BoxVC, LocalCopiesArePerRemoteFileAndMailWaitsForEveryDownload)
{
    BoxFixture fixture;
    std::string docs = fixture.box.add("0", "Docs", "folder");
    std::string top = fixture.box.add("0", "same.txt", "file", "top");
    std::string inner = fixture.box.add(docs, "same.txt", "file", "inner");
    fixture.box.add("0", "b.txt", "file", "B");
    fixture.box.add("0", "c.txt", "file", "C");
    fixture.open();
    fixture.browser->open(FileObject::fileWithID(top, "same.txt"), {});
    ASSERT_TRUE(fixture.settle());
    fixture.browser->open(FileObject::fileWithID(inner, "same.txt"), {});
    ASSERT_TRUE(fixture.settle());
    ASSERT_EQ(fixture.browser->handedOver.size(), 2u);
    EXPECT_NE(fixture.browser->handedOver[0], fixture.browser->handedOver[1]);
    // substr(5) drops "open " from the recorded line, leaving the local copy's path.
    EXPECT_EQ(FileManager::readFile(fixture.browser->handedOver[1].substr(5)).value(), "inner");

    // "999" is not in the fake, so its download fails and the mail lists only b.txt and c.txt.
    FileSet three{fixture.listedFile("b.txt"), fixture.listedFile("c.txt"), FileObject::fileWithID("999", "gone.txt")};
    fixture.browser->handedOver.clear();
    fixture.browser->sendMail(three);
    ASSERT_TRUE(fixture.settle());
    // A single mail hand-over once all three downloads have ended.
    ASSERT_EQ(fixture.browser->handedOver.size(), 1u) << "once";
    EXPECT_EQ(fixture.browser->handedOver[0], "mail b.txt c.txt");
}

// Hooks for the shared cloud checks: add a root file, cut the next download after a given size,
// and count the download requests seen.
const CloudStoreHooks<BoxFixture> boxStore{
    [](BoxFixture& f, const std::string& name, const std::string& content) { f.box.add("0", name, "file", content); },
    [](BoxFixture& f, size_t after) { f.box.cutNextDownload(after); },
    [](const BoxFixture& f) { return f.box.downloadRequests().size(); },
};

TEST(BoxVC, ACutDownloadLeavesNoFileAndNothingIsReused)
{
    checkCutDownloads(boxStore);
}

TEST(BoxVC, APasteIntoALocalFolderKeepsANameTakenMeanwhile)
{
    BoxFixture f;
    f.box.add("0", "a.txt", "file", "remote");
    f.open();
    auto file = f.listedFile("a.txt");
    ASSERT_TRUE(file);
    // The shared check pastes into a local target, runs a step while the next download is in
    // progress, and settles.
    checkNamesTakenDuringALocalPaste(
        {[&](const std::string& target, bool overWrite) { f.browser->needPasteToFolderFile(file, target, overWrite); },
         [&](std::function<void()> happen) { f.box.duringNextDownload(std::move(happen)); },
         [&] { return f.settle(); }},
        f.context.scratch());
}

TEST(BoxVC, CopiedFilesPasteIntoMyFilesAfterTheBrowserWent)
{
    checkCopyPopPasteIntoMyFiles(boxStore);
}

TEST(BoxVC, ADeadSignInShowsTheSignInScreenOnce)
{
    BoxFixture fixture;
    // The first expiry and the new pair make the stored refresh token refused; the second expiry
    // also refuses the stored access token. Opening therefore signs the account out and shows the
    // sign-in screen.
    fixture.box.expireAccessTokens();
    fixture.box.issueTokens(); // the stored refresh token is now refused with invalid_grant
    fixture.box.expireAccessTokens();
    fixture.open();
    fixture.environment->driver.advance(1);
    EXPECT_FALSE(BoxAccount::isSignedIn());
    auto screen = fixture.browser->signInScreen();
    ASSERT_TRUE(screen);
    // The system browser opens once, when the sign-in screen shows; cancelling and reloading in
    // the same visit must not open it again.
    EXPECT_EQ(fixture.browserLaunches.size(), 1u) << "the browser opens when the screen shows";
    screen->cancel();
    fixture.environment->driver.advance(1);
    fixture.browser->reloadFiles();
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.browserLaunches.size(), 1u) << "once per visit";
}

TEST(BoxVC, CancelledSignInSaysWhyTheListIsEmpty)
{
    checkCancelledSignIn<BoxFixture>("box");
}

TEST(BoxVC, SignInScreenAndListingScreenshots)
{
    useRendererForSnapshots();
    for (auto [idiom, options] : {std::pair{"ipad", Driver::pad()}, std::pair{"iphone", Driver::phone()}}) {
        // Signed out, so opening shows the sign-in screen, which in turn launches the system
        // browser with the authorize page.
        BoxFixture fixture(false);
        fixture.open(options);
        auto screen = fixture.browser->signInScreen();
        ASSERT_TRUE(screen);
        fixture.environment->driver.advance(1);
        auto picture = snapshotPicture(fixture.environment->driver, std::string("box-sign-in-") + idiom + ".png");
        ASSERT_TRUE(picture);
        EXPECT_GT(shownShare(fixture.environment->driver, *screen->view(), *picture), 0.15)
            << "the sign-in screen shows";
        if (std::string(idiom) == "ipad") {
            // A refused return: the alert shows over the screen, which stays.
            std::string page = fixture.browserLaunches.at(0);
            auto redirect = page.substr(page.find("redirect_uri=") + 13);
            auto port = std::stoi(redirect.substr(redirect.find("%3A", 10) + 3));
            auto state = page.substr(page.find("state=") + 6);
            EXPECT_EQ(getFromLoopback(uint16_t(port), "/box?state=" + state + "&error=access_denied"), 200);
            // The refused return ends the attempt; the alert is then given a second to show before
            // the snapshot.
            ASSERT_TRUE(fixture.context.runUntil([&] { return !screen->attemptInProgress(); }));
            fixture.environment->driver.advance(1);
            auto alertPicture = snapshotPicture(fixture.environment->driver, "box-sign-in-alert-ipad.png");
            ASSERT_TRUE(alertPicture);
            auto shownAlert = fixture.environment->driver.find<AlertView>();
            ASSERT_TRUE(shownAlert);
            EXPECT_GT(shownShare(fixture.environment->driver, *shownAlert, *alertPicture), 0.5) << "the alert shows";
            EXPECT_EQ(fixture.browser->signInScreen(), screen);
            // OK closes the alert; the screen stays.
            std::vector<std::shared_ptr<AlertView>> alerts;
            // Walks every view under the window depth-first and collects each AlertView, so
            // exactly one alert can be required.
            std::function<void(const View&)> find = [&](const View& view) {
                for (auto& sub : view.subviews()) {
                    if (auto alert = std::dynamic_pointer_cast<AlertView>(sub)) alerts.push_back(alert);
                    find(*sub);
                }
            };
            find(fixture.environment->driver.window());
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->message(), "Wrong username/password. Please try again.");
            // Button 0 closes the alert without animation; the sign-in screen stays in place.
            alerts[0]->dismissWithClickedButtonIndex(0, false);
            alerts.clear();
            EXPECT_EQ(fixture.browser->signInScreen(), screen);
        }
    }
    for (auto [idiom, options] : {std::pair{"ipad", Driver::pad()}, std::pair{"iphone", Driver::phone()}}) {
        BoxFixture fixture;
        fixture.box.add("0", "Docs", "folder");
        // A 123456-byte file, so the listing has a size to show next to a folder and a small file.
        fixture.box.add("0", "Budget.xlsx", "file", std::string(123456, 'x'));
        fixture.box.add("0", "notes.txt", "file", "notes");
        fixture.open(options);
        ASSERT_EQ(fixture.listed(), "Budget.xlsx Docs/ notes.txt");
        fixture.environment->driver.advance(1);
        auto listingPicture =
            snapshotPicture(fixture.environment->driver, std::string("box-listing-") + idiom + ".png");
        ASSERT_TRUE(listingPicture);
        // The table must cover more than 7% of the picture; the sign-in screen needed 15% and the
        // alert 50%.
        EXPECT_GT(shownShare(fixture.environment->driver, *fixture.browser->tableView(), *listingPicture), 0.07)
            << "the listing shows";
    }
}

} // namespace
