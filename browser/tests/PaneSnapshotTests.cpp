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
    auto maker = std::dynamic_pointer_cast<BrowserTestMaker>(env->appDelegate->screenMaker());
    maker->previewMaker = [] { return PreviewVC::create(); };
    maker->archiveMaker = [] { return ArchiveVC::create(); };
    detail->navBarDidChooseViewMode(mode);
    env->driver.advance(1);
    return env;
}

void preview(const std::string& path)
{
    UserInfo info;
    info.set(FILE_KEY, FileObject::fileWithPath(path));
    NotificationCenter::defaultCenter().post(PREVIEW_FILE_NOTIFICATION, nullptr, std::move(info));
}

std::string textSample()
{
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
    writeBytes(tmp / "data.bin", std::string("\x00\x01\x02\x03 binary data", 16));
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        const std::string turn = orientation == Orientation::Portrait ? "portrait" : "landscape";
        auto env = panesIn(DetailViewMode::Preview, orientation);
        EXPECT_TRUE(env->driver.snapshot(snapshotPath("preview-pane-empty-pad-" + turn + ".png")));
        for (const char* name : {"picture.png", "notes.txt", "data.bin"}) {
            preview(tmp / name);
            waitForGlobalQueues();
            env->driver.advance(1);
            auto screen = std::dynamic_pointer_cast<PreviewVC>(env->appDelegate->detailNC()->topViewController());
            ASSERT_TRUE(screen && screen->previewer());
            EXPECT_NE(PreviewController::State::Loading, screen->previewer()->state());
            const std::string kind = std::string(name) == "picture.png" ? "image"
                : std::string(name) == "notes.txt"                      ? "text"
                                                                        : "card";
            EXPECT_TRUE(env->driver.snapshot(snapshotPath("preview-pane-" + kind + "-pad-" + turn + ".png")));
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
    store->enablePreviewOnPhone();
    env.driver.advance(1);
    store->showPreviewOnPhone();
    env.driver.advance(1);
    store->preview(FileObject::fileWithPath(tmp / "picture.png"));
    waitForGlobalQueues();
    env.driver.advance(1);
    EXPECT_TRUE(env.driver.snapshot(snapshotPath("preview-panel-image-phone.png")));
}

// The drop zone empty and with three collected rows.
TEST(PaneSnapshots, ArchiveZone)
{
    useRendererForSnapshots();
    auto env = panesIn(DetailViewMode::Archive, Orientation::Portrait);
    EXPECT_TRUE(env->driver.snapshot(snapshotPath("archive-zone-empty-pad.png")));
    FileSet files{FileObject::fileWithPath("/Documents/notes.txt"), FileObject::folderWithPath("/Documents/Photos"),
                  FileObject::fileWithPath("/Documents/picture.png")};
    ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::LocalFolders,
                                                FileObject::folderWithPath("/Documents"));
    NotificationCenter::defaultCenter().post(DRAG_FILES_NOTIFICATION, env->master.get());
    env->driver.advance(1);
    auto zone = std::dynamic_pointer_cast<ArchiveVC>(env->appDelegate->detailNC()->topViewController());
    ASSERT_TRUE(zone);
    EXPECT_EQ(3u, zone->files().size());
    EXPECT_TRUE(env->driver.snapshot(snapshotPath("archive-zone-three-rows-pad.png")));
}
