/*
 * Checks the archive drop zone alone on an iPad detail stack. ZoneFixture builds the app delegate,
 * quick-message bar and zone; drop() stands in for a drag by putting a FileSet on the clipboard
 * and posting DRAG_FILES_NOTIFICATION. Takers records the zip, unzip and unrar notices the zone
 * posts, and face() reduces the visibility of the zone's views to one word. The tests compare the
 * list, the notices, the face, the frames, and whether the zone is released after its mode is
 * left.
 */
#include "browser/ArchiveVC.h"
#include "browser/tests/MenuTestSupport.h"

#include "shell/Notifications.h"

#include "core/FileSet.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Joins display names with single spaces; an empty list gives "", which is what the expected rows
// of an empty zone read.
std::string recordNames(const std::vector<std::shared_ptr<FileObject>>& files)
{
    std::string out;
    for (const auto& file : files) out += (out.empty() ? "" : " ") + file->displayName();
    return out;
}

// "empty" (help label only), "collecting" (table and the three buttons only), else "mixed".
std::string face(const ArchiveVC& zone)
{
    const bool help = !zone.helpLabel()->isHidden();
    const bool table = !zone.tableView()->isHidden();
    const bool buttons =
        !zone.btnCreate()->isHidden() && !zone.btnCreateWithPassword()->isHidden() && !zone.btnCancel()->isHidden();
    // "empty" checks only btnCreate among the buttons; every combination that is neither this nor
    // the full collecting set counts as "mixed".
    if (help && !table && zone.btnCreate()->isHidden()) return "empty";
    if (!help && table && buttons) return "collecting";
    return "mixed";
}

// Records the archive notices: "UNZIP A.ZIP", "ZIP a b c password", each with its sender.
class Takers {
public:
    // Each observer lambda captures this, so a Takers object must stay where it was built while
    // its tokens are alive.
    Takers()
    {
        for (const char* name : {ZIP_NOTIFICATION, UNZIP_NOTIFICATION, UNRAR_NOTIFICATION})
            tokens.push_back(NotificationCenter::defaultCenter().observe(name, [this](const Notification& n) {
                // Keeps the part of the name before "_NOTIFICATION", so "UNZIP_NOTIFICATION" gives
                // "UNZIP"; a name without that suffix is kept whole, because substr up to npos
                // takes everything.
                std::string line = n.name.substr(0, n.name.find("_NOTIFICATION"));
                // FILE_KEY holds a FileSet for a zip notice and a single file for an unzip or
                // unrar notice, so both types are tried.
                if (const auto* set = n.userInfo.get<FileSet>(FILE_KEY)) line += " " + recordNames(set->records());
                if (const auto* file = n.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY))
                    line += " " + (*file)->displayName();
                // The password flag is appended only when the notice carries one, which gives "ZIP
                // 4.txt NO" as well as "ZIP 1.txt 2 3.png YES".
                if (auto password = n.userInfo.boolValue(PASSWORD_KEY)) line += *password ? " YES" : " NO";
                notices.push_back(line);
                senders.push_back(n.sender);
            }));
    }
    std::vector<NotificationToken> tokens;
    std::vector<std::string> notices;
    std::vector<const void*> senders;
};

// The drop zone alone on the iPad's detail stack, with the app delegate's quick-message bar.
class ZoneFixture {
public:
    ZoneFixture() : driver(Driver::pad())
    {
        // The clipboard is shared by every test, so it is reset before the delegate is installed
        // and again in the destructor.
        ClipboardManager::sharedManager().resetForTesting();
        appDelegate = AppDelegate::create(std::make_shared<BrowserTestMaker>());
        Application::shared().setDelegate(appDelegate);
        appDelegate->setWindow(driver.windowPtr());
        quickMessage = QuickMessage::create({0, 0, driver.window().bounds().width(), 44});
        driver.window().addSubview(quickMessage);
        appDelegate->setQuickMessage(quickMessage);
        driver.setRootViewController(NavigationController::create(zone));
        // Lets the zone load and lay out before a test reads its face.
        driver.advance(1);
    }
    ~ZoneFixture()
    {
        Application::shared().setDelegate({});
        ClipboardManager::sharedManager().resetForTesting();
    }

    // Stands in for a drag: the files are put on the clipboard with "/from" as their origin
    // folder, and the notification's sender points at the source kind the zone reads.
    void drop(FileSourceKind source, const std::vector<std::shared_ptr<FileObject>>& files)
    {
        FileSet set;
        for (const auto& file : files) set.insert(file);
        ClipboardManager::sharedManager().copyFiles(set, source, FileObject::folderWithPath("/from"));
        NotificationCenter::defaultCenter().post(DRAG_FILES_NOTIFICATION, &source);
    }
    void dropLocal(const std::vector<std::shared_ptr<FileObject>>& files) { drop(FileSourceKind::LocalFolders, files); }

    TempContainer container;
    Driver driver;
    std::shared_ptr<AppDelegate> appDelegate;
    std::shared_ptr<QuickMessage> quickMessage;
    // Members are built in declaration order, so the zone exists before the constructor body wraps
    // it in a NavigationController.
    std::shared_ptr<ArchiveVC> zone = ArchiveVC::create();
};

std::shared_ptr<FileObject> file(const std::string& path)
{
    return FileObject::fileWithPath(path);
}

std::shared_ptr<FileObject> folder(const std::string& path)
{
    return FileObject::folderWithPath(path);
}

// One drop of a case: where the files come from and which records were on the clipboard.
struct Drop {
    FileSourceKind source;
    std::vector<std::shared_ptr<FileObject>> files;
};

} // namespace

// Each case's drops one after the other: what the list holds, what was handed on, and the face after;
// the clipboard is empty after every drop.
TEST(ArchiveVC, TakesDrops)
{
    // A lone zip or rar is handed on instead of being listed. Folders, sets of two or more, and
    // archives dropped on a list that already holds entries are collected. Photo, Dropbox and
    // empty drops leave the zone empty.
    constexpr auto local = FileSourceKind::LocalFolders;
    const struct {
        const char* name;
        std::vector<Drop> drops;
        const char* rows;
        std::vector<std::string> notices;
        const char* face;
    } cases[] = {
        {"one zip, capitalised", {{local, {file("/a/A.ZIP")}}}, "", {"UNZIP A.ZIP"}, "empty"},
        {"one rar", {{local, {file("/a/b.rar")}}}, "", {"UNRAR b.rar"}, "empty"},
        {"a folder named like a zip", {{local, {folder("/a/x.zip")}}}, "x.zip", {}, "collecting"},
        {"two archives", {{local, {file("/a/a.zip"), file("/a/b.rar")}}}, "a.zip b.rar", {}, "collecting"},
        {"a rar on a collecting list",
         {{local, {file("/a/c.txt")}}, {local, {file("/a/d.rar")}}},
         "c.txt d.rar",
         {},
         "collecting"},
        {"one name from two folders",
         {{local, {file("/a/n.txt"), folder("/a/f")}}, {local, {file("/b/n.txt")}}},
         "n.txt f",
         {},
         "collecting"},
        {"photos", {{FileSourceKind::PhotoLibrary, {file("/p/1.jpg"), file("/p/2.jpg")}}}, "", {}, "empty"},
        {"Dropbox", {{FileSourceKind::Dropbox, {file("/d/a.zip")}}}, "", {}, "empty"},
        {"an empty clipboard", {{local, {}}}, "", {}, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture and a fresh set of takers for each case, so that notices and rows never
        // carry over between cases.
        ZoneFixture fixture;
        Takers takers;
        EXPECT_EQ("empty", face(*fixture.zone));
        for (const auto& drop : c.drops) {
            fixture.drop(drop.source, drop.files);
            EXPECT_TRUE(ClipboardManager::sharedManager().isFree());
        }
        EXPECT_EQ(c.rows, recordNames(fixture.zone->files()));
        EXPECT_EQ(c.notices, takers.notices);
        // The sender is compared through a BasicVC pointer because that is the address the zone
        // posts as.
        for (const void* sender : takers.senders) EXPECT_EQ(static_cast<const BasicVC*>(fixture.zone.get()), sender);
        EXPECT_EQ(c.face, face(*fixture.zone));
        // Layout gives the table its cells; otherwise visibleCells could not be matched one to one
        // against the records.
        fixture.driver.layout();
        const auto cells = fixture.zone->tableView()->visibleCells();
        ASSERT_EQ(fixture.zone->files().size(), cells.size());
        for (size_t row = 0; row < cells.size(); ++row) {
            EXPECT_EQ(fixture.zone->files()[row]->displayName(), cells[row]->textLabel()->text());
            EXPECT_EQ(Color::whiteColor(), cells[row]->textLabel()->textColor());
        }
    }
    // The first of two records of one name is kept.
    ZoneFixture fixture;
    fixture.dropLocal({file("/a/n.txt")});
    fixture.dropLocal({file("/b/n.txt")});
    // The second n.txt comes from another folder but has the same display name, so it is dropped
    // and the list keeps the path "/a/n.txt".
    ASSERT_EQ(1u, fixture.zone->files().size());
    EXPECT_EQ("/a/n.txt", fixture.zone->files()[0]->path());
}

// Create hands on a copy of the list (with or without a password) with the zone as sender, then empties
// the zone; deleting the last row empties it too. With no taker Create keeps the list and says so, and
// a single archive dropped says it could not be unarchived.
TEST(ArchiveVC, CreatesDeletesAndTellsWhenNothingTakes)
{
    {
        ZoneFixture fixture;
        Takers takers;
        fixture.dropLocal({file("/a/1.txt"), folder("/a/2"), file("/a/3.png")});
        fixture.driver.tap(*fixture.zone->btnCreateWithPassword());
        // The names follow the list's order, and YES marks the password button.
        EXPECT_EQ(std::vector<std::string>{"ZIP 1.txt 2 3.png YES"}, takers.notices);
        EXPECT_EQ(static_cast<const BasicVC*>(fixture.zone.get()), takers.senders.at(0));
        EXPECT_EQ("", recordNames(fixture.zone->files()));
        EXPECT_EQ("empty", face(*fixture.zone));

        fixture.dropLocal({file("/a/4.txt")});
        fixture.driver.tap(*fixture.zone->btnCreate());
        EXPECT_EQ("ZIP 4.txt NO", takers.notices.at(1));

        fixture.dropLocal({file("/a/5.txt"), file("/a/6.txt")});
        auto& table = *fixture.zone->tableView();
        // Deleting through the table's edit commit removes the record at that row; removing the
        // last one returns the zone to its empty face.
        fixture.zone->tableViewCommitEditingStyle(table, TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
        EXPECT_EQ("6.txt", recordNames(fixture.zone->files()));
        EXPECT_EQ("collecting", face(*fixture.zone));
        fixture.zone->tableViewCommitEditingStyle(table, TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
        EXPECT_EQ("empty", face(*fixture.zone));

        fixture.dropLocal({file("/a/7.txt")});
        fixture.driver.tap(*fixture.zone->btnCancel());
        EXPECT_EQ("empty", face(*fixture.zone));
        // Cancel empties the zone without posting, so there are still only the two zip notices.
        EXPECT_EQ(2u, takers.notices.size());
    }
    // This fixture has no Takers, so no one observes the notices; Create then keeps the list and
    // shows the failure message.
    ZoneFixture fixture;
    fixture.dropLocal({file("/a/1.txt")});
    fixture.driver.tap(*fixture.zone->btnCreate());
    EXPECT_EQ("1.txt", recordNames(fixture.zone->files()));
    EXPECT_EQ("collecting", face(*fixture.zone));
    EXPECT_EQ("Could not create archive", fixture.quickMessage->label()->text());
    fixture.zone->btnCancelClick();
    // Clearing the label shows that the next message comes from the zip drop.
    fixture.quickMessage->label()->setText("");
    fixture.dropLocal({file("/a/x.zip")});
    EXPECT_EQ("Could not unarchive", fixture.quickMessage->label()->text());
    EXPECT_EQ("empty", face(*fixture.zone));
}

// The layout of the empty and the collecting faces on the iPad detail pane.
TEST(ArchiveVC, Layout)
{
    ZoneFixture fixture;
    auto& zone = *fixture.zone;
    const Size size = zone.view()->bounds().size;
    // The background's height is the view's minus 54. For a view 700 wide and 954 high, h is 900,
    // and the help label's y is 180 + 350 + 100 = 630.
    const double w = size.width, h = size.height - 54; // the background's size
    EXPECT_EQ(str({50, h / 5 + w / 2 + 100, w - 100, 25}), str(zone.helpLabel()->frame()));
    EXPECT_TRUE(zone.helpLabel()->adjustsFontSizeToFitWidth());
    const Rect table = zone.tableView()->frame();
    EXPECT_EQ(str({0, 49, w, size.height - size.height / 4.5}), str(table));
    EXPECT_TRUE(zone.tableView()->isEditing());
    // Three equal buttons with gaps of 10 and a bottom margin of 15. For a height of 954 the table
    // ends at 49 + 742 = 791, so y0 = 801 and m = (954 − 801 − 35) / 3 ≈ 39.3, and the last button
    // ends at 939.
    const double y0 = table.maxY() + 10, m = (size.height - y0 - 5 - 30) / 3;
    EXPECT_EQ(str({10, y0, w - 20, m}), str(zone.btnCreate()->frame()));
    EXPECT_EQ(str({10, y0 + m + 10, w - 20, m}), str(zone.btnCreateWithPassword()->frame()));
    EXPECT_EQ(str({10, y0 + 2 * m + 20, w - 20, m}), str(zone.btnCancel()->frame()));
    EXPECT_TRUE(fixture.driver.findByText("Archive"));
}

// The view-mode menu puts the zone up in the detail pane; leaving the mode releases it, and a browser
// in the detail pane then pastes what is dragged to it.
TEST(ArchiveVC, LeavingTheModeLetsTheDetailBrowserTakeDrops)
{
    auto master = MenuStore::create("/m");
    master->archives = true;
    master->tree["/m"] = {{"a.txt"}};
    auto detail = MenuStore::create("/d");
    detail->archives = true;
    PanesEnvironment env(master, detail);
    auto maker = std::dynamic_pointer_cast<BrowserTestMaker>(env.appDelegate->screenMaker());
    ASSERT_TRUE(maker);
    maker->archiveMaker = [] { return ArchiveVC::create(); };
    detail->navBarDidChooseViewMode(DetailViewMode::Archive);
    env.driver.advance(1);
    auto zone = std::dynamic_pointer_cast<ArchiveVC>(env.appDelegate->detailNC()->topViewController());
    ASSERT_TRUE(zone);
    EXPECT_EQ(DetailViewMode::Archive, env.appDelegate->detailViewMode());
    // The weak pointer checks that leaving the mode releases the zone once this test's own
    // reference is gone.
    std::weak_ptr<ArchiveVC> weakZone = zone;
    zone->navBarDidChooseViewMode(DetailViewMode::List);
    // Drops the test's strong reference before the run loop advances, so that expiry can only come
    // from the app letting go.
    zone.reset();
    env.driver.advance(1);
    EXPECT_TRUE(weakZone.expired());

    // The detail store is pushed as a non-master browser, which is the role that takes drops in
    // place of the zone.
    detail->setIsMaster(false);
    env.appDelegate->detailNC()->pushViewController(detail, false);
    env.driver.advance(1);
    selectInList(*master, {"a.txt"});
    ClipboardManager::sharedManager().copyFiles(master->selectedFiles(), FileSourceKind::LocalFolders,
                                                master->currentFolder());
    // This time the sender is the master browser, not a source kind; the detail browser pastes the
    // clipboard and records one paste line.
    NotificationCenter::defaultCenter().post(DRAG_FILES_NOTIFICATION, static_cast<const FileVC*>(master.get()));
    env.driver.advance(1);
    EXPECT_EQ(std::vector<std::string>{"paste a.txt as a.txt"}, detail->storage);
}
