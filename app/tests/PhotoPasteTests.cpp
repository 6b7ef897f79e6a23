// The photo browser and the local-folder browser together, as the application puts them: photos copied
// from the grid are pasted into My Files after the grid has gone.
#include "browser/FolderVC.h"
#include "photos/tests/CameraTestSupport.h"

#include "platform/services/tests/PictureFiles.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvelt::testing {
namespace {

double psnr(const Bitmap& a, const Bitmap& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Color p = a.pixel(x, y), q = b.pixel(x, y);
            sum += (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(1 / mse);
}

TEST(PhotoPaste, PhotosCopiedFromTheGoneGridLandUprightInMyFiles)
{
    CameraEnvironment env(Driver::phone());
    const std::string turned = jpegTurnedByExif(*halvesPicture(64, 32));
    writeFile(env.library + "/turned.jpg", turned);
    env.addPhoto("plain.jpg", Color::rgba(0.2, 0.6, 0.9), 100);
    auto camera = env.open();
    ASSERT_EQ(2u, camera->items().size());
    for (const auto& item : camera->items()) camera->cameraItemCheckBoxDidTouch(*item);
    camera->copySelectedPhotos();
    env.app().masterNC()->popViewController(false);
    env.camera.reset();
    camera.reset();
    env.settle();

    auto documents = env.app().documents();
    ASSERT_TRUE(FileManager::createFolder(*documents->path()));
    auto folder = FolderVC::create(documents, true);
    env.app().masterNC()->pushViewController(folder, false);
    env.settle();
    folder->prepareToPasteFromClipBoard();
    env.settle();

    EXPECT_FALSE(env.hudShowing());
    auto first = Bitmap::decodeFile(*documents->path() + "/photo 1.jpg");
    auto second = Bitmap::decodeFile(*documents->path() + "/photo 2.jpg");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Selection order: the older plain photo first, then the turned one, written upright.
    EXPECT_EQ(60, first->width());
    auto expected = Bitmap::decodeData(turned);
    ASSERT_EQ(expected->width(), second->width());
    ASSERT_EQ(expected->height(), second->height());
    EXPECT_EQ(32, second->width());
    EXPECT_GE(psnr(*expected, *second), 35.0);
}

} // namespace
} // namespace morvelt::testing
