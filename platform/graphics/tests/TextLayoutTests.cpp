#include "platform/graphics/TextMetrics.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace morvelt;

TEST(TextMetrics, ShrinkToFitChoosesASmallerSizeForALongTitleOnly)
{
    const Font font = Font::boldSystemFont(25);
    const std::string longTitle = "Drop files here to archive them all at once";
    const double width = 200;
    ASSERT_GT(TextMetrics::sizeOf(longTitle, font).width, width);

    Font fitted = TextMetrics::fontToFit(longTitle, font, width, 8);
    EXPECT_LT(fitted.size, font.size);
    EXPECT_GE(fitted.size, 8);
    EXPECT_TRUE(fitted.bold);
    EXPECT_LE(TextMetrics::sizeOf(longTitle, fitted).width, width);
    // The largest that fits: half a point more no longer fits.
    EXPECT_GT(TextMetrics::sizeOf(longTitle, fitted.withSize(fitted.size + 0.5)).width, width);

    EXPECT_EQ(font, TextMetrics::fontToFit("Copy", font, width, 8)) << "a short title keeps its size";
    EXPECT_EQ(12, TextMetrics::fontToFit(longTitle, font, 20, 12).size) << "never below the minimum";
}

TEST(TextMetrics, LineLimitsAndTruncationBoundTheMeasuredSize)
{
    const std::string text = "Make Action With File and a few more words to wrap over several lines";
    TextStyle style;
    style.font = Font::systemFont(14);
    const double line = TextMetrics::lineHeight(style.font);

    style.numberOfLines = 1;
    style.lineBreakMode = LineBreakMode::TailTruncation;
    Size one = TextMetrics::sizeOf(text, style, 120);
    EXPECT_LE(one.width, 120);
    EXPECT_NEAR(line, one.height, 1);

    style.numberOfLines = 2;
    style.lineBreakMode = LineBreakMode::WordWrap;
    Size two = TextMetrics::sizeOf(text, style, 120);
    EXPECT_LE(two.width, 120);
    EXPECT_NEAR(2 * line, two.height, 2);

    style.numberOfLines = 0; // as many as the height holds
    Size fitting = TextMetrics::sizeOf(text, style, 120, 3.5 * line);
    EXPECT_NEAR(3 * line, fitting.height, 2);
    Size all = TextMetrics::sizeOf(text, style, 120);
    EXPECT_GT(all.height, fitting.height);
}

// Names in the world's scripts find a font through fontconfig: none of their characters is drawn as
// the missing-glyph box, in the plain and the bold system font and in a named family. A character
// that no font has (an unassigned or a private-use code point) is counted, so the count can tell.
TEST(TextMetrics, NamesInEachScriptHaveGlyphs)
{
    const std::vector<std::pair<const char*, std::string>> names = {
        {"Latin", "Résumé Ærøskøbing.txt"},
        {"Cyrillic", "Отчёт за год.docx"},
        {"Greek", "Αναφορά.pdf"},
        {"Japanese", "会議の議事録 カタカナ ひらがな.txt"},
        {"Chinese", "财务报告 簡體繁體.xlsx"},
        {"Korean", "회의록 한국어.hwp"},
        {"Arabic", "تقرير سنوي.pdf"},
        {"Hebrew", "דוח שנתי.pdf"},
        {"Devanagari", "वार्षिक रिपोर्ट.pdf"},
        {"Thai", "รายงานประจำปี.pdf"},
        {"Emoji", "Holiday 🏖️📷🎉.jpg"},
    };
    for (const Font& font : {Font::systemFont(17), Font::boldSystemFont(17), Font::named("Helvetica", 8)})
        for (const auto& [script, name] : names)
            EXPECT_EQ(0, TextMetrics::unknownGlyphCount(name, font)) << script << ": " << name << " in " << font.size;
    EXPECT_EQ(2, TextMetrics::unknownGlyphCount("a\u0378b\U000FFFFD", Font::systemFont(17)))
        << "an unassigned and a private-use code point have no glyph";
}
