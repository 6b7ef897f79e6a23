#include "platform/foundation/VisibleName.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace morvelt;

// Controls in a name show as symbols: nothing reorders the name or breaks its line.
TEST(VisibleName, ControlsShowAsSymbols)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.pdf", "report.pdf"},
        {"Фото 1.jpg", "Фото 1.jpg"},
        {"שלום.txt", "שלום.txt"}, // letters that read from right to left are letters, not controls
        {"ok\u202etxt.exe", "ok<U+202E>txt.exe"},
        {"a\u202ab\u202bc\u202cd\u202de", "a<U+202A>b<U+202B>c<U+202C>d<U+202D>e"},
        {"\u2066x\u2067y\u2068z\u2069", "<U+2066>x<U+2067>y<U+2068>z<U+2069>"},
        {"l\u200em\u200fn\u061c.txt", "l<U+200E>m<U+200F>n<U+061C>.txt"},
        {"first\nsecond\tthird\x7f.txt", "first\u240asecond\u2409third\u2421.txt"},
        {"a\r\nb\u2028c\u0085d\u2029e", "a\u240d\u240ab\u2424c\u2424d\u2424e"},
        {"dash\u2010 and \u2030 stay", "dash\u2010 and \u2030 stay"}, // neighbours of the controls
        {std::string("cut\xe2\x80", 5), std::string("cut\xe2\x80", 5)},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(shown, visibleName(name)) << name;
}
