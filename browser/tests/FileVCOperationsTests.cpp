/*
 * Tests the browser's clipboard, paste, delete, rename, create and password operations against a
 * FakeStore that writes each storage request into `storage` and each archive command into
 * `commands` as text. The helpers build a fixed tree, put records on the shared ClipboardManager
 * as if some browser had copied or cut them, and record folder-change and copy notices and log
 * lines while a Recorder lives. Each case builds a fresh BrowserEnvironment and starts an
 * operation. Counters and storage are checked right away, and the per-item reports only after
 * `env.driver.layout()`, which the tests expect to deliver them. The clipboard, the notification
 * center and the batch flags are process-wide, so each case sets up the clipboard state it needs.
 */
#include "browser/tests/BrowserTestSupport.h"

#include "shell/Notifications.h"
#include "shell/TextFieldCatagory.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// A store on /r holding a.txt, b.txt, README and the folder docs, and on /other holding a.txt.
std::shared_ptr<FakeStore> store(FileSourceKind kind = FileSourceKind::LocalFolders)
{
    // Entries marked true are folders, so docs is the only folder listed in /r; /other is a second
    // folder whose a.txt clashes with /r's a.txt and whose c.txt does not.
    auto s = FakeStore::create("/r");
    s->tree["/r"] = {{"a.txt"}, {"b.txt"}, {"README"}, {"docs", true}};
    s->tree["/other"] = {{"a.txt"}, {"c.txt"}};
    // Archive handling is on only for local folders; every call here uses the default, so archives
    // stay on.
    s->archives = kind == FileSourceKind::LocalFolders;
    return s;
}

// The folder notices and the log lines while it lives.
struct Recorder {
    // Notices in the order they were posted, as "folder <path>" or "copy".
    std::vector<std::string> notices;
    std::vector<std::string> log;
    // The observers are members, so they are registered when a Recorder is built, before its
    // constructor body takes over the log sink.
    NotificationToken folder =
        NotificationCenter::defaultCenter().observe(FOLDER_DID_CHANGE_NOTIFICATION, [this](const Notification& n) {
            // `get` yields a pointer that may be null, and the shared_ptr it points to may itself
            // be null; both cases and a folder without a path record "?".
            auto* f = n.userInfo.get<std::shared_ptr<FileObject>>(FOLDER_KEY);
            notices.push_back("folder " + (f && *f ? (*f)->path().value_or("?") : "?"));
        });
    NotificationToken copy = NotificationCenter::defaultCenter().observe(
        COPY_NOTIFICATION, [this](const Notification&) { notices.push_back("copy"); });
    Recorder()
    {
        // Only one log sink exists, so a second live Recorder would take the lines, and the first
        // one's destructor would clear the sink for both.
        Log::setSink([this](const std::string& line) { log.push_back(line); });
    }
    ~Recorder() { Log::setSink({}); }
    // Joins with ", ": {"folder /r", "folder /src"} gives "folder /r, folder /src"; no notices
    // give "".
    std::string all() const
    {
        std::string out;
        for (const auto& n : notices) out += (out.empty() ? "" : ", ") + n;
        return out;
    }
};

// "; " matches how the expected storage strings in the tables are written.
std::string joinedBySemicolons(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "; ") + line;
    return out;
}

// Puts records of `folder` on the clipboard as if a browser of `source` had copied or cut them.
void clip(const std::string& folder, const std::vector<std::string>& names, ClipboardMode mode,
          FileSourceKind source = FileSourceKind::LocalFolders)
{
    // Each name becomes a file record under `folder`, e.g. "/src" and "x" give "/src/x"; the
    // folder is also passed as the clipboard's source folder.
    FileSet files;
    for (const auto& name : names) files.insert(FileObject::fileWithPath(folder + "/" + name));
    auto& clipboard = ClipboardManager::sharedManager();
    if (mode == ClipboardMode::Copy) clipboard.copyFiles(files, source, FileObject::folderWithPath(folder));
    else clipboard.cutFiles(files, source, FileObject::folderWithPath(folder));
}

// Names are joined by single spaces in the order the clipboard returns its records; an empty
// clipboard gives "".
std::string clipboardNames()
{
    std::string out;
    for (const auto& f : ClipboardManager::sharedManager().files()) out += (out.empty() ? "" : " ") + f->displayName();
    return out;
}

} // namespace

// Both modes post a single copy notice and make the browser itself the clipboard's source
// delegate; the store sees no request until a paste.
TEST(FileVCOperations, CopyAndCutPutTheSelectionOnTheClipboard)
{
    for (auto mode : {ClipboardMode::Copy, ClipboardMode::Cut}) {
        BrowserEnvironment env(Driver::pad(), store());
        Recorder recorder;
        selectRows(*env.store, {"a.txt", "docs"});
        if (mode == ClipboardMode::Copy) env.store->copySelectedFilesToClipboard();
        else env.store->cutSelectedFilesToClipboard();
        auto& clipboard = ClipboardManager::sharedManager();
        EXPECT_EQ("a.txt docs", clipboardNames());
        EXPECT_EQ(mode, clipboard.mode());
        EXPECT_EQ(FileSourceKind::LocalFolders, clipboard.source());
        EXPECT_EQ("/r", clipboard.sourceFolder()->path().value_or(""));
        EXPECT_EQ(std::static_pointer_cast<ClipboardSourceDelegate>(env.store), clipboard.sourceDelegate());
        EXPECT_EQ("copy", recorder.all());
        EXPECT_TRUE(env.store->storage.empty()); // nothing stored is touched
    }
}

// Whether names clash depends on source store and folder together, not on the path alone.
TEST(FileVCOperations, PasteNamesFollowWhereTheRecordsCameFrom)
{
    struct Case {
        const char* what;
        std::string folder;
        ClipboardMode mode;
        FileSourceKind source;
        std::string storage; // what the store was asked
        bool question;
    };
    const Case cases[] = {
        {"copy into its own folder", "/r", ClipboardMode::Copy, FileSourceKind::LocalFolders,
         "paste a.txt as Copy of File a.txt; paste c.txt as c.txt", false},
        {"cut into its own folder", "/r", ClipboardMode::Cut, FileSourceKind::LocalFolders, "", false},
        // The same path in another store is another folder: its names clash.
        {"copy from another store's /r", "/r", ClipboardMode::Copy, FileSourceKind::YandexDisk, "", true},
        {"copy from another folder", "/other", ClipboardMode::Copy, FileSourceKind::LocalFolders, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserEnvironment env(Driver::pad(), store());
        // Only a.txt exists in /r, so it is the sole possible clash; c.txt is always pasted under
        // its own name.
        clip(c.folder, {"a.txt", "c.txt"}, c.mode, c.source);
        // Either starts pasting right away or raises the overwrite question; the question holds
        // back every storage request.
        env.store->prepareToPasteFromClipBoard();
        env.driver.layout();
        EXPECT_EQ(c.storage, joinedBySemicolons(env.store->storage));
        auto question = env.store->pasteQuestionModalView();
        EXPECT_EQ(c.question, question->isShow());
        if (c.question) {
            EXPECT_EQ("a.txt\n", question->textView()->text());
        }
        // When nothing was pasted and no question was asked, no overlay may be left behind.
        if (!c.question && c.storage.empty()) {
            EXPECT_FALSE(env.hud->isShowing());
        }
        // At this point neither a paste nor a question has taken anything off the clipboard.
        EXPECT_EQ("a.txt c.txt", clipboardNames());
    }
}

// Answers 0, 1 and 2 are overwrite, "Copy of File" names and plain names; c.txt is not in /r, so
// it is pasted as c.txt under every answer.
TEST(FileVCOperations, TheOverwriteQuestionListsEachClashAndPastesAsAnswered)
{
    struct Case {
        int answer;
        std::string storage;
    };
    const Case cases[] = {
        {0, "paste a.txt as a.txt overwriting; paste b.txt as b.txt overwriting; paste c.txt as c.txt overwriting"},
        {1, "paste a.txt as Copy of File a.txt; paste b.txt as Copy of File b.txt; paste c.txt as c.txt"},
        {2, "paste a.txt as a.txt; paste b.txt as b.txt; paste c.txt as c.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        BrowserEnvironment env(Driver::pad(), store());
        clip("/elsewhere", {"a.txt", "b.txt", "c.txt"}, ClipboardMode::Copy);
        env.store->prepareToPasteFromClipBoard();
        auto question = env.store->pasteQuestionModalView();
        ASSERT_TRUE(question->isShow());
        EXPECT_EQ("Some files are already exist!", question->titleLabel()->text());
        // One line per clash, each ending in a newline; c.txt is left out.
        EXPECT_EQ("a.txt\nb.txt\n", question->textView()->text());
        EXPECT_TRUE(env.store->storage.empty());
        env.driver.tap(*question->btns()[size_t(c.answer)]);
        env.driver.layout();
        EXPECT_FALSE(question->isShow());
        EXPECT_EQ(c.storage, joinedBySemicolons(env.store->storage));
    }

    // A tap beside the box pastes nothing.
    BrowserEnvironment env(Driver::pad(), store());
    clip("/elsewhere", {"a.txt"}, ClipboardMode::Copy);
    env.store->prepareToPasteFromClipBoard();
    // The point lies outside the question's box, so the tap dismisses it without an answer.
    env.driver.tap(Point{5, 300});
    env.driver.layout();
    EXPECT_FALSE(env.store->pasteQuestionModalView()->isShow());
    EXPECT_TRUE(env.store->storage.empty());
}

// The per-item reports decide notices, reload, message and what stays on the clipboard once the
// batch ends.
TEST(FileVCOperations, BatchEndsByWhatItsItemsReported)
{
    struct Case {
        const char* what;
        UserInterfaceIdiom idiom;
        ClipboardMode mode;
        FileSourceKind source; // of the clipboard
        std::vector<bool> results;
        std::string notices;
        int reloads;
        std::string message;
        std::string clipboardAfter;
        ClipboardMode modeAfter;
    };
    const auto pad = UserInterfaceIdiom::Pad, phone = UserInterfaceIdiom::Phone;
    const auto copy = ClipboardMode::Copy, cut = ClipboardMode::Cut;
    const auto local = FileSourceKind::LocalFolders, box = FileSourceKind::Box;
    // A cut that fully succeeds empties the clipboard; a fully failed batch keeps the records and
    // reloads nothing.
    const Case cases[] = {
        {"copy, all well", pad, copy, local, {true, true, true}, "folder /r", 1, "", "x y z", copy},
        {"cut, all well: both folders told",
         pad,
         cut,
         local,
         {true, true, true},
         "folder /r, folder /src",
         1,
         "",
         "",
         cut},
        {"cut on the phone: no notices", phone, cut, local, {true, true, true}, "", 1, "", "", cut},
        {"one of three failed",
         pad,
         cut,
         local,
         {true, false, true},
         "folder /r, folder /src",
         1,
         "Failed to copy some files",
         "",
         cut},
        {"all failed: message, overlay gone",
         pad,
         cut,
         local,
         {false, false, false},
         "",
         0,
         "Failed to copy some files",
         "x y z",
         cut},
        // A cut from another store is a copy: the records stay for another paste.
        {"cut across stores", pad, cut, box, {true, true, true}, "folder /r", 1, "", "x y z", copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserEnvironment env(c.idiom == pad ? Driver::pad() : Driver::phone(), store());
        Recorder recorder;
        clip("/src", {"x", "y", "z"}, c.mode, c.source);
        size_t call = 0;
        // The n-th storage request gets results[n], so each table row must list one result per
        // clipboard record.
        env.store->answer = [&](const std::string&) { return c.results[call++]; };
        const int listings = env.store->listings;
        env.store->prepareToPasteFromClipBoard();
        EXPECT_TRUE(env.hud->isShowing());
        // Only a cut from the local store is a move; every other paste is labelled as a copy.
        EXPECT_EQ(c.mode == cut && c.source == local ? "Moving" : "\u0421opying" /* a Cyrillic Es first */,
                  env.hud->labelText());
        // One count per record: three records give 3, and each report lowers it until it reaches 0
        // and the batch ends.
        EXPECT_EQ(3, env.store->progressActionCounter());
        env.driver.layout();
        EXPECT_EQ(0, env.store->progressActionCounter());
        EXPECT_FALSE(env.hud->isShowing());
        EXPECT_EQ(c.notices, recorder.all());
        EXPECT_EQ(c.reloads, env.store->listings - listings);
        EXPECT_EQ(c.message, env.quickMessage->label()->text());
        EXPECT_EQ(c.clipboardAfter, clipboardNames());
        EXPECT_EQ(c.modeAfter, ClipboardManager::sharedManager().mode());
        // The batch flags are static and shared by every browser, so each batch must clear them
        // when it ends or the next one would start with stale results.
        EXPECT_FALSE(FileVC::batchFlags().pasteSuccess || FileVC::batchFlags().pasteFailure);
    }
}

// Deleting follows the same end-of-batch path as pasting, but shows no failure message.
TEST(FileVCOperations, DeleteRenameAndCreateEndThroughDoneAction)
{
    struct Case {
        const char* what;
        std::vector<bool> results;
        std::string notices;
        int reloads;
    };
    const Case cases[] = {
        {"all removed", {true, true, true}, "folder /r", 1},
        {"some failed: reload, no message", {true, false, false}, "folder /r", 1},
        {"all failed: only the overlay goes", {false, false, false}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserEnvironment env(Driver::pad(), store());
        Recorder recorder;
        size_t call = 0;
        env.store->answer = [&](const std::string&) { return c.results[call++]; };
        const int listings = env.store->listings;
        selectRows(*env.store, {"a.txt", "b.txt", "docs"});
        // All three remove requests are issued at once, before any report arrives.
        env.store->deleteSelectedFilesWithProgress();
        EXPECT_EQ("Removing", env.hud->labelText());
        EXPECT_EQ("remove a.txt; remove b.txt; remove docs", joinedBySemicolons(env.store->storage));
        env.driver.layout();
        EXPECT_FALSE(env.hud->isShowing());
        EXPECT_EQ(c.notices, recorder.all());
        EXPECT_EQ(c.reloads, env.store->listings - listings);
        // Unlike a failed paste, a failed delete leaves the quick message empty.
        EXPECT_EQ("", env.quickMessage->label()->text());
    }
}

// With no selection and an empty clipboard neither call starts a batch; only the paste writes a
// log line.
TEST(FileVCOperations, NothingToDoShowsNoOverlay)
{
    BrowserEnvironment env(Driver::pad(), store());
    Recorder recorder;
    env.store->deleteSelectedFilesWithProgress();
    env.store->pasteFromClipBoardWithProgress(false);
    EXPECT_FALSE(env.hud->isShowing());
    EXPECT_EQ("FileVC: No files to paste", joinedBySemicolons(recorder.log));
    EXPECT_TRUE(env.store->storage.empty());
}

TEST(FileVCOperations, CounterNeverGoesBelowZeroAndAReportAtZeroEndsABatch)
{
    BrowserEnvironment env(Driver::pad(), store());
    Recorder recorder;
    // Negative values are clamped, so -5 reads back as 0.
    env.store->setProgressActionCounter(-5);
    EXPECT_EQ(0, env.store->progressActionCounter());

    const int listings = env.store->listings;
    // Passing the browser as owner makes this overlay the browser's batch, which doneAction at
    // count 0 then ends.
    env.appDelegate->showProgressHUDWithText("x", env.store); // a batch of this browser
    // A failing report at count 0 hides the overlay but reloads nothing and posts no notice.
    env.store->doneAction(false);
    EXPECT_FALSE(env.hud->isShowing());
    EXPECT_EQ(listings, env.store->listings);
    // A later successful report still reloads once and posts the folder notice, and the count
    // stays at 0.
    env.store->doneAction(true);
    EXPECT_EQ(listings + 1, env.store->listings);
    EXPECT_EQ("folder /r", recorder.all());
    EXPECT_EQ(0, env.store->progressActionCounter());
}

// A report that arrives after cleanFileVC has torn the views down must still take the overlay
// away.
TEST(FileVCOperations, BatchEndingAfterTheViewsAreGoneHidesTheOverlay)
{
    BrowserEnvironment env(Driver::pad(), store());
    env.store->newFolderWithProgress("New Folder");
    EXPECT_TRUE(env.hud->isShowing());
    env.store->cleanFileVC();
    env.driver.layout();
    EXPECT_FALSE(env.hud->isShowing());
}

// OK is enabled only for a non-blank name without "/" that no listed record has after the
// extension is put back.
TEST(FileVCOperations, RenameDialogEnablesOkOnlyForAFreeSafeName)
{
    struct Case {
        std::string selected;
        std::string shown; // the dialog's starting text
        std::string typed;
        bool enabled;
        std::string renamedTo;
    };
    // The dialog shows a file's name without its extension and adds it back afterwards, so ".."
    // becomes "...txt" for a.txt, but stays ".." for README and is refused.
    const Case cases[] = {
        {"a.txt", "a", "", false, ""}, // the unchanged name is taken
        {"a.txt", "a", "c", true, "c.txt"},
        {"a.txt", "a", "   ", false, ""},
        {"a.txt", "a", "b", false, ""}, // b.txt is listed
        {"a.txt", "a", "x/y", false, ""},
        {"a.txt", "a", "..", true, "...txt"}, // one safe name after the extension joins
        {"README", "README", "NOTES", true, "NOTES"},
        {"README", "README", "..", false, ""},
        {"docs", "docs", "papers.v2", true, "papers.v2"}, // a folder gains no extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected + " <- '" + c.typed + "'");
        BrowserEnvironment env(Driver::pad(), store());
        selectRows(*env.store, {c.selected});
        env.store->prepareToRename();
        auto dialog = env.store->renameModalView();
        ASSERT_TRUE(dialog->isShow());
        EXPECT_EQ("New Name", dialog->titleLabel()->text());
        EXPECT_EQ(c.shown, dialog->textField()->text());
        EXPECT_FALSE(dialog->btns()[0]->isEnabled());
        if (!c.typed.empty()) {
            env.driver.tap(*dialog->textField());
            // Clears the starting text one character at a time, e.g. "README" takes six deletes,
            // before typing the new name.
            env.driver.deleteBackward(int(c.shown.size()));
            env.driver.typeText(c.typed);
        }
        EXPECT_EQ(c.enabled, dialog->btns()[0]->isEnabled());
        // A disabled OK is not tapped, so nothing is renamed in those rows.
        if (!c.enabled) continue;
        env.driver.tap(*dialog->btns()[0]);
        EXPECT_EQ("rename " + c.selected + " to " + c.renamedTo, joinedBySemicolons(env.store->storage));
    }
}

// Renaming needs exactly one selected record; none and two both leave the dialog closed and log
// the same line.
TEST(FileVCOperations, RenameWantsExactlyOneSelectedRecord)
{
    for (std::vector<std::string> selection : {std::vector<std::string>{}, {"a.txt", "b.txt"}}) {
        BrowserEnvironment env(Driver::pad(), store());
        Recorder recorder;
        selectRows(*env.store, selection);
        env.store->prepareToRename();
        EXPECT_FALSE(env.store->renameModalView()->isShow());
        EXPECT_EQ("FileVC: Couldn't rename: selected files count != 1", joinedBySemicolons(recorder.log));
    }
}

// Mission 1 unzips the single record under FILE_KEY; mission 0 zips the set with the typed
// password; mission 7 closes the dialog and runs nothing.
TEST(FileVCOperations, PasswordDialogStartsEmptyHidesTheTextAndActsOnItsMission)
{
    struct Case {
        int mission;
        std::string command;
    };
    const Case cases[] = {{1, "unZip a.txt with password"}, {0, "zip a.txt b.txt with password s3"}, {7, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mission);
        BrowserEnvironment env(Driver::pad(), store());
        auto dialog = env.store->passwordModalView();
        dialog->userInfo().set("passwordMission", c.mission);
        // Mission 1 expects one record under FILE_KEY; the others get a set of two.
        if (c.mission == 1) dialog->userInfo().set(FILE_KEY, FileObject::fileWithPath("/r/a.txt"));
        else
            dialog->userInfo().set(FILE_KEY,
                                   FileSet{FileObject::fileWithPath("/r/a.txt"), FileObject::fileWithPath("/r/b.txt")});
        dialog->show();
        EXPECT_EQ("Enter Password", dialog->titleLabel()->text());
        EXPECT_EQ("", dialog->textField()->text());
        EXPECT_TRUE(dialog->textField()->isSecureTextEntry());
        EXPECT_FALSE(dialog->btns()[0]->isEnabled());
        env.driver.tap(*dialog->textField());
        // A password of only spaces keeps OK disabled, just as an empty field does.
        env.driver.typeText("  ");
        EXPECT_FALSE(dialog->btns()[0]->isEnabled());
        env.driver.deleteBackward(2);
        env.driver.typeText("s3");
        EXPECT_TRUE(dialog->btns()[0]->isEnabled());
        env.driver.tap(*dialog->btns()[0]);
        EXPECT_FALSE(dialog->isShow());
        EXPECT_EQ(c.command, joinedBySemicolons(env.store->commands));
    }
}

TEST(FileVCOperations, NewTextFileTakesTheFirstFreeNumberAndHoldsOneBlank)
{
    // The default name is text.txt; when it is listed, the first free numbered name, text 1.txt,
    // is used; the new file holds a single space.
    for (bool taken : {false, true}) {
        auto s = store();
        if (taken) s->tree["/r"].push_back({"text.txt"});
        BrowserEnvironment env(Driver::pad(), s);
        auto dialog = env.store->addFileModalView();
        dialog->show();
        // The first subview of the add-buttons view is the button that makes a text file.
        auto button = std::dynamic_pointer_cast<Button>(env.store->addFilesBtnsView()->subviews()[0]);
        env.driver.tap(*button);
        EXPECT_FALSE(dialog->isShow());
        EXPECT_EQ(taken ? "newFile text 1.txt = ' '" : "newFile text.txt = ' '",
                  joinedBySemicolons(env.store->storage));
    }
}

TEST(FileVCOperations, AddFileDialogHoldsTheAddButtonsInItsBox)
{
    BrowserEnvironment env(Driver::pad(), store());
    auto dialog = env.store->addFileModalView();
    EXPECT_EQ("New File", dialog->titleLabel()->text());
    // The dialog has no buttons of its own; the add buttons sit inside its content view.
    EXPECT_TRUE(dialog->btns().empty());
    auto buttons = env.store->addFilesBtnsView();
    EXPECT_EQ(static_cast<View*>(dialog->contentView().get()), buttons->superview().get());
    const Size box = dialog->contentView()->frame().size;
    // Centred across the box and placed at height / 2.5: in a box 250 high the buttons start at y
    // = 100.
    EXPECT_DOUBLE_EQ(box.width / 2 - buttons->frame().width() / 2, buttons->frame().x());
    EXPECT_DOUBLE_EQ(box.height / 2.5, buttons->frame().y());
}

// A single rename or create counts one, shows its own label and issues its storage request at
// once.
TEST(FileVCOperations, EachOperationShowsItsTextAndCountsOne)
{
    struct Case {
        std::function<void(FakeStore&)> start;
        std::string text;
        std::string storage;
    };
    const Case cases[] = {
        {[](FakeStore& s) { s.renameFileWithProgress(FileObject::fileWithPath("/r/a.txt"), "c.txt"); }, "Renaming",
         "rename a.txt to c.txt"},
        {[](FakeStore& s) { s.newFolderWithProgress("New Folder"); }, "Creating", "newFolder New Folder"},
        {[](FakeStore& s) { s.newFileWithProgress("n.bin", "data"); }, "Creating", "newFile n.bin = 'data'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BrowserEnvironment env(Driver::pad(), store());
        c.start(*env.store);
        EXPECT_EQ(c.text, env.hud->labelText());
        EXPECT_EQ(1, env.store->progressActionCounter());
        EXPECT_EQ(c.storage, joinedBySemicolons(env.store->storage));
        env.driver.layout();
        EXPECT_EQ(0, env.store->progressActionCounter());
        EXPECT_FALSE(env.hud->isShowing());
    }
}

TEST(FileVCOperations, CopyNamesOfOnePasteNeverCollide)
{
    // "a.txt" becomes "Copy of File a 1.txt" (its first copy name is listed), which is also the first
    // copy name of "a 1.txt": into the same folder, and through the question's "Copy of File".
    for (bool viaQuestion : {false, true}) {
        SCOPED_TRACE(viaQuestion ? "Copy of File" : "same folder");
        auto s = store();
        // The listed "Copy of File a.txt" pushes a.txt's copy name on to "Copy of File a 1.txt".
        s->tree["/r"] = {{"a.txt"}, {"a 1.txt"}, {"Copy of File a.txt"}};
        BrowserEnvironment env(Driver::pad(), s);
        clip(viaQuestion ? "/elsewhere" : "/r", {"a.txt", "a 1.txt"}, ClipboardMode::Copy);
        env.store->prepareToPasteFromClipBoard();
        // Answer index 1 is the "Copy of File" choice, given directly rather than by a tap.
        if (viaQuestion) env.store->modalViewClickedBtnAtIndex(*env.store->pasteQuestionModalView(), 1);
        // The second record skips "Copy of File a 1.txt" because the first record of this paste
        // already claimed it, so it ends at "a 1 1.txt".
        EXPECT_EQ("paste a.txt as Copy of File a 1.txt; paste a 1.txt as Copy of File a 1 1.txt",
                  joinedBySemicolons(env.store->storage));
    }
}
