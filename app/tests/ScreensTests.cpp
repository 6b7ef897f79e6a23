#include "app/Screens.h"

#include "cloud/box/BoxVC.h"
#include "cloud/gdrive/GoogleDriveVC.h"
#include "cloud/yandex/YandexDiskVC.h"

#include "core/FileObject.h"

#include <gtest/gtest.h>

using namespace morvelt;

TEST(Screens, MakesTheBrowserOfEachBuiltStore)
{
    Screens screens;
    auto root = FileObject::folderWithPath("/");
    root->setDisplayName("Yandex");
    auto yandex = std::dynamic_pointer_cast<YandexDiskVC>(screens.browser(FileSourceKind::YandexDisk, root));
    ASSERT_TRUE(yandex);
    EXPECT_EQ(root, yandex->rootFolder());
    EXPECT_EQ(FileSourceKind::YandexDisk, yandex->fileSource());
    auto boxRoot = FileObject::folderWithID("0", "Box");
    auto box = std::dynamic_pointer_cast<BoxVC>(screens.browser(FileSourceKind::Box, boxRoot));
    ASSERT_TRUE(box);
    EXPECT_EQ(boxRoot, box->rootFolder());
    EXPECT_EQ(FileSourceKind::Box, box->fileSource());
    auto driveRoot = FileObject::folderWithID("root", "Google");
    auto drive = std::dynamic_pointer_cast<GoogleDriveVC>(screens.browser(FileSourceKind::GoogleDrive, driveRoot));
    ASSERT_TRUE(drive);
    EXPECT_EQ(FileSourceKind::GoogleDrive, drive->fileSource());
    EXPECT_FALSE(screens.browser(FileSourceKind::Dropbox, FileObject::folderWithPath("/")));
}
