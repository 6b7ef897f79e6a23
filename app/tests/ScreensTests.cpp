#include "app/Screens.h"

#include "cloud/dropbox/DropboxVC.h"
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
    auto dropbox = std::dynamic_pointer_cast<DropboxVC>(screens.browser(FileSourceKind::Dropbox, root));
    ASSERT_TRUE(dropbox);
    EXPECT_EQ(root, dropbox->rootFolder());
    EXPECT_EQ(FileSourceKind::Dropbox, dropbox->fileSource());
    for (auto kind : {FileSourceKind::Box, FileSourceKind::GoogleDrive})
        EXPECT_FALSE(screens.browser(kind, FileObject::folderWithPath("/"))) << int(kind);
}
