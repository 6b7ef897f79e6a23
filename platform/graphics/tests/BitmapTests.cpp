/*
 * Checks that a bitmap written as PNG and read back keeps its size and pixels, that text or a
 * missing path decodes to nothing, and that measured text widens with its length and grows taller
 * with its font.
 */
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/TextMetrics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cairo.h>
#include <fstream>

using namespace morvelt;

TEST(Bitmap, PngRoundTripKeepsSizeAndColour)
{
    auto bitmap = Bitmap::create(3, 2);
    ASSERT_TRUE(bitmap);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(bitmap->surface()));
    data[0] = 0xffff0000; // opaque red at (0, 0)
    // The pixel was written straight into the surface's memory, so cairo is told before writePNG
    // reads it.
    cairo_surface_mark_dirty(bitmap->surface());
    std::string path = testing::TempDir() + "/roundtrip.png";
    ASSERT_TRUE(bitmap->writePNG(path).ok());
    auto back = Bitmap::decodeFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(Size(3, 2), back->size());
    EXPECT_EQ(Color::rgba(1, 0, 0, 1), back->pixel(0, 0));
    EXPECT_EQ(0, back->pixel(1, 1).a);
    std::remove(path.c_str());
}

TEST(Bitmap, UndecodableOrMissingFileAnswersNone)
{
    std::string path = testing::TempDir() + "/not-an-image.png";
    std::ofstream(path) << "this is text, not a picture";
    EXPECT_EQ(nullptr, Bitmap::decodeFile(path));
    EXPECT_EQ(nullptr, Bitmap::decodeFile(testing::TempDir() + "/missing.png"));
    EXPECT_EQ(nullptr, Bitmap::decodeData("garbage"));
    std::remove(path.c_str());
}

TEST(TextMetrics, LongerTextIsWiderAndBiggerFontIsTaller)
{
    Font f = Font::systemFont(14);
    Size shortText = TextMetrics::sizeOf("Add", f);
    Size longText = TextMetrics::sizeOf("Archiving completed successfully", f);
    EXPECT_GT(shortText.width, 0);
    // More than three times as wide for 32 characters against 3, and over 1.5 times the line
    // height at double the size.
    EXPECT_GT(longText.width, shortText.width * 3);
    EXPECT_GT(TextMetrics::lineHeight(f.withSize(28)), TextMetrics::lineHeight(f) * 1.5);
}
