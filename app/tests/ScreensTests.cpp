#include "app/Screens.h"

#include "photos/CameraVC.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

TEST(Screens, CameraRollIsThePhotoBrowser)
{
    Screens screens;
    EXPECT_TRUE(std::dynamic_pointer_cast<CameraVC>(screens.browser(FileSourceKind::PhotoLibrary, nullptr)));
    EXPECT_FALSE(screens.browser(FileSourceKind::Dropbox, nullptr));
}

} // namespace
} // namespace morvelt
