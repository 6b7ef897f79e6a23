#include "app/Screens.h"

#include "cloud/box/BoxVC.h"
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
    for (auto kind : {FileSourceKind::Dropbox, FileSourceKind::GoogleDrive})
        EXPECT_FALSE(screens.browser(kind, FileObject::folderWithPath("/"))) << int(kind);
}
