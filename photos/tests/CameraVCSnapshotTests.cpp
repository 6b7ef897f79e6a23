// Pictures of the photo browser for a person to look at, each checked for what it must show: the grid
// in both iPad panes and on the iPhone, the copy-and-paste popover and sheet, a drag's ghosts and the
// camera.
#include "photos/tests/CameraTestSupport.h"

#include "shell/ToolBar.h"

#include "core/FileObject.h"

#include "platform/ui/ActionSheet.h"
#include "platform/render/Renderer.h"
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
    const Point finger{start.x - 520, start.y + 40};
    env.driver().touchMove(finger);
    useRendererForSnapshots();
    env.settle();
    {
        // The two ticked tiles are drawn where the finger took them, half transparent, and nowhere else:
        // their places in the grid are empty.
        auto picture = snapshotPicture(env.driver(), "camera-pad-drag-ghosts.png");
        ASSERT_TRUE(picture);
        ASSERT_EQ(2u, camera->itemsToMove().size());
        std::vector<View*> ghosts;
        for (const auto& item : camera->itemsToMove()) ghosts.push_back(item.get());
        auto tile = camera->itemsToMove()[0];
        ASSERT_EQ(camera->items()[1], tile);
        ASSERT_TRUE(env.driver().frameInWindow(*tile).contains(finger));
        auto without = [&] {
            for (View* ghost : ghosts) ghost->setHidden(true);
            auto drawn = Renderer::snapshot(env.driver().window());
            for (View* ghost : ghosts) ghost->setHidden(false);
            return drawn;
        }();
        ASSERT_TRUE(without);
        const Difference drawn = differenceOf(env.driver(), ghosts, *picture);
        EXPECT_EQ(0, drawn.outside) << "pixels changed outside the ghosts";
        for (size_t i = 0; i < ghosts.size(); ++i) {
            const Rect frame = env.driver().frameInWindow(*ghosts[i]);
            EXPECT_GT(drawn.inside[i], 0.8 * frame.width() * frame.height()) << "ghost " << i;
        }
        // Under the finger: the photo's colour (the library's second, see fillLibrary) at half strength
        // over what lies beneath (compared premultiplied, as it is composed).
        const Color photo = Color::rgba(0.9 - 0.6 / 9, 0.3 + 0.5 / 9, 0.2 + 0.7 / 2);
        const Color under = without->pixel(int(finger.x), int(finger.y));
        const Color shown = picture->pixel(int(finger.x), int(finger.y));
        EXPECT_NEAR(0.5 + 0.5 * under.a, shown.a, 0.02) << shown;
        EXPECT_NEAR(0.5 * photo.r + 0.5 * under.r * under.a, shown.r * shown.a, 0.04) << shown;
        EXPECT_NEAR(0.5 * photo.g + 0.5 * under.g * under.a, shown.g * shown.a, 0.04) << shown;
        EXPECT_NEAR(0.5 * photo.b + 0.5 * under.b * under.a, shown.b * shown.a, 0.04) << shown;
        const Color left = picture->pixel(int(start.x), int(start.y));
        EXPECT_GT(std::abs(left.r - photo.r) + std::abs(left.g - photo.g) + std::abs(left.b - photo.b), 0.3)
            << "the tile still shows in the grid: " << left;
    }
    env.driver().touchCancel();
    env.settle();

    camera->clickedBtn(ToolBarBtnTags::Add);
    env.settle();
    auto popover = env.driver().find<PopoverView>();
    ASSERT_TRUE(popover) << "the camera's picker is not shown";
    snap(env, "camera-pad-camera.png", popover.get());
    // The camera's three shots, each in its colour, inside the picker.
    auto picture = Bitmap::decodeFile(snapshotPath("camera-pad-camera.png"));
    ASSERT_TRUE(picture);
    const Rect frame = env.driver().frameInWindow(*popover);
    for (int i = 0; i < 3; ++i) {
        const Color shot = Color::rgba(0.2 * i, 0.6, 0.9);
        int pixels = 0;
        for (int y = int(frame.minY()); y < int(frame.maxY()); ++y)
            for (int x = int(frame.minX()); x < int(frame.maxX()); ++x) {
                const Color c = picture->pixel(x, y);
                if (std::abs(c.r - shot.r) < 0.04 && std::abs(c.g - shot.g) < 0.04 && std::abs(c.b - shot.b) < 0.04)
                    ++pixels;
            }
        EXPECT_GT(pixels, 1500) << "shot " << i;
    }
}

} // namespace
} // namespace morvelt::testing
