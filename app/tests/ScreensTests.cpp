/*
 * Checks that the application's screen factory turns each file-source kind into the matching
 * browser class, keeping the root folder and kind it was given. It also checks that None yields no
 * browser, and that each request for a preview or an archive drop zone builds a new object.
 */
#include "app/Screens.h"

#include "browser/ArchiveVC.h"
#include "browser/PreviewVC.h"
#include "cloud/box/BoxVC.h"
#include "cloud/dropbox/DropboxVC.h"
#include "cloud/gdrive/GoogleDriveVC.h"
#include "cloud/yandex/YandexDiskVC.h"
#include "core/FileObject.h"
#include "photos/CameraVC.h"

#include <gtest/gtest.h>

using namespace morvelt;

TEST(Screens, MakesTheBrowserOfEachBuiltStore)
{
    Screens screens;
    auto root = FileObject::folderWithPath("/");
    root->setDisplayName("Yandex");
    // dynamic_pointer_cast gives null when the browser is of another class, so the assertion
    // checks which class was built.
    auto yandex = std::dynamic_pointer_cast<YandexDiskVC>(screens.browser(FileSourceKind::YandexDisk, root));
    ASSERT_TRUE(yandex);
    EXPECT_EQ(root, yandex->rootFolder());
    EXPECT_EQ(FileSourceKind::YandexDisk, yandex->fileSource());
    // The photo library takes no root folder; a null root still has to yield a camera browser.
    EXPECT_TRUE(std::dynamic_pointer_cast<CameraVC>(screens.browser(FileSourceKind::PhotoLibrary, nullptr)));
    auto dropbox = std::dynamic_pointer_cast<DropboxVC>(screens.browser(FileSourceKind::Dropbox, root));
    ASSERT_TRUE(dropbox);
    EXPECT_EQ(root, dropbox->rootFolder());
    EXPECT_EQ(FileSourceKind::Dropbox, dropbox->fileSource());
    auto boxRoot = FileObject::folderWithID("0", "Box");
    auto box = std::dynamic_pointer_cast<BoxVC>(screens.browser(FileSourceKind::Box, boxRoot));
    ASSERT_TRUE(box);
    EXPECT_EQ(boxRoot, box->rootFolder());
    EXPECT_EQ(FileSourceKind::Box, box->fileSource());
    auto driveRoot = FileObject::folderWithID("root", "Google");
    auto drive = std::dynamic_pointer_cast<GoogleDriveVC>(screens.browser(FileSourceKind::GoogleDrive, driveRoot));
    ASSERT_TRUE(drive);
    EXPECT_EQ(FileSourceKind::GoogleDrive, drive->fileSource());
    // A kind of None yields an empty pointer even when given a valid root.
    EXPECT_FALSE(screens.browser(FileSourceKind::None, FileObject::folderWithPath("/")));
}

// The view-mode menu and the iPhone panel get a new preview screen and a new drop zone at every ask.
TEST(Screens, MakeThePreviewAndArchivePanes)
{
    Screens screens;
    auto preview = screens.preview();
    EXPECT_TRUE(std::dynamic_pointer_cast<PreviewVC>(preview));
    // The pointers are compared, so a second call must return a distinct object rather than a
    // cached one.
    EXPECT_NE(preview, screens.preview());
    auto zone = screens.archiveDropZone();
    EXPECT_TRUE(std::dynamic_pointer_cast<ArchiveVC>(zone));
    EXPECT_NE(zone, screens.archiveDropZone());
}
