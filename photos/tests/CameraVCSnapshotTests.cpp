// Pictures of the photo browser for a person to look at (not compared): the grid in both iPad panes
// and on the iPhone, the copy-and-paste popover and sheet, a drag's ghosts and the camera.
#include "photos/tests/CameraTestSupport.h"

#include "shell/ToolBar.h"

#include "core/FileObject.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Window.h"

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

void snap(CameraEnvironment& env, const std::string& name)
{
    useRendererForSnapshots();
    env.settle();
    EXPECT_TRUE(env.driver().snapshot(snapshotPath(name)));
}

TEST(CameraSnapshot, GridInBothPadPanesAndOnThePhone)
{
    for (bool master : {true, false}) {
        CameraEnvironment env(Driver::pad(Orientation::LandscapeLeft));
        fillLibrary(env, 14);
        auto camera = env.open(master);
        camera->cameraItemCheckBoxDidTouch(*camera->items()[4]);
        camera->cameraItemCheckBoxDidTouch(*camera->items()[6]);
        snap(env, master ? "camera-pad-master.png" : "camera-pad-detail.png");
        if (!master) {
            camera->clickedBtn(ToolBarBtnTags::Copy);
            snap(env, "camera-pad-ccp-popover.png");
        }
    }
    CameraEnvironment env(Driver::phone());
    fillLibrary(env, 14);
    auto camera = env.open();
    camera->cameraItemCheckBoxDidTouch(*camera->items()[1]);
    snap(env, "camera-phone.png");
    FileSet files;
    files.insert(FileObject::fileWithPath(env.shell.container.home() + "/Documents/a.png"));
    ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::LocalFolders, nullptr);
    camera->clickedBtn(ToolBarBtnTags::Copy);
    snap(env, "camera-phone-ccp-sheet.png");
    auto sheet = env.driver().find<ActionSheet>();
    ASSERT_TRUE(sheet);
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
