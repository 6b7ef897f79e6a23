/*
 * Tests the image picker and the photo-library folder lookup against a fixture that puts the
 * container, the library setting and the user's folders in one temporary folder. Each UI test
 * presents a picker through Driver and settles the global queues and layout so loading finishes.
 * It then taps a tile or Cancel and checks what the Receiver delegate collected. TearDown restores
 * the previous container and clears the test camera folder, so Camera is available only in tests
 * that set one.
 */
#include "platform/services/ImagePickerController.h"
#include "platform/services/PhotoLibraryFolder.h"
#include "platform/services/tests/PictureFiles.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/tests/InChild.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// The container, the photo-library setting and the user's folders all live in one temporary folder.
class PickerTest : public ::testing::Test {
protected:
    // Declared first because members are built in declaration order and library's value is
    // computed from tmp.
    TempFolder tmp;
    // Captured at construction, before SetUp replaces the current container, so TearDown can put
    // it back.
    std::shared_ptr<const Container> previous = Container::current();
    ScopedEnv library{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", tmp / "library"};
    void SetUp() override
    {
        // The container lives in tmp/home, which is why the fallback library paths in these tests
        // end in home/Media/Photos.
        Container::setCurrent(*Container::open(tmp / "home"));
        // The setting names this folder, so it has to exist before any test reads the library.
        ASSERT_TRUE(FileManager::createFolder(tmp / "library"));
    }
    void TearDown() override
    {
        Container::setCurrent(previous);
        // Without this, a camera folder set by one test would make Camera available in the next.
        ImagePickerController::setCameraFolderForTesting(std::nullopt);
    }
};

// Records one entry per finished pick, storing nullptr when OriginalImageKey is missing, so the
// count still shows that the callback ran.
struct Receiver : ImagePickerControllerDelegate {
    std::vector<std::shared_ptr<const Bitmap>> pictures;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const UserInfo& info) override
    {
        auto* picture = info.get<std::shared_ptr<const Bitmap>>(ImagePickerController::OriginalImageKey);
        pictures.push_back(picture ? *picture : nullptr);
    }
};

// Waits for the background work on the global queues, then runs a layout pass so the picker's
// views reflect what that work produced.
void settle(Driver& driver)
{
    waitForGlobalQueues();
    driver.layout();
}

} // namespace

TEST_F(PickerTest, OneResolverFindsThePhotoLibrary)
{
    // While the setting has a value, its folder is chosen outright.
    EXPECT_EQ(tmp / "library", PhotoLibraryFolder::path());

    // An empty setting counts as unset here, so the lookup falls through to the XDG user folders
    // and then the container.
    ScopedEnv unset{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", ""};
    ScopedEnv home{"HOME", tmp / "user"};
    ScopedEnv config{"XDG_CONFIG_HOME", tmp / "config"};
    ASSERT_TRUE(FileManager::createFolder(tmp / "config"));
    // No user folders configured: the container's own.
    EXPECT_EQ(tmp / "home/Media/Photos", PhotoLibraryFolder::path());
    // Only XDG_PICTURES_DIR matters here; $HOME stands for tmp/user through the HOME override
    // above.
    writeBytes(tmp / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // Configured but missing: still the container's.
    EXPECT_EQ(tmp / "home/Media/Photos", PhotoLibraryFolder::path());
    ASSERT_TRUE(FileManager::createFolder(tmp / "user/Bilder"));
    // Once the configured folder exists, it wins over the container's.
    EXPECT_EQ(tmp / "user/Bilder", PhotoLibraryFolder::path());
    // Pictures set to the home itself means none.
    writeBytes(tmp / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/\"\n");
    EXPECT_EQ(tmp / "home/Media/Photos", PhotoLibraryFolder::path());
}

// A user-dirs.dirs that is a FIFO, a device or huge is ignored at once: the container's folder is used.
TEST_F(PickerTest, UserFoldersFileThatIsNotASmallRegularFileIsIgnored)
{
    ScopedEnv unset{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", ""};
    ScopedEnv home{"HOME", tmp / "user"};
    ScopedEnv config{"XDG_CONFIG_HOME", tmp / "config"};
    ASSERT_TRUE(FileManager::createFolder(tmp / "config"));
    ASSERT_TRUE(FileManager::createFolder(tmp / "user/Bilder"));
    const std::string dirs = tmp / "config/user-dirs.dirs";
    const std::vector<std::pair<std::string, std::function<bool()>>> cases = {
        {"FIFO", [&] { return ::mkfifo(dirs.c_str(), 0600) == 0; }},
        {"link to /dev/zero", [&] { return ::symlink("/dev/zero", dirs.c_str()) == 0; }},
        {"over the size limit",
         [&] {
             std::string text = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
             // Pads with '#' to one byte past the limit, so the file starts with a valid line but
             // is too big as a whole.
             text.resize(FileManager::stateFileSizeLimit + 1, '#');
             return bool(FileManager::writeAtomically(dirs, text));
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        (void)FileManager::removeItem(dirs);
        ASSERT_TRUE(make());
        // The lookup runs in a child process, so a blocking open of the FIFO or an endless read of
        // /dev/zero cannot hang the test, and its peak memory is measured on its own.
        auto answer = runInChild([&]() -> std::string {
            auto path = PhotoLibraryFolder::path();
            return path == tmp / "home/Media/Photos" ? "" : "chose " + path;
        });
        EXPECT_EQ("", answer.text);
        // 256 * 1024 KiB is 256 MiB, a bound that catches a reader that keeps filling memory from
        // /dev/zero.
        EXPECT_LT(answer.maxResidentKiB, 256 * 1024) << "KiB held while reading";
    }
}

TEST_F(PickerTest, CameraOnlyWithATestSource)
{
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::SavedPhotosAlbum));
    // With no test folder set, Camera is refused, while both library sources need no setup.
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    ImagePickerController::setCameraFolderForTesting(tmp / "camera");
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
}

TEST_F(PickerTest, GridShowsTheDecodableImagesAndATapHandsOverTheUprightPicture)
{
    // Of the five files only a.png and b.jpg should become tiles: the text file and the
    // undecodable JPEG are dropped, and the dot-file is skipped as hidden.
    ASSERT_TRUE(halvesPicture(40, 20)->writePNG(tmp / "library/a.png"));
    writeBytes(tmp / "library/b.jpg", jpegTurnedByExif(*halvesPicture(40, 20)));
    writeBytes(tmp / "library/c.txt", "not a picture");
    writeBytes(tmp / "library/d.jpg", "broken");
    ASSERT_TRUE(halvesPicture(8, 8)->writePNG(tmp / "library/.hidden.png"));

    Driver driver(Driver::pad());
    auto root = std::make_shared<ViewController>();
    driver.setRootViewController(root);
    auto receiver = std::make_shared<Receiver>();
    auto picker = ImagePickerController::create();
    picker->setDelegate(receiver);
    root->presentViewController(picker, false);
    settle(driver);

    // The paths are expected in the order a.png, then b.jpg, matching the tiles.
    ASSERT_EQ(2u, picker->tiles().size());
    EXPECT_EQ(tmp / "library/a.png", picker->imagePaths()[0]);
    EXPECT_EQ(tmp / "library/b.jpg", picker->imagePaths()[1]);
    EXPECT_TRUE(driver.isOnScreen(*picker->cancelButton()));

    // The second tile is b.jpg, stored 40x20 with an EXIF turn, so the handed-over picture should
    // be 20 wide and 40 high.
    driver.tap(*picker->tiles()[1]);
    ASSERT_EQ(1u, receiver->pictures.size());
    ASSERT_TRUE(receiver->pictures[0]);
    EXPECT_EQ(20, receiver->pictures[0]->width()); // turned upright
    EXPECT_EQ(40, receiver->pictures[0]->height());
    // Picking does not dismiss the picker; it stays presented until its owner or Cancel closes it.
    EXPECT_EQ(picker, root->presentedViewController()); // the owner closes it

    driver.tap(*picker->cancelButton());
    // Advancing the driver by 1 lets the dismissal complete before the check.
    driver.advance(1);
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(PickerTest, CameraTakesFromItsTestFolder)
{
    ImagePickerController::setCameraFolderForTesting(tmp / "camera");
    ASSERT_TRUE(FileManager::createFolder(tmp / "camera"));
    // Each source's folder holds exactly one picture, so each picker should list only its own
    // file.
    ASSERT_TRUE(halvesPicture(10, 10)->writePNG(tmp / "camera/shot.png"));
    ASSERT_TRUE(halvesPicture(10, 10)->writePNG(tmp / "library/lib.png"));

    Driver driver(Driver::phone());
    auto root = std::make_shared<ViewController>();
    driver.setRootViewController(root);
    for (auto [source, expected] : {std::pair{ImagePickerSourceType::Camera, "shot.png"},
                                    std::pair{ImagePickerSourceType::SavedPhotosAlbum, "lib.png"}}) {
        auto picker = ImagePickerController::create();
        picker->setSourceType(source);
        root->presentViewController(picker, false);
        settle(driver);
        ASSERT_EQ(1u, picker->imagePaths().size());
        // Compares only the file name after the last '/'.
        EXPECT_EQ(expected, picker->imagePaths()[0].substr(picker->imagePaths()[0].rfind('/') + 1));
        // Cancelling and advancing closes this picker before the next source is presented on the
        // same root.
        picker->cancel();
        driver.advance(1);
    }
}
