/*
 * Tests the include scanner on a made-up tree and on the real sources. The first test writes each
 * case into a TempTree and builds the expected report sorted by path. It compares the report as
 * one string in describe's format, so a mismatch prints every line. The second test scans the
 * source directory, requires each listed rule folder to have been scanned, and requires no
 * violations.
 */
#include "tools/tests/IncludeRules.h"
#include "tools/tests/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace morvelt;

namespace {

// One "file:line included" per violation, joined by newlines, the same format the first test
// builds from its cases.
std::string describe(const std::vector<IncludeViolation>& violations)
{
    std::string out;
    for (const IncludeViolation& v : violations)
        out += (out.empty() ? "" : "\n") + v.file + ":" + std::to_string(v.line) + " " + v.included;
    return out;
}

} // namespace

TEST(IncludeRules, ScannerReportsEachIncludeThatCrossesTheLayering)
{
    struct Case {
        std::string file;
        std::string content;
        std::string expected; // "line included" when the include is forbidden, else empty
    };
    // The cases expected to report nothing show the limits: <zlib.h> matches no forbidden prefix,
    // core/Local.h's include is commented out, build/ is skipped, notes.txt is not a source, and
    // app/ has no rule. core/E.cpp's "Local.h" resolves to core/Local.h, which core/ may include.
    const std::vector<Case> cases = {
        {"platform/ui/A.cpp", "#include \"platform/foundation/Log.h\"\n#include \"core/FileObject.h\"\n",
         "2 core/FileObject.h"},
        {"platform/ui/tests/ATests.cpp", "#include \"tests/support/driver/Driver.h\"\n#include \"shell/NavBar.h\"\n",
         "2 shell/NavBar.h"},
        {"platform/sdl/B.cpp", "#include \"app/Arguments.h\"\n", "1 app/Arguments.h"},
        {"core/C.cpp", "#include \"platform/foundation/Path.h\"\n#include <zlib.h>\n", ""},
        {"core/D.cpp", "#include \"platform/net/URLConnection.h\"\n", "1 platform/net/URLConnection.h"},
        {"core/E.cpp", "#include \"Local.h\"\n  #  include <curl/curl.h>\n", "2 <curl/curl.h>"},
        {"core/Local.h", "// #include \"platform/ui/View.h\"\n", ""},
        {"core/F.h", "#include \"platform/ui/View.h\"\n", "1 platform/ui/View.h"},
        {"shell/G.cpp", "#include \"core/FileObject.h\"\n#include \"browser/FileVC.h\"\n", "2 browser/FileVC.h"},
        {"shell/H.cpp", "#include \"../cloud/box/BoxVC.h\"\n", "1 cloud/box/BoxVC.h"},
        {"browser/I.cpp", "#include \"shell/BasicVC.h\"\n#include \"photos/CameraVC.h\"\n", "2 photos/CameraVC.h"},
        {"cloud/box/J.cpp", "#include \"browser/FileVC.h\"\n#include \"ads/QVadsViewController.h\"\n",
         "2 ads/QVadsViewController.h"},
        {"ads/K.cpp", "#include \"cloud/dropbox/DropboxVC.h\"\n", "1 cloud/dropbox/DropboxVC.h"},
        {"app/Screens.cpp",
         "#include \"browser/FileVC.h\"\n#include \"cloud/box/BoxVC.h\"\n#include \"photos/CameraVC.h\"\n", ""},
        {"build/gen/L.cpp", "#include \"app/Screens.h\"\n", ""},
        {"core/notes.txt", "#include \"shell/NavBar.h\"\n", ""},
    };

    TempTree tree("include-rules");
    for (const Case& c : cases) tree.write(c.file, c.content);
    // A quoted include names the file beside the includer when there is one.
    tree.write("cloud/box/BoxVC.h", "");

    // The scan reports files in path order.
    std::vector<Case> sorted = cases;
    // Each case expects at most one line, so ordering by file alone matches the scan's
    // path-then-line order.
    std::ranges::sort(sorted, [](const Case& a, const Case& b) { return a.file < b.file; });
    std::string expected;
    for (const Case& c : sorted)
        if (!c.expected.empty()) expected += (expected.empty() ? "" : "\n") + c.file + ":" + c.expected;
    std::vector<IncludeViolation> found = scanIncludes(tree.root()).violations;
    EXPECT_EQ(expected, describe(found));
}

TEST(IncludeRules, SourceTreeKeepsTheLayering)
{
    IncludeScan scan = scanIncludes(MORVELT_SOURCE_DIR);
    // Guards against a wrong root, where no files are found and the empty violation list would
    // pass vacuously.
    for (const char* folder : {"platform/", "core/", "shell/", "browser/"})
        EXPECT_GT(scan.filesPerRuleFolder[folder], 0) << folder << " was not scanned";
    EXPECT_EQ("", describe(scan.violations));
}
