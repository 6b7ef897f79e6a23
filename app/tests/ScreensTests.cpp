#include "app/Screens.h"
#include "browser/ArchiveVC.h"
#include "browser/PreviewVC.h"

#include <gtest/gtest.h>

using namespace morvelt;

// The view-mode menu and the iPhone panel get a new preview screen and a new drop zone at every ask.
TEST(Screens, MakeThePreviewAndArchivePanes)
{
    Screens screens;
    auto preview = screens.preview();
    EXPECT_TRUE(std::dynamic_pointer_cast<PreviewVC>(preview));
    EXPECT_NE(preview, screens.preview());
    auto zone = screens.archiveDropZone();
    EXPECT_TRUE(std::dynamic_pointer_cast<ArchiveVC>(zone));
    EXPECT_NE(zone, screens.archiveDropZone());
}
