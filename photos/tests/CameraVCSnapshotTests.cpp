// Pictures of the photo browser for a person to look at (not compared): the grid in both iPad panes
// and on the iPhone, the copy-and-paste popover and sheet, a drag's ghosts and the camera.
#include "photos/tests/CameraTestSupport.h"

#include "shell/ToolBar.h"

#include "core/FileObject.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Window.h"
#include "tests/support/screens/ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace morvelt::testing {
namespace {

void fillLibrary(CameraEnvironment& env, int count)
{
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / count;
        env.addPhoto("p" + std::to_string(100 + i) + ".jpg",
                     Color::rgba(0.9 - 0.6 * t, 0.3 + 0.5 * t, 0.2 + 0.7 * (i % 3) / 2.0), 1000 + i);
    }
}

// Writes the snapshot `name` once the screen settled; with `shown`, checks that the picture shows that
// view over more than `share` of its frame.
void snap(CameraEnvironment& env, const std::string& name, View* shown = nullptr, double share = 0.5)
{
    useRendererForSnapshots();
    env.settle();
    auto picture = snapshotPicture(env.driver(), name);
    ASSERT_TRUE(picture) << name;
    if (shown) {
        EXPECT_GT(shownShare(env.driver(), *shown, *picture), share) << name;
    }
}

TEST(CameraSnapshot, GridInBothPadPanesAndOnThePhone)
{
    for (bool master : {true, false}) {
        CameraEnvironment env(Driver::pad(Orientation::LandscapeLeft));
        fillLibrary(env, 14);
        auto camera = env.open(master);
        camera->cameraItemCheckBoxDidTouch(*camera->items()[4]);
        camera->cameraItemCheckBoxDidTouch(*camera->items()[6]);
        snap(env, master ? "camera-pad-master.png" : "camera-pad-detail.png", camera->scroll().get(), 0.3);
        if (!master) {
            camera->clickedBtn(ToolBarBtnTags::Copy);
            env.settle();
            snap(env, "camera-pad-ccp-popover.png", env.driver().find<PopoverView>().get());
            EXPECT_TRUE(env.driver().find<PopoverView>());
        }
    }
    CameraEnvironment env(Driver::phone());
    fillLibrary(env, 14);
    auto camera = env.open();
    camera->cameraItemCheckBoxDidTouch(*camera->items()[1]);
    snap(env, "camera-phone.png", camera->scroll().get(), 0.3);
    FileSet files;
    files.insert(FileObject::fileWithPath(env.shell.container.home() + "/Documents/a.png"));
    ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::LocalFolders, nullptr);
    camera->clickedBtn(ToolBarBtnTags::Copy);
    env.settle();
    auto sheet = env.driver().find<ActionSheet>();
    ASSERT_TRUE(sheet);
    snap(env, "camera-phone-ccp-sheet.png", sheet.get());
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

TEST(CameraSnapshot, DragGhostsAndTheCamera)
{
    CameraEnvironment env(Driver::pad(Orientation::LandscapeLeft));
    fillLibrary(env, 9);
    const std::string shots = env.shell.container.home() + "/shots";
    ASSERT_TRUE(FileManager::createFolder(shots));
    for (int i = 0; i < 3; ++i)
        writeFile(shots + "/s" + std::to_string(i) + ".jpg",
                  plainPicture(Color::rgba(0.2 * i, 0.6, 0.9))->jpegData(0.9).value());
    ImagePickerController::setCameraFolderForTesting(shots);
    auto camera = env.open(false);
    camera->cameraItemCheckBoxDidTouch(*camera->items()[1]);
    camera->cameraItemCheckBoxDidTouch(*camera->items()[5]);
    const Point start = centerOf(*camera->items()[1]);
    env.driver().touchDown(start);
    env.driver().touchMove({start.x - 40, start.y + 10});
    env.driver().touchMove({start.x - 520, start.y + 40});
    snap(env, "camera-pad-drag-ghosts.png");
    env.driver().touchCancel();
    env.settle();

    camera->clickedBtn(ToolBarBtnTags::Add);
    snap(env, "camera-pad-camera.png");
}

} // namespace
} // namespace morvelt::testing
