/*
 * Renders snapshot pictures of the iPad preview pane, the iPhone preview panel and the archive
 * drop zone, and checks that each shown view takes up a share of its picture. panesIn builds the
 * split view with a master MenuStore over a fixed /Documents tree and a HomeStandIn detail pane.
 * It makes the screen maker build PreviewVC and ArchiveVC screens, then switches the detail pane
 * to the requested view mode. Previews finish later than they are requested, so the tests wait for
 * the global queues and advance the driver before reading the top screen or taking a picture.
 */
#include "browser/ArchiveVC.h"
#include "browser/PreviewVC.h"
#include "browser/tests/MenuTestSupport.h"

#include "shell/Notifications.h"

#include "platform/foundation/tests/TempFolder.h"
#include "platform/services/PreviewController.h"
#include "platform/services/tests/PictureFiles.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

using DetailPanes = BasicPanesEnvironment<MenuStore, HomeStandIn>;

// Both the iPad panes and the phone panel use this store; its /Documents tree holds Photos, given
// a true flag, beside three files.
std::shared_ptr<MenuStore> masterStore()
{
    auto store = MenuStore::create("/Documents");
    store->archives = true;
    store->tree["/Documents"] = {{"Photos", true}, {"notes.txt"}, {"picture.png"}, {"data.bin"}};
    return store;
}

// The split view with the detail pane switched to `mode` by its view-mode menu.
std::unique_ptr<DetailPanes> panesIn(DetailViewMode mode, InterfaceOrientation orientation)
{
    auto detail = std::make_shared<HomeStandIn>();
    auto env = std::make_unique<DetailPanes>(masterStore(), detail, orientation);
    // The cast relies on BasicPanesEnvironment having made the delegate with a BrowserTestMaker.
    // The makers are set before the mode is chosen, so the pane shown for that mode can be cast to
    // PreviewVC or ArchiveVC afterwards.
    auto maker = std::dynamic_pointer_cast<BrowserTestMaker>(env->appDelegate->screenMaker());
    maker->previewMaker = [] { return PreviewVC::create(); };
    maker->archiveMaker = [] { return ArchiveVC::create(); };
    detail->navBarDidChooseViewMode(mode);
    env->driver.advance(1);
    return env;
}

void preview(const std::string& path)
{
    // Requests a preview by posting the file under FILE_KEY with no sender; the receiving pane,
    // not this helper, decides what to show.
    UserInfo info;
    info.set(FILE_KEY, FileObject::fileWithPath(path));
    NotificationCenter::defaultCenter().post(PREVIEW_FILE_NOTIFICATION, nullptr, std::move(info));
}

std::string textSample()
{
    // The umlaut and Cyrillic lines make the text preview draw characters beyond ASCII.
    std::string text = "Shopping list\n\n";
    for (const char* item : {"- bread", "- milk (2 l)", "- coffee beans", "- Äpfel und Birnen", "- сыр"})
        text += std::string(item) + "\n";
    return text;
}

} // namespace

// The iPad preview pane with a picture, a text and a card, in both orientations.
TEST(PaneSnapshots, PreviewPane)
{
    useRendererForSnapshots();
    TempFolder tmp;
    writeBytes(tmp / "picture.png", halvesPicture(600, 400)->pngData().value());
    writeBytes(tmp / "notes.txt", textSample());
    // The explicit length of 16 keeps the leading zero bytes: four control bytes plus the 12
    // characters of " binary data". Built from the literal alone, the string would end at the
    // first zero byte and be empty.
    writeBytes(tmp / "data.bin", std::string("\x00\x01\x02\x03 binary data", 16));
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        const std::string turn = orientation == Orientation::Portrait ? "portrait" : "landscape";
        auto env = panesIn(DetailViewMode::Preview, orientation);
        {
            auto pane = env->appDelegate->detailNC()->topViewController();
            ASSERT_TRUE(pane);
            auto picture = snapshotPicture(env->driver, "preview-pane-empty-pad-" + turn + ".png");
            ASSERT_TRUE(picture);
            // Checked before any file is previewed, so the pane only needs to cover a small share
            // of the picture.
            EXPECT_GT(shownShare(env->driver, *pane->view(), *picture), 0.02) << "the empty pane shows";
        }
        for (const char* name : {"picture.png", "notes.txt", "data.bin"}) {
            preview(tmp / name);
            waitForGlobalQueues();
            env->driver.advance(1);
            auto screen = std::dynamic_pointer_cast<PreviewVC>(env->appDelegate->detailNC()->topViewController());
            ASSERT_TRUE(screen && screen->previewer());
            EXPECT_NE(PreviewController::State::Loading, screen->previewer()->state());
            // picture.png gives "image", notes.txt gives "text", and anything else (here data.bin)
            // gives "card". A card needs only a 5% share, the others 30%.
            const std::string kind = std::string(name) == "picture.png" ? "image"
                : std::string(name) == "notes.txt"                      ? "text"
                                                                        : "card";
            auto picture = snapshotPicture(env->driver, "preview-pane-" + kind + "-pad-" + turn + ".png");
            ASSERT_TRUE(picture);
            EXPECT_GT(shownShare(env->driver, *screen->previewer()->view(), *picture), kind == "card" ? 0.05 : 0.3)
                << kind << " " << turn << ": the preview shows";
        }
    }
}

// The iPhone slide-in panel shown with a picture.
TEST(PaneSnapshots, PhonePanel)
{
    useRendererForSnapshots();
    TempFolder tmp;
    writeBytes(tmp / "picture.png", halvesPicture(600, 400)->pngData().value());
    auto store = masterStore();
    BasicBrowserEnvironment<MenuStore> env(Driver::phone(), store);
    env.maker->previewMaker = [] { return PreviewVC::create(); };
    // Previewing on the phone is enabled, then shown, with a driver step after each, before a file
    // is sent to the panel.
    store->enablePreviewOnPhone();
    env.driver.advance(1);
    store->showPreviewOnPhone();
    env.driver.advance(1);
    store->preview(FileObject::fileWithPath(tmp / "picture.png"));
    waitForGlobalQueues();
    env.driver.advance(1);
    auto panel = store->previewOnPhone();
    ASSERT_TRUE(panel);
    auto picture = snapshotPicture(env.driver, "preview-panel-image-phone.png");
    ASSERT_TRUE(picture);
    EXPECT_GT(shownShare(env.driver, *panel->view(), *picture), 0.3) << "the panel shows";
}

// The drop zone empty and with three collected rows.
TEST(PaneSnapshots, ArchiveZone)
{
    useRendererForSnapshots();
    auto env = panesIn(DetailViewMode::Archive, Orientation::Portrait);
    auto empty = snapshotPicture(env->driver, "archive-zone-empty-pad.png");
    ASSERT_TRUE(empty);
    FileSet files{FileObject::fileWithPath("/Documents/notes.txt"), FileObject::folderWithPath("/Documents/Photos"),
                  FileObject::fileWithPath("/Documents/picture.png")};
    // The files are put on the clipboard first; the drag notification from the master then hands
    // them to the zone, which should hold all three.
    ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::LocalFolders,
                                                FileObject::folderWithPath("/Documents"));
    NotificationCenter::defaultCenter().post(DRAG_FILES_NOTIFICATION, env->master.get());
    env->driver.advance(1);
    auto zone = std::dynamic_pointer_cast<ArchiveVC>(env->appDelegate->detailNC()->topViewController());
    ASSERT_TRUE(zone);
    EXPECT_EQ(3u, zone->files().size());
    auto rows = snapshotPicture(env->driver, "archive-zone-three-rows-pad.png");
    ASSERT_TRUE(rows);
    EXPECT_GT(shownShare(env->driver, *zone->view(), *empty), 0.3) << "the empty zone shows";
    EXPECT_GT(shownShare(env->driver, *zone->view(), *rows), 0.3) << "the zone with rows shows";
    // The three rows are drawn: the zone's picture changed where they lie.
    const Rect frame = env->driver.frameInWindow(*zone->view());
    // Counts the pixels inside the zone's frame that differ between the empty and the filled
    // picture. The count must exceed three times the frame width: for a 700-point-wide zone, more
    // than 2100 pixels.
    int changed = 0;
    for (int y = int(frame.y()); y < int(frame.maxY()); ++y)
        for (int x = int(frame.x()); x < int(frame.maxX()); ++x)
            if (empty->pixel(x, y) != rows->pixel(x, y)) ++changed;
    EXPECT_GT(changed, int(frame.width()) * 3) << "the rows change the picture";
}
