// Screenshots of the browser for a person to look at (written into the build folder), each checked for
// the view it must show.
#include "browser/tests/BrowserTestSupport.h"

#include "shell/ModalView.h"
#include "shell/PopoverContent.h"
#include "shell/PopoverContentDelegate.h"
#include "shell/TextFieldCatagory.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

std::shared_ptr<FakeStore> documentsStore()
{
    auto store = FakeStore::create("/home/Documents");
    // This is 12 GiB plus 300 MiB, or 13,199,474,688 bytes. The first factor is int64_t so the
    // product is computed in 64 bits, since 12 * 1024^3 alone does not fit in a 32-bit int.
    store->freeBytes = int64_t(12) * 1024 * 1024 * 1024 + int64_t(300) * 1024 * 1024;
    store->tree["/home/Documents"] = {{"Photos", true}, {"Projects", true}, {"report.pdf"},  {"Backup.ZIP"},
                                      {"notes.txt"},    {"song.mp3"},       {"holiday.jpg"}, {"old.rar"},
                                      {"data.xlsx"},    {"README"},         {"movie.mov"},   {"slides.pptx"}};
    // The tree already has an entry for the Empty folder, but the listing only shows it once the
    // test adds "Empty" to the parent.
    store->tree["/home/Documents/Empty"] = {};
    return store;
}

// Writes the snapshot `name` and checks that it shows `view` over more than `share` of the view's frame.
void writeFileSnapshot(const Driver& driver, const std::string& name, View& view, double share)
{
    // The ASSERT returns from this helper only, so a missing picture fails the test while the
    // caller goes on with its next case.
    auto picture = snapshotPicture(driver, name);
    ASSERT_TRUE(picture) << name;
    EXPECT_GT(shownShare(driver, view, *picture), share) << name;
}

} // namespace

TEST(FileVCSnapshot, ListedFolderAndEmptyFolderOnBothIdioms)
{
    struct Case {
        DriverOptions options;
        const char* name;
    };
    const Case cases[] = {{Driver::pad(), "pad"}, {Driver::phone(), "phone"}};
    for (const auto& c : cases) {
        BrowserEnvironment env(c.options, documentsStore());
        auto& store = *env.store;
        // One selected row, to show the ticked box.
        store.tableView()->selectRowAtIndexPath(IndexPath::forRow(2, 0), false, TableViewScrollPosition::None);
        env.driver.advance(1);
        writeFileSnapshot(env.driver, std::string("browser-listed-") + c.name + ".png", *store.tableView(), 0.3);

        // The folder is added to the parent's tree and the files are reloaded before the browser
        // switches into it.
        store.tree["/home/Documents"].push_back({"Empty", true});
        store.reloadFiles();
        // A copy of the record is made and explicitly marked as a folder before it becomes the
        // current folder.
        auto empty = std::make_shared<FileObject>(*FileObject::folderWithPath("/home/Documents/Empty"));
        empty->setIsFolder(true);
        store.setCurrentFolder(empty);
        env.driver.advance(1);
        ASSERT_TRUE(store.emptyFolderView());
        // An empty folder's view passes with just over 2 percent of its frame showing, against 30
        // percent for the listing.
        writeFileSnapshot(env.driver, std::string("browser-empty-") + c.name + ".png", *store.emptyFolderView(), 0.02);
    }
}

TEST(FileVCSnapshot, RenameDialogOverTheListing)
{
    for (auto options : {Driver::pad(), Driver::phone()}) {
        BrowserEnvironment env(options, documentsStore());
        // Built as the browser's rename dialog is: a text field, the title "New Name" and one "OK".
        auto dialog = ModalView::create(ModalViewStyles::TextField, {L("OK")});
        dialog->titleLabel()->setText(L("New Name"));
        dialog->setTextFieldDefaultValue("report");
        dialog->show();
        // Button 0 is disabled while the keys are typed and enabled again afterwards; the typed
        // text lands after the default value, which gives "report 2024".
        dialog->setEnabled(false, 0);
        env.driver.typeText(" 2024");
        dialog->setEnabled(true, 0);
        env.driver.advance(1);
        EXPECT_EQ("report 2024", dialog->textField()->text());
        writeFileSnapshot(env.driver,
                          std::string("browser-rename-") +
                              (options.idiom == UserInterfaceIdiom::Pad ? "pad" : "phone") + ".png",
                          *dialog, 0.5);
        dialog->hide();
    }
}

TEST(FileVCSnapshot, AddCopyAndViewModeMenusOnBothOrientations)
{
    // Each orientation gets a fresh pad environment, so the two sets of pictures do not share any
    // state.
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        const std::string turn = Orientation::isPortrait(orientation) ? "portrait" : "landscape";
        BrowserEnvironment env(Driver::pad(orientation), documentsStore());
        auto& store = *env.store;
        // One selected file and one in the clipboard: the Copy menu shows all four entries.
        FileSet clipboardFiles;
        // A file from another source sits in the clipboard while a local file is selected; per the
        // comment above, this makes all four Copy entries show.
        clipboardFiles.insert(FileObject::fileWithPath("/elsewhere/z.txt"));
        ClipboardManager::sharedManager().copyFiles(clipboardFiles, FileSourceKind::Dropbox,
                                                    FileObject::folderWithPath("/elsewhere"));
        selectRows(store, {"notes.txt"});
        const struct {
            const char* name;
            std::shared_ptr<Button> button;
        } menus[] = {{"add", store.toolBar()->btnAdd()}, {"copy", store.toolBar()->btnCCP()}};
        for (const auto& menu : menus) {
            env.driver.tap(*menu.button);
            env.driver.advance(1);
            auto popover = env.driver.find<PopoverView>();
            ASSERT_TRUE(popover) << menu.name;
            writeFileSnapshot(env.driver, "browser-menu-" + std::string(menu.name) + "-" + turn + ".png", *popover,
                              0.5);
            // Closing each menu with a tap outside ensures that find returns the next menu's
            // popover, not the previous one.
            env.driver.tap(Point{600, 700}); // outside: the menu closes
            env.driver.advance(1);
        }

        // The view-mode menu opens from the navigation bar's custom button.
        auto navBar = store.navBar();
        // The image and the button type are set first, so that the bar's custom button opens the
        // view-mode menu.
        navBar->setViewModeButtonImage(Image::named("listBtnFolder"));
        navBar->setCustomButtonType(NavBarCustomButtonTypes::ViewMode);
        env.driver.advance(1);
        env.driver.tap(*navBar->customButton());
        env.driver.advance(1);
        auto popover = env.driver.find<PopoverView>();
        ASSERT_TRUE(popover);
        writeFileSnapshot(env.driver, "browser-menu-viewmode-" + turn + ".png", *popover, 0.5);
    }
}
