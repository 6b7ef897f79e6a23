// Screenshots of the browser's menus and help for a person to look at (written into the build folder),
// each checked for the menu or help it must show.
#include "browser/tests/MenuTestSupport.h"

#include "shell/HelpView.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/PopoverView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Builds a store at `root` whose listing holds one folder (Photos, second field true) and four
// files, one with an upper-case ZIP extension; archives are on, so the Archive button can take a
// tap.
std::shared_ptr<MenuStore> documents(const std::string& root)
{
    auto store = MenuStore::create(root);
    store->tree[root] = {{"Photos", true}, {"report.pdf"}, {"holiday.jpg"}, {"notes.txt"}, {"Backup.ZIP"}};
    store->archives = true;
    return store;
}

// Writes the snapshot `name` and checks that it shows the view `T` over more than `share` of its frame.
template<typename T>
void writeSnapshotShowing(const Driver& driver, const std::string& name, double share)
{
    auto view = driver.find<T>();
    // An ASSERT here leaves only this helper, and the calling test goes on to its next menu.
    ASSERT_TRUE(view) << name;
    auto picture = snapshotPicture(driver, name);
    ASSERT_TRUE(picture) << name;
    // The shown share must be strictly greater than `share`: the callers pass 0.5 for menus and
    // 0.3 for help.
    EXPECT_GT(shownShare(driver, *view, *picture), share) << name;
}

void putElsewhereFileIntoClipboard()
{
    // One file from another folder and source kind on the shared clipboard makes Paste appear in
    // the Copy menu.
    FileSet files;
    files.insert(FileObject::fileWithPath("/elsewhere/z.txt"));
    ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::Dropbox,
                                                FileObject::folderWithPath("/elsewhere"));
}

} // namespace

TEST(FileVCMenusSnapshot, PadCopyShareAndArchivePopovers)
{
    PanesEnvironment env(documents("/home/Documents"), documents("/home/Other"));
    auto& store = *env.master;
    store.setMailAccount(true);
    putElsewhereFileIntoClipboard();
    selectInList(store, {"holiday.jpg"});
    // Each row gives the snapshot's name part, the tool-bar tag to tap and the expected titles
    // joined by spaces.
    const struct {
        const char* name;
        int tag;
        const char* titles;
    } menus[] = {{"copy", ToolBarBtnTags::Copy, "Copy Cut Paste Rename"},
                 {"share", ToolBarBtnTags::Share, "Mail Save"},
                 {"archive", ToolBarBtnTags::Archive, "Archive With Password"}};
    for (const auto& menu : menus) {
        env.driver.tap(*store.toolBar()->button(menu.tag));
        env.driver.advance(1);
        EXPECT_EQ(menu.titles, popoverTitles(env.driver));
        writeSnapshotShowing<PopoverView>(env.driver, std::string("browser-menu-") + menu.name + "-pad.png", 0.5);
        // The point 600,900 is taken to lie outside the popover; the check after it makes sure
        // each menu starts with none open.
        env.driver.tap(Point{600, 900});
        env.driver.advance(1);
        EXPECT_EQ("(none)", popoverTitles(env.driver));
    }
}

TEST(FileVCMenusSnapshot, PhoneCopySheet)
{
    // The phone shows an action sheet instead of a popover; its titles end in " | Cancel".
    MenuEnvironment env(Driver::phone(), documents("/home/Documents"));
    putElsewhereFileIntoClipboard();
    selectInList(*env.store, {"notes.txt"});
    env.driver.tap(*env.store->toolBar()->btnCCP());
    env.driver.advance(1);
    EXPECT_EQ("Copy Cut Paste Rename | Cancel", sheetTitles(env.driver));
    writeSnapshotShowing<ActionSheet>(env.driver, "browser-sheet-copy-phone.png", 0.5);
}

TEST(FileVCMenusSnapshot, HelpOnBothIdioms)
{
    // Each idiom gets a fresh environment in its own block, so the pad's is gone before the
    // phone's is built.
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        const std::string turn = Orientation::isPortrait(orientation) ? "portrait" : "landscape";
        {
            PanesEnvironment env(documents("/home/Documents"), documents("/home/Other"), orientation);
            env.driver.tap(*env.master->toolBar()->btnHelp());
            env.driver.advance(1);
            ASSERT_TRUE(env.driver.find<HelpView>());
            writeSnapshotShowing<HelpView>(env.driver, "browser-help-pad-" + turn + ".png", 0.3);
        }
        {
            MenuEnvironment env(Driver::phone(orientation), documents("/home/Documents"));
            // In landscape the phone's Help button is hidden; the overlay is what it shows.
            env.store->clickedBtn(ToolBarBtnTags::Help);
            env.driver.advance(1);
            ASSERT_TRUE(env.driver.find<HelpView>());
            writeSnapshotShowing<HelpView>(env.driver, "browser-help-phone-" + turn + ".png", 0.3);
        }
    }
}
