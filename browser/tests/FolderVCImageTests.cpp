#include "browser/tests/FolderTestSupport.h"

#include "platform/foundation/Path.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/graphics/Bitmap.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/tests/PictureFiles.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverController.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// An empty folder (so the add buttons show) in a container whose photo library holds one camera picture.
struct PictureSetup {
    TempContainer box;
    std::string library = box.home() + "/library";
    std::string camera = box.home() + "/camera";
    std::string folder = box.home() + "/Documents/pics";
    ScopedEnv setting{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", library};
    PictureSetup()
    {
        (void)FileManager::createFolder(library);
        (void)FileManager::createFolder(camera);
        (void)FileManager::createFolder(folder);
        writeBytes(library + "/turned.jpg", jpegTurnedByExif(*halvesPicture(60, 30)));
        (void)halvesPicture(30, 30)->writePNG(camera + "/shot.png");
    }
    ~PictureSetup() { ImagePickerController::setCameraFolderForTesting(std::nullopt); }
};

std::shared_ptr<ImagePickerController> shownPicker(FolderEnvironment& env)
{
    if (Device::current().isPad()) {
        auto popover = env.store->popoverControllerImagePicker();
        if (!popover || !popover->isPopoverVisible()) return nullptr;
        return std::dynamic_pointer_cast<ImagePickerController>(popover->contentViewController());
    }
    return std::dynamic_pointer_cast<ImagePickerController>(
        env.driver.window().rootViewController()->presentedViewController());
}

} // namespace

// The add buttons open the picker (a popover at the button on the iPad, modal on the iPhone); the
// chosen picture is stored upright as a JPEG of quality 0.9: "image.jpg" from the library, "photo.jpg"
// from the camera or the album, numbered when taken.
TEST(FolderVCImages, PickedPictureIsStoredAsAnUprightJpeg)
{
    struct Case {
        const char* what;
        DriverOptions options;
        int button; // 1 image, 2 photo
        bool camera;
        std::string stored;
    };
    const Case cases[] = {
        {"library image, iPad", Driver::pad(), 1, false, "image.jpg"},
        {"library image, iPhone", Driver::phone(), 1, false, "image.jpg"},
        {"photo from the camera", Driver::pad(), 2, true, "photo.jpg"},
        {"photo from the album without camera", Driver::phone(), 2, false, "photo.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureSetup setup;
        if (c.camera) ImagePickerController::setCameraFolderForTesting(setup.camera);
        FolderEnvironment env(c.options, FolderVC::create(FileObject::folderWithPath(setup.folder), true));
        // First from the empty folder's buttons, then (the folder no longer empty) from the add-file dialog.
        for (const std::string& expected : {c.stored, Path::numberedName(c.stored, 1)}) {
            const bool fromDialog = expected != c.stored;
            if (fromDialog) env.store->addFileModalView()->show();
            auto button =
                std::dynamic_pointer_cast<Button>(env.store->addFilesBtnsView()->subviews()[size_t(c.button)]);
            ASSERT_TRUE(env.driver.isOnScreen(*button));
            env.driver.tap(*button);
            env.driver.advance(1);
            settle(env);
            auto picker = shownPicker(env);
            ASSERT_TRUE(picker);
            if (Device::current().isPad()) {
                // The popover points at the tapped button.
                const Rect anchor = env.driver.frameInWindow(*button);
                const Rect box = env.driver.frameInWindow(*env.store->popoverControllerImagePicker()->popoverView());
                EXPECT_TRUE(box.y() >= anchor.y() + anchor.height() - 1 || box.y() + box.height() <= anchor.y() + 1);
            }
            // Cancel only on the modal picker; a popover closes by a tap outside.
            EXPECT_EQ(!Device::current().isPad(), env.driver.isOnScreen(*picker->cancelButton()));
            ASSERT_EQ(1u, picker->tiles().size());
            const auto original = Bitmap::decodeFile(picker->imagePaths()[0]);
            env.driver.tap(*picker->tiles()[0]);
            env.driver.advance(1);
            settle(env);
            EXPECT_FALSE(shownPicker(env));
            EXPECT_FALSE(env.store->addFileModalView()->isShow());
            auto stored = FileManager::readFile(setup.folder + "/" + expected);
            ASSERT_TRUE(stored) << expected;
            EXPECT_EQ(original->jpegData(0.9).value(), *stored);
            auto decoded = Bitmap::decodeData(*stored);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(original->width(), decoded->width());
            EXPECT_EQ(original->height(), decoded->height());
            if (!c.camera) {
                EXPECT_LT(decoded->width(), decoded->height()); // the turned picture stands upright
            }
        }
    }
}

TEST(FolderVCImages, PickerSnapshotsOnBothIdioms)
{
    for (auto [options, name] : {std::pair{Driver::pad(), "pad"}, std::pair{Driver::phone(), "phone"}}) {
        PictureSetup setup;
        for (int i = 0; i < 7; ++i)
            (void)halvesPicture(40 + 10 * i, 40)->writePNG(setup.library + "/p" + std::to_string(i) + ".png");
        FolderEnvironment env(options, FolderVC::create(FileObject::folderWithPath(setup.folder), true));
        env.driver.tap(*env.store->addFilesBtnsView()->subviews()[1]);
        env.driver.advance(1);
        settle(env);
        auto picker = shownPicker(env);
        ASSERT_TRUE(picker);
        // The picker shows over the folder, with the library's pictures (red left, blue right halves).
        useRendererForSnapshots();
        auto picture = snapshotPicture(env.driver, std::string("image-picker-") + name + ".png");
        ASSERT_TRUE(picture);
        EXPECT_GT(shownShare(env.driver, *picker->view(), *picture), 0.3);
        const Rect frame = env.driver.frameInWindow(*picker->view());
        int red = 0, blue = 0;
        for (int y = std::max(0, int(frame.minY())); y < std::min(picture->height(), int(frame.maxY())); ++y)
            for (int x = std::max(0, int(frame.minX())); x < std::min(picture->width(), int(frame.maxX())); ++x) {
                const Color c = picture->pixel(x, y);
                if (c.r > 0.9 && c.g < 0.1 && c.b < 0.1) ++red;
                if (c.b > 0.9 && c.r < 0.1 && c.g < 0.1) ++blue;
            }
        EXPECT_GT(red, 7 * 200) << "the pictures' red halves";
        EXPECT_GT(blue, 7 * 200) << "the pictures' blue halves";
    }
}
