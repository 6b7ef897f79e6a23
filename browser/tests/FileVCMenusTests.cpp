#include "browser/tests/FolderTestSupport.h"
#include "browser/tests/MenuTestSupport.h"

#include "shell/HelpView.h"
#include "shell/Notifications.h"
#include "shell/PopoverContent.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// /r: a folder, a text, an image, two archives and a folder named like one; /r/E is empty.
std::shared_ptr<MenuStore> menuStore()
{
    // A and x.zip are folders (second field true), so x.zip is a folder named like an archive;
    // ArchiveButtonExtractsOneArchiveAtOnce depends on it getting the menu rather than an
    // extraction.
    auto store = MenuStore::create("/r");
    store->tree["/r"] = {{"A", true}, {"a.txt"}, {"b.jpg"}, {"Backup.ZIP"}, {"x.zip", true}, {"old.rar"}};
    // An empty listing for /r/E, which AddDeleteAndArchiveMenus opens to bring up the empty-folder
    // view.
    store->tree["/r/E"] = {};
    return store;
}

bool isPad(const DriverOptions& options)
{
    return options.idiom == UserInterfaceIdiom::Pad;
}

void putElsewhereFileOnClipboard()
{
    FileSet files;
    files.insert(FileObject::fileWithPath("/elsewhere/z.txt"));
    ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::Dropbox,
                                                FileObject::folderWithPath("/elsewhere"));
}

// The titles of the menu the tool-bar button opens: the popover's on the iPad, the sheet's on the
// iPhone; "(disabled)" when the button takes no tap.
std::string openMenu(MenuEnvironment& env, int tag)
{
    auto button = env.store->toolBar()->button(tag);
    // A disabled button returns before any tap, so no menu opens and no highlight is set; callers
    // can test the highlight for "" afterwards.
    if (!button->isEnabled()) return "(disabled)";
    env.driver.tap(*button);
    env.driver.advance(1);
    // The idiom is read from Device::current() rather than from the environment's options, and the
    // phone's sheet titles come back with " | Cancel" at their end.
    return Device::current().isPad() ? popoverTitles(env.driver) : sheetTitles(env.driver);
}

// Taps the entry of that title in the open menu.
void tapEntry(Driver& driver, const std::string& title)
{
    std::shared_ptr<View> entry;
    // A visible sheet is searched first and the popover only otherwise; with two entries of one
    // title the loop does not stop, so the last match is the one tapped.
    if (auto sheet = driver.find<ActionSheet>(); sheet && sheet->isVisible()) {
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title) entry = sheet->buttons()[size_t(i)];
    } else {
        for (auto& button : popoverButtons(driver))
            if (button->currentTitle() == title) entry = button;
    }
    // An ASSERT in a void helper leaves only this helper, and the test then goes on; the streamed
    // title names the entry that was not found.
    ASSERT_TRUE(entry) << title;
    driver.tap(*entry);
    driver.advance(1);
}

void tapEntry(MenuEnvironment& env, const std::string& title)
{
    tapEntry(env.driver, title);
}

// Closes the open menu without an entry: a tap outside the popover, or the sheet's Cancel.
void closeMenu(MenuEnvironment& env)
{
    // On the pad the point 700,900 is taken to lie outside the popover; a phone sheet has no such
    // outside area, so its Cancel entry is used.
    if (Device::current().isPad()) {
        env.driver.tap(Point{700, 900});
        env.driver.advance(1);
    } else {
        tapEntry(env, "Cancel");
    }
}

std::string clipboardContents()
{
    auto& clipboard = ClipboardManager::sharedManager();
    // Any mode other than Copy reads as "cut", and each file's display name follows after a space,
    // e.g. "copy a.txt b.jpg".
    std::string out = clipboard.mode() == ClipboardMode::Copy ? "copy" : "cut";
    for (const auto& file : clipboard.files()) out += " " + file->displayName();
    return out;
}

} // namespace

TEST(FileVCMenus, CopyMenuFollowsClipboardAndSelection)
{
    struct Case {
        bool clipboard;
        std::vector<std::string> selected;
        std::string titles;
    };
    // Rename appears only with exactly one row selected and Paste only with a file on the
    // clipboard; with neither a selection nor a clipboard the button takes no tap.
    const Case cases[] = {
        {false, {}, "(disabled)"},
        {true, {}, "Paste"},
        {false, {"a.txt", "b.jpg"}, "Copy Cut"},
        {false, {"a.txt"}, "Copy Cut Rename"},
        {true, {"a.txt", "b.jpg"}, "Copy Cut Paste"},
        {true, {"a.txt"}, "Copy Cut Paste Rename"},
    };
    for (auto options : {Driver::pad(), Driver::phone()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.titles);
            MenuEnvironment env(options, menuStore());
            if (c.clipboard) putElsewhereFileOnClipboard();
            selectRows(*env.store, c.selected);
            const bool none = c.titles == "(disabled)";
            // Phone sheets end in " | Cancel", but a disabled button opens no sheet, so its
            // expected text stays "(disabled)".
            EXPECT_EQ(isPad(options) || none ? c.titles : c.titles + " | Cancel", openMenu(env, ToolBarBtnTags::Copy));
            // An opened Copy menu leaves the Copy button highlighted, which reads as "2"; a
            // disabled button leaves no highlight.
            EXPECT_EQ(none ? "" : "2", highlighted(*env.store));
        }
    }
}

TEST(FileVCMenus, ShareMenuOffersMailAndSave)
{
    struct Case {
        bool mail;
        std::vector<std::string> selected;
        std::string titles;
    };
    // Save needs exactly one image; Mail needs an account and at least one file, a folder alone
    // ("A") leaving Share disabled; without an account and without a lone image nothing is
    // offered.
    const Case cases[] = {
        {false, {"b.jpg"}, "Save"},
        {true, {"a.txt"}, "Mail"},
        {true, {"b.jpg"}, "Mail Save"},
        {true, {"A", "a.txt"}, "Mail"},
        {true, {"A"}, "(disabled)"},
        {false, {"a.txt"}, "(disabled)"},
        {false, {"b.jpg", "a.txt"}, "(disabled)"},
    };
    for (auto options : {Driver::pad(), Driver::phone()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.titles);
            MenuEnvironment env(options, menuStore());
            // The account is set before the selection, so the button state computed on selecting
            // already knows it.
            env.store->setMailAccount(c.mail);
            selectRows(*env.store, c.selected);
            const bool none = c.titles == "(disabled)";
            EXPECT_EQ(isPad(options) || none ? c.titles : c.titles + " | Cancel", openMenu(env, ToolBarBtnTags::Share));
        }
    }
}

TEST(FileVCMenus, AddDeleteAndArchiveMenus)
{
    for (auto options : {Driver::pad(), Driver::phone()}) {
        // On the phone every opened sheet carries " | Cancel" after its own entries, so the
        // expected titles get this suffix.
        const std::string cancel = isPad(options) ? "" : " | Cancel";
        MenuEnvironment env(options, menuStore());
        auto& store = *env.store;
        store.archives = true;
        EXPECT_EQ("Folder File" + cancel, openMenu(env, ToolBarBtnTags::Add));
        // On the pad "File" opens the add-file dialog; it is hidden when shown so that it does not
        // cover the menus opened next, while the phone simply cancels.
        tapEntry(env, isPad(options) ? "File" : "Cancel");
        if (auto dialog = store.addFileModalView(); dialog->isShow()) dialog->hide();

        // Two files are selected, so both Delete and Archive take a tap.
        selectRows(store, {"a.txt", "b.jpg"});
        EXPECT_EQ(isPad(options) ? "Delete" : "Delete | Cancel", openMenu(env, ToolBarBtnTags::Delete));
        closeMenu(env);
        EXPECT_EQ("Archive With Password" + cancel, openMenu(env, ToolBarBtnTags::Archive));
        closeMenu(env);
        if (isPad(options)) {
            // Built once: the same popovers and panels, in their looks.
            auto deleteMenu = store.popoverControllerDelete();
            auto archiveMenu = store.popoverControllerArchive();
            EXPECT_EQ(deleteMenu, store.popoverControllerDelete());
            EXPECT_EQ(archiveMenu, store.popoverControllerArchive());
            EXPECT_EQ(PopoverBgViewToolbarRed, deleteMenu->popoverBackgroundViewClass());
            EXPECT_EQ(PopoverBgViewToolbarDark, archiveMenu->popoverBackgroundViewClass());
            auto archivePanel = std::dynamic_pointer_cast<PopoverContent>(archiveMenu->contentViewController());
            ASSERT_TRUE(archivePanel);
            // Sizes print through operator<< as "WxH"; the archive popover is 170 wide, twice the
            // 85 of a button, at the same height of 25.
            EXPECT_EQ("85x25", (std::ostringstream() << archivePanel->btnSize()).str());
            EXPECT_EQ("170x25", (std::ostringstream() << archiveMenu->popoverContentSize()).str());
            auto deletePanel = std::dynamic_pointer_cast<PopoverContent>(deleteMenu->contentViewController());
            EXPECT_EQ("ToolbarRedPopoverBtn", deletePanel->btnBackgroundImage()->name());
            EXPECT_FALSE(deletePanel->dividerImage());
        }

        // In an empty folder its own view offers the file buttons: the menu only "Folder".
        auto empty = FileObject::folderWithPath("/r/E");
        empty->setIsFolder(true);
        store.setCurrentFolder(empty);
        // Advancing lets the empty-folder view come up before it is checked.
        env.driver.advance(1);
        ASSERT_TRUE(store.emptyFolderView() && !store.emptyFolderView()->isHidden());
        EXPECT_EQ("Folder" + cancel, openMenu(env, ToolBarBtnTags::Add));
    }
}

TEST(FileVCMenus, EntriesRunTheirCommandsAndClearTheHighlight)
{
    struct Case {
        int tag;
        std::vector<std::string> selected;
        const char* entry;
        std::string expected; // the store's storage or command line, or what changed
    };
    // Each expected text names the channel the entry went through, in the form the checks below
    // build: storage call, command line, clipboard contents or the title of the shown dialog.
    const Case cases[] = {
        {ToolBarBtnTags::Add, {}, "Folder", "storage: newFolder New Folder"},
        {ToolBarBtnTags::Add, {}, "File", "dialog: New File"},
        {ToolBarBtnTags::Delete, {"a.txt"}, "Delete", "storage: remove a.txt"},
        {ToolBarBtnTags::Copy, {"a.txt", "b.jpg"}, "Copy", "clipboard: copy a.txt b.jpg"},
        {ToolBarBtnTags::Copy, {"a.txt"}, "Cut", "clipboard: cut a.txt"},
        {ToolBarBtnTags::Copy, {"a.txt"}, "Rename", "dialog: New Name"},
        {ToolBarBtnTags::Share, {"a.txt"}, "Mail", "command: sendMail a.txt"},
        {ToolBarBtnTags::Share, {"b.jpg"}, "Save", "command: saveToCameraRoll b.jpg"},
        {ToolBarBtnTags::Archive, {"a.txt", "b.jpg"}, "Archive", "command: zip a.txt b.jpg without password"},
        {ToolBarBtnTags::Archive, {"a.txt", "b.jpg"}, "With Password", "dialog: Enter Password, mission 0, 2 files"},
    };
    for (auto options : {Driver::pad(), Driver::phone()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.entry);
            MenuEnvironment env(options, menuStore());
            auto& store = *env.store;
            // Archives and mail are both switched on, so every entry named in the cases is on
            // offer.
            store.archives = true;
            store.setMailAccount(true);
            selectRows(store, c.selected);
            openMenu(env, c.tag);
            // Opening a menu highlights the button with that tag.
            EXPECT_EQ(std::to_string(c.tag), highlighted(store));
            tapEntry(env, c.entry);
            env.driver.advance(1);

            std::string got;
            // The first non-empty source wins in this order: storage, commands, clipboard, then a
            // shown modal dialog; an entry that touches several is reported by the first only.
            if (!store.storage.empty()) got = "storage: " + store.storage.back();
            else if (!store.commands.empty()) got = "command: " + store.commands.back();
            else if (!ClipboardManager::sharedManager().isFree()) got = "clipboard: " + clipboardContents();
            else if (auto dialog = env.driver.find<ModalView>(); dialog && dialog->isShow()) {
                got = "dialog: " + dialog->titleLabel()->text();
                // Only the password dialog carries the mission key; its file count comes from
                // FILE_KEY and reads 0 when that entry is absent.
                if (auto* mission = dialog->userInfo().get<int64_t>(FileVC::PasswordMissionKey)) {
                    got += ", mission " + std::to_string(*mission);
                    auto* files = dialog->userInfo().get<FileSet>(FILE_KEY);
                    got += ", " + std::to_string(files ? files->size() : 0) + " files";
                }
            }
            EXPECT_EQ(c.expected, got);
            // After any entry no button stays highlighted and neither a popover nor a sheet is
            // left open.
            EXPECT_EQ("", highlighted(store));
            EXPECT_EQ("(none)", popoverTitles(env.driver));
            EXPECT_EQ("(none)", sheetTitles(env.driver));
        }
    }
}

TEST(FileVCMenus, NewFolderTakesTheNextFreeName)
{
    auto store = menuStore();
    // With "New Folder" and "New Folder 1" already taken, the next free name is "New Folder 2".
    store->tree["/r"].push_back({"New Folder", true});
    store->tree["/r"].push_back({"New Folder 1", true});
    MenuEnvironment env(Driver::pad(), store);
    openMenu(env, ToolBarBtnTags::Add);
    tapEntry(env, "Folder");
    ASSERT_FALSE(store->storage.empty());
    EXPECT_EQ("newFolder New Folder 2", store->storage.back());
}

TEST(FileVCMenus, AnEntryRunsTheCommandItsButtonShows)
{
    // "Mail" was offered; the mail account went away before the tap. The shown command runs, it does
    // not turn into the "Save" that the menu would offer now.
    MenuEnvironment env(Driver::pad(), menuStore());
    auto& store = *env.store;
    store.setMailAccount(true);
    selectRows(store, {"b.jpg"});
    // ASSERT_EQ ends the test at once if the menu did not offer both entries.
    ASSERT_EQ("Mail Save", openMenu(env, ToolBarBtnTags::Share));
    // The account goes away only after the menu was built, with its Mail entry already shown.
    store.setMailAccount(false);
    tapEntry(env, "Mail");
    EXPECT_EQ(std::vector<std::string>{"sendMail b.jpg"}, store.commands);
}

TEST(FileVCMenus, SaveWithOtherThanOneSelectedStopsAndLogs)
{
    for (auto options : {Driver::pad(), Driver::phone()}) {
        MenuEnvironment env(options, menuStore());
        auto& store = *env.store;
        selectRows(store, {"b.jpg"});
        openMenu(env, ToolBarBtnTags::Share);
        selectRows(store, {"a.txt"}); // the selection changed under the open menu
        // Log lines are captured only from here on, so exactly the one line from the Save tap is
        // expected.
        LogCapture log;
        tapEntry(env, "Save");
        EXPECT_TRUE(store.commands.empty());
        EXPECT_EQ(std::vector<std::string>{"FileVC: Couldn't save to camera roll: selected files count != 1"},
                  log.lines());
        // The popover stays open; the sheet is gone but its button stays highlighted.
        EXPECT_EQ("1", highlighted(store));
        // On the pad the popover stays open showing Save; on the phone the sheet is gone while the
        // Share highlight ("1") stays.
        EXPECT_EQ(isPad(options) ? "Save" : "(none)", popoverTitles(env.driver));
    }
}

TEST(FileVCMenus, HighlightClearedByOutsideTapCancelAndTurn)
{
    {
        // Two panes with their own stores on the pad; only the master pane is driven here.
        PanesEnvironment env(menuStore(), menuStore());
        auto& store = *env.master;
        selectRows(store, {"a.txt"});
        env.driver.tap(*store.toolBar()->btnCCP());
        env.driver.advance(1);
        EXPECT_EQ("Copy Cut Rename", popoverTitles(env.driver));
        EXPECT_EQ("2", highlighted(store));
        env.driver.tap(Point{700, 900}); // outside the popover
        env.driver.advance(1);
        EXPECT_EQ("", highlighted(store));
        EXPECT_EQ("(none)", popoverTitles(env.driver));

        // A turn closes Delete (and its highlight) but leaves Share open.
        env.driver.tap(*store.toolBar()->btnDelete());
        env.driver.advance(1);
        EXPECT_EQ("4", highlighted(store));
        env.driver.setOrientation(Orientation::LandscapeLeft);
        env.driver.advance(1);
        EXPECT_EQ("", highlighted(store));
        EXPECT_EQ("(none)", popoverTitles(env.driver));
        // selectedFilesDidModify refreshes the button states after the account was set, so Share
        // takes the tap.
        store.setMailAccount(true);
        store.selectedFilesDidModify();
        env.driver.tap(*store.toolBar()->btnShare());
        env.driver.advance(1);
        env.driver.setOrientation(Orientation::Portrait);
        env.driver.advance(1);
        // After two turns the Share popover is still open and its button still highlighted.
        EXPECT_EQ("1", highlighted(store));
        EXPECT_EQ("Mail", popoverTitles(env.driver));
    }
    {
        MenuEnvironment env(Driver::phone(), menuStore());
        auto& store = *env.store;
        selectRows(store, {"a.txt"});
        // On the phone each sheet's Cancel clears the highlight and leaves storage untouched.
        for (int tag : {ToolBarBtnTags::Add, ToolBarBtnTags::Copy, ToolBarBtnTags::Delete}) {
            openMenu(env, tag);
            EXPECT_EQ(std::to_string(tag), highlighted(store));
            tapEntry(env, "Cancel");
            EXPECT_EQ("", highlighted(store));
            EXPECT_TRUE(store.storage.empty());
        }
    }
}

TEST(FileVCMenus, ArchiveButtonExtractsOneArchiveAtOnce)
{
    struct Case {
        std::vector<std::string> selected;
        std::string command;
        std::string menu;
    };
    // An archive with an upper-case extension and a rar are extracted on the tap itself; the
    // folder x.zip and a two-archive selection get the menu instead.
    const Case cases[] = {
        {{"Backup.ZIP"}, "unZip Backup.ZIP without password", "(none)"},
        {{"old.rar"}, "unRar old.rar", "(none)"},
        {{"x.zip"}, "", "Archive With Password"},
        {{"Backup.ZIP", "old.rar"}, "", "Archive With Password"},
    };
    for (auto options : {Driver::pad(), Driver::phone()}) {
        for (const auto& c : cases) {
            // The trace names the first selected row; every case selects at least one.
            SCOPED_TRACE(c.selected.front());
            MenuEnvironment env(options, menuStore());
            auto& store = *env.store;
            store.archives = true;
            selectRows(store, c.selected);
            const std::string menu = openMenu(env, ToolBarBtnTags::Archive);
            // An extraction shows up as the last command; an opened menu runs none.
            EXPECT_EQ(c.command, store.commands.empty() ? "" : store.commands.back());
            EXPECT_EQ(c.menu == "(none)" || isPad(options) ? c.menu : c.menu + " | Cancel", menu);
            // Archive's highlight reads "3" only while its menu is open.
            EXPECT_EQ(c.menu == "(none)" ? "" : "3", highlighted(store));
        }
    }
}

TEST(FileVCMenus, HelpCoversTheSplitViewOnPadAndTheBrowserOnPhone)
{
    for (auto options : {Driver::pad(), Driver::phone()}) {
        MenuEnvironment env(options, menuStore());
        auto& store = *env.store;
        env.driver.tap(*store.toolBar()->btnHelp());
        // The pad's help overlay covers the whole split view, the phone's only the browser's view;
        // the overlay is the last subview added.
        auto covered = isPad(options) ? env.split->view() : store.view();
        auto help = std::dynamic_pointer_cast<HelpView>(covered->subviews().back());
        ASSERT_TRUE(help);
        // The help frame must equal the covered view's bounds.
        EXPECT_EQ(str(covered->bounds()), str(help->frame()));
        EXPECT_EQ("", highlighted(store));
        env.driver.tap(Point{200, 300});
        // A single tap anywhere removes the overlay from its superview, without an advance.
        EXPECT_FALSE(help->superview());
    }
}

TEST(FileVCMenus, ButtonStates)
{
    struct Case {
        bool archives, mail, clipboard;
        std::vector<std::string> selected;
        // One token per button tag from 0 to 5: the tag when enabled, "." when not.
        std::string enabled;
    };
    const Case cases[] = {
        {true, true, false, {}, "0 . . . . 5"},         {true, true, true, {}, "0 . 2 . . 5"},
        {true, false, false, {"a.txt"}, "0 . 2 3 4 5"}, {false, false, false, {"b.jpg"}, "0 1 2 . 4 5"},
        {false, true, false, {"a.txt"}, "0 1 2 . 4 5"}, {true, true, false, {"A"}, "0 . 2 3 4 5"},
    };
    for (const auto& c : cases) {
        MenuEnvironment env(Driver::pad(), menuStore());
        auto& store = *env.store;
        store.archives = c.archives;
        store.setMailAccount(c.mail);
        if (c.clipboard) putElsewhereFileOnClipboard();
        selectRows(store, c.selected);
        // selectedFilesDidModify recomputes the states after the flags were set.
        store.selectedFilesDidModify();
        EXPECT_EQ(c.enabled, enabledButtons(store));
    }

    MenuEnvironment env(Driver::pad(), menuStore());
    auto& store = *env.store;
    // The clipboard alone enables Copy, and its clearing disables it again.
    putElsewhereFileOnClipboard();
    EXPECT_EQ("0 . 2 . . 5", enabledButtons(store));
    ClipboardManager::sharedManager().clear();
    EXPECT_EQ("0 . . . . 5", enabledButtons(store));
    // A mail account set up while the application was away enables Share on the way back.
    selectRows(store, {"a.txt"});
    // Character 2 is Share's token, reading "." or "1".
    EXPECT_EQ(".", enabledButtons(store).substr(2, 1));
    store.setMailAccount(true);
    // Only the foreground notification makes the browser read the new mail account.
    NotificationCenter::defaultCenter().post(Application::WillEnterForegroundNotification, nullptr);
    EXPECT_EQ("1", enabledButtons(store).substr(2, 1));
}

TEST(FileVCMenus, CopyAndDragNoticesFromTheOtherPane)
{
    MenuEnvironment env(Driver::pad(), menuStore());
    auto& store = *env.store;
    // The address of a local int serves as a notification object that is not this store, standing
    // for the other pane.
    const int otherPane = 0;
    auto& center = NotificationCenter::defaultCenter();

    // Nothing in the clipboard: nothing opens.
    center.post(COPY_NOTIFICATION, &otherPane);
    EXPECT_EQ("(none)", popoverTitles(env.driver));
    putElsewhereFileOnClipboard();
    // The browser's own post opens nothing either.
    store.copySelectedFilesToClipboard();
    EXPECT_EQ("(none)", popoverTitles(env.driver));
    putElsewhereFileOnClipboard();
    // A copy notice from another pane, with the clipboard filled, opens a Paste popover and
    // highlights Copy ("2").
    center.post(COPY_NOTIFICATION, &otherPane);
    env.driver.advance(1);
    EXPECT_EQ("Paste", popoverTitles(env.driver));
    EXPECT_EQ("2", highlighted(store));

    // Dragged files are pasted here; an own drag notice pastes nothing.
    center.post(DRAG_FILES_NOTIFICATION, static_cast<const FileVC*>(&store));
    EXPECT_TRUE(store.storage.empty());
    center.post(DRAG_FILES_NOTIFICATION, &otherPane);
    env.driver.advance(1);
    // The clipboard's file is pasted under its own name.
    EXPECT_EQ(std::vector<std::string>{"paste z.txt as z.txt"}, store.storage);
}

TEST(FileVCMenus, CopyInTheMasterPaneOffersPasteInTheDetailPane)
{
    // The detail pane is rooted at /d; reloadFiles runs after its listing is set, so the row
    // exists.
    PanesEnvironment env(menuStore(), MenuStore::create("/d"));
    auto& master = *env.master;
    env.detail->tree["/d"] = {{"other.txt"}};
    env.detail->reloadFiles();
    selectRows(master, {"a.txt", "b.jpg"});
    env.driver.tap(*master.toolBar()->btnCCP());
    env.driver.advance(1);
    tapEntry(env.driver, "Copy");
    // Copy in the master clears its own highlight and opens Paste in the detail pane, highlighting
    // its button there.
    EXPECT_EQ("", highlighted(master));
    EXPECT_EQ("Paste", popoverTitles(env.driver));
    EXPECT_EQ("2", highlighted(*env.detail));
    tapEntry(env.driver, "Paste");
    EXPECT_EQ((std::vector<std::string>{"paste a.txt as a.txt", "paste b.jpg as b.jpg"}), env.detail->storage);
}

// The Paste menu that opened by itself in the other pane never costs the user a tap: a tap anywhere
// else closes it and still does what it was meant to (here: ticks a row's check box, in either pane).
TEST(FileVCMenus, TapAfterCopyReachesItsTargetAndClosesTheOfferedPaste)
{
    struct Case {
        const char* pane;
        const char* row;
    };
    // The same flow is run once with the tap in the master pane and once in the detail pane.
    for (const Case c : {Case{"master", "b.jpg"}, Case{"detail", "other.txt"}}) {
        SCOPED_TRACE(c.pane);
        PanesEnvironment env(menuStore(), MenuStore::create("/d"));
        env.detail->tree["/d"] = {{"other.txt"}};
        env.detail->reloadFiles();
        selectRows(*env.master, {"a.txt"});
        env.driver.tap(*env.master->toolBar()->btnCCP());
        env.driver.advance(1);
        tapEntry(env.driver, "Copy");
        env.driver.advance(1);
        ASSERT_EQ("Paste", popoverTitles(env.driver));

        // The master is cast to FileVC& so both arms of the conditional share one type.
        FileVC& store = std::string(c.pane) == "master" ? static_cast<FileVC&>(*env.master) : *env.detail;
        const auto& list = *store.currentFileList();
        // The row's position in the current list gives its IndexPath.
        const auto found = std::find_if(list.begin(), list.end(), [&](auto& f) { return f->displayName() == c.row; });
        ASSERT_NE(list.end(), found);
        auto cell = store.tableView()->cellForRowAtIndexPath(IndexPath::forRow(int(found - list.begin()), 0));
        ASSERT_TRUE(cell);
        const Rect listFrame = env.driver.frameInWindow(*store.tableView());
        // The tap lands 20 points in from the list's left edge, on the row's centre line.
        env.driver.tap(Point{listFrame.x() + 20, env.driver.centerInWindow(*cell).y});
        env.driver.advance(1);
        EXPECT_EQ("(none)", popoverTitles(env.driver));
        EXPECT_EQ("", highlighted(*env.detail));
        bool ticked = false;
        // The tap counts as reaching its row when that row is among the selected files.
        for (const auto& file : store.selectedFiles()) ticked = ticked || file->displayName() == c.row;
        EXPECT_TRUE(ticked) << "the tap after Copy was taken by the offered menu";
    }
}

// A store whose answers reach it only while it lives, as the cloud stores' do (their clients hold them
// weakly); each answer waits in `answers` (the test's) until the test lets it go.
class WeaklyAnsweredStore : public MenuStore {
public:
    // Roots the store at /r as the master pane with two files, keeping the test's answer queue.
    static std::shared_ptr<WeaklyAnsweredStore> create(std::shared_ptr<std::vector<std::function<void()>>> answers)
    {
        auto store = std::make_shared<WeaklyAnsweredStore>();
        store->setRootFolder(FileObject::folderWithPath("/r"));
        store->setIsMaster(true);
        store->tree["/r"] = {{"a.txt"}, {"b.txt"}};
        store->answers_ = std::move(answers);
        return store;
    }
    void remove(const std::shared_ptr<FileObject>& file) override
    {
        storage.push_back("remove " + file->displayName());
        // The queued answer holds the controller only weakly; doneAction runs just while it still
        // lives.
        std::weak_ptr<FileVC> weak = std::static_pointer_cast<FileVC>(sharedController());
        answers_->push_back([weak] {
            if (auto self = weak.lock()) self->doneAction(true);
        });
    }

private:
    std::shared_ptr<std::vector<std::function<void()>>> answers_;
};

// The sheet's choice lands when the sheet has gone, so the user can leave the browser in between: the
// batch it starts still ends, and the overlay does not stay up over the screen the user went back to.
TEST(FileVCMenus, ABatchStartedAsTheUserLeavesStillEnds)
{
    // Shared with the store, so the test can run the queued answers after the browser is gone.
    auto answers = std::make_shared<std::vector<std::function<void()>>>();
    BasicBrowserEnvironment<WeaklyAnsweredStore> env(Driver::phone(), WeaklyAnsweredStore::create(answers));
    selectRows(*env.store, {"a.txt"});
    env.driver.tap(*env.store->toolBar()->btnDelete());
    env.driver.advance(1);
    auto sheet = env.driver.find<ActionSheet>();
    ASSERT_TRUE(sheet && sheet->isVisible());
    env.driver.tap(*sheet->buttons()[0]); // Delete; the choice lands once the sheet has gone
    auto back = env.store->navBar()->backButton();
    ASSERT_TRUE(back);
    // The back tap comes before the answer, leaving the browser while the delete is still pending.
    env.driver.tap(*back);
    std::weak_ptr<FileVC> browser = env.store;
    // Dropping the test's strong pointer lets the weak `browser` show whether anything else keeps
    // the browser alive.
    env.store.reset();
    env.driver.advance(1);
    // The delete was asked for exactly once, and its answer waits in the queue.
    ASSERT_EQ(1u, answers->size()) << "the delete was asked for";
    // Answers run after the browser may already be gone; their lock then fails and they do
    // nothing.
    for (auto& answer : *answers) answer();
    env.driver.advance(1);
    EXPECT_FALSE(env.hud->isShowing()) << "the overlay stayed up over the home screen";
    EXPECT_FALSE(browser.lock()) << "the browser lives on after its batch";
}
