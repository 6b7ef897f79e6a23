#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/tests/PixelText.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/support/screens/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace morvelt;
using morvelt::testing::near;

namespace {

const Color halfRed = Color::rgba(1, 0, 0), halfBlue = Color::rgba(0, 0, 1);

// Left half red, right half blue.
ImageRef redBlueImage(int w, int h)
{
    auto bitmap = Bitmap::create(w, h);
    {
        GraphicsContext c(*bitmap);
        c.fillRect({0, 0, w / 2.0, double(h)}, halfRed);
        c.fillRect({w / 2.0, 0, w / 2.0, double(h)}, halfBlue);
    }
    return Image::withBitmap(bitmap);
}

std::string sizeOf(const std::shared_ptr<const Bitmap>& bitmap)
{
    if (!bitmap) return "none";
    return std::to_string(bitmap->width()) + "x" + std::to_string(bitmap->height());
}

} // namespace

// A picture drawn smaller than it is is scaled once to the pixels it covers; redraws reuse that copy, and
// a new size, a new image or the highlight make a new one. Pictures drawn at their size or larger need
// no copy.
TEST(ImageViewDrawing, ScaledCopyIsReusedUntilTheDrawnSizeOrTheImageChanges)
{
    auto view = ImageView::create(redBlueImage(600, 400));
    view->setFrame({0, 0, 120, 80});
    EXPECT_EQ("none", sizeOf(view->cachedScaledBitmap()));

    auto picture = Renderer::snapshot(*view);
    const auto first = view->cachedScaledBitmap();
    EXPECT_EQ("120x80", sizeOf(first));
    EXPECT_TRUE(near(*picture, 30, 40, halfRed) && near(*picture, 90, 40, halfBlue));
    Renderer::snapshot(*view);
    EXPECT_EQ(first, view->cachedScaledBitmap()) << "a redraw reuses the copy";

    view->setFrame({0, 0, 60, 40});
    picture = Renderer::snapshot(*view);
    EXPECT_EQ("60x40", sizeOf(view->cachedScaledBitmap()));
    EXPECT_TRUE(near(*picture, 15, 20, halfRed) && near(*picture, 45, 20, halfBlue));

    view->setContentMode(ContentMode::ScaleAspectFit);
    view->setFrame({0, 0, 90, 90});
    Renderer::snapshot(*view);
    EXPECT_EQ("90x60", sizeOf(view->cachedScaledBitmap()));

    // At twice the pixel density the copy has twice the pixels.
    auto dense = Bitmap::create(180, 180);
    {
        GraphicsContext c(*dense);
        c.scale(2, 2);
        Renderer::render(*view, c);
    }
    EXPECT_EQ("180x120", sizeOf(view->cachedScaledBitmap()));

    const auto beforeHighlight = view->cachedScaledBitmap();
    view->setHighlightedImage(redBlueImage(300, 300));
    EXPECT_EQ("none", sizeOf(view->cachedScaledBitmap()));
    view->setHighlighted(true);
    Renderer::snapshot(*view);
    EXPECT_EQ("90x90", sizeOf(view->cachedScaledBitmap()));
    EXPECT_NE(beforeHighlight, view->cachedScaledBitmap());

    view->setImage(redBlueImage(40, 30));
    view->setHighlighted(false);
    EXPECT_EQ("none", sizeOf(view->cachedScaledBitmap()));
    picture = Renderer::snapshot(*view);
    EXPECT_EQ("none", sizeOf(view->cachedScaledBitmap())) << "enlarged pictures are drawn directly";
    EXPECT_TRUE(near(*picture, 20, 45, halfRed) && near(*picture, 70, 45, halfBlue));
}

// An image view showing a photo file at a small size can load it decoded at that size.
TEST(ImageViewDrawing, PhotoFileLoadedAtTheSizeItIsShown)
{
    const std::string path = ::testing::TempDir() + "/photo.jpg";
    {
        std::ofstream out(path, std::ios::binary);
        out << *redBlueImage(1200, 800)->bitmap()->jpegData(0.9);
    }
    auto view = ImageView::create(Image::withContentsOfFile(path, 104));
    EXPECT_EQ(Size(104, 69), view->image()->size());
    EXPECT_EQ("photo.jpg", view->image()->name());
    EXPECT_EQ(Size(1200, 800), Image::withContentsOfFile(path)->size());
}

// A 6000 x 4000 picture shown in an image view: what a person sees, written as PNG.
TEST(ImageViewDrawing, LargePhotoInAnImageView)
{
    auto photo = Bitmap::create(6000, 4000);
    {
        GraphicsContext c(*photo);
        c.drawLinearGradient({{0, Color::rgba(0.25, 0.5, 0.9)}, {1, Color::rgba(0.85, 0.9, 1)}}, {0, 0}, {0, 2600},
                             false, true);
        c.fillRect({0, 2600, 6000, 1400}, Color::rgba(0.2, 0.55, 0.25));
        c.setFillColor(Color::rgba(1, 0.85, 0.2));
        c.beginPath();
        c.addEllipseInRect({4300, 500, 900, 900});
        c.fillPath();
        for (int i = 0; i < 60; ++i)
            c.fillRect({i * 100.0, 3000.0 + (i % 7) * 60, 40, 1000}, Color::white(0.2 + i % 5 * 0.1));
        c.drawText("6000 x 4000", Point{300, 300}, Font::boldSystemFont(400), Color::whiteColor());
    }
    auto view = ImageView::create(Image::withBitmap(photo));
    view->setFrame({0, 0, 800, 600});
    view->setBackgroundColor(Color::white(0.1));
    view->setContentMode(ContentMode::ScaleAspectFit);
    const std::string path = morvelt::testing::snapshotPath("imageview-6000x4000.png");
    ASSERT_TRUE(Renderer::writePNG(*view, path).ok());
    EXPECT_EQ("800x533", sizeOf(view->cachedScaledBitmap()));
    // The picture fits the width (a 0.1333 scale), centred between bars of the view's background: the
    // sky at its top, the sun at its place, the grass between the fence's posts.
    auto shown = Bitmap::decodeFile(path);
    ASSERT_TRUE(shown);
    ASSERT_EQ(Size(800, 600), shown->size());
    struct Spot {
        int x, y;
        const char* what;
        Color colour;
    } spots[] = {
        {400, 10, "the upper bar", Color::white(0.1)},       {400, 590, "the lower bar", Color::white(0.1)},
        {50, 40, "the sky", Color::rgba(0.25, 0.5, 0.9)},    {633, 160, "the sun", Color::rgba(1, 0.85, 0.2)},
        {9, 560, "the grass", Color::rgba(0.2, 0.55, 0.25)},
    };
    for (const Spot& spot : spots)
        EXPECT_TRUE(morvelt::testing::near(*shown, spot.x, spot.y, spot.colour, 0.05))
            << spot.what << " at " << spot.x << "," << spot.y << ": "
            << morvelt::testing::hexAt(*shown, spot.x, spot.y);
}
