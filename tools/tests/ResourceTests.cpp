/*
 * Checks that image and string resources match what the code uses. A text scanner collects the
 * literal names passed to Image::named in shipped .cpp and .h files. The tests then require that
 * each such name has a PNG in resources/images, that each imagegen table entry exists there as a
 * decodable PNG of its declared size, and that each PNG there belongs to the table. The string
 * tests parse en.json as a flat object that maps each English text to itself and holds the texts
 * the test lists.
 */
#include "platform/graphics/Bitmap.h"
#include "tools/imagegen/ImageTable.h"
#include "tools/tests/TempTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace morvelt;

namespace {

const fs::path sourceDir = MORVELT_SOURCE_DIR;
const fs::path imagesDir = sourceDir / "resources" / "images";
const fs::path stringsFile = sourceDir / "resources" / "strings" / "en.json";

struct ImageUse {
    std::string file; // relative to the scanned root
    std::string name; // as written in Image::named("...")
};

// Folders whose sources do not ship: build trees, hidden folders (.git) and tests.
bool skippedFolder(const fs::path& dir)
{
    std::string name = dir.filename().string();
    // Unlike the include scanner, tests/ is skipped here; "build" also covers "build-asan".
    return name.starts_with("build") || name.starts_with(".") || name == "tests";
}

// The string literals directly inside Image::named( ... ) in `content`; a name built at run time
// (no literal right after the parenthesis) or a literal with escapes is not counted.
std::vector<std::string> imageLiteralsIn(const std::string& content)
{
    static const std::string call = "Image::named(";
    std::vector<std::string> names;
    // The search resumes one past the previous match, so several calls in one file are all found.
    for (size_t at = content.find(call); at != std::string::npos; at = content.find(call, at + 1)) {
        size_t i = at + call.size();
        while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i]))) ++i;
        if (i >= content.size() || content[i] != '"') continue;
        // A backslash found before the closing quote marks an escape, so the literal is dropped
        // rather than cut short.
        size_t end = content.find_first_of("\"\\", i + 1);
        if (end == std::string::npos || content[end] != '"') continue;
        // Example: Image::named("folderIcon") puts i on the opening quote and end on the closing
        // one, giving "folderIcon".
        names.push_back(content.substr(i + 1, end - i - 1));
    }
    return names;
}

// Every Image::named("literal") in the C++ sources below `root`.
std::vector<ImageUse> imageNamesUsedIn(const fs::path& root)
{
    std::vector<ImageUse> uses;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            if (skippedFolder(it->path())) it.disable_recursion_pending();
            continue;
        }
        std::string ext = it->path().extension().string();
        // A narrower set than the include scanner's: .hpp, .cc and .inl files are not read.
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(it->path());
        std::stringstream text;
        text << in.rdbuf();
        std::string content = text.str();
        for (auto& name : imageLiteralsIn(content)) uses.push_back({fs::relative(it->path(), root).string(), name});
    }
    // Sorted by file, then name, so describe's output does not depend on the directory walk order.
    std::sort(uses.begin(), uses.end(),
              [](const ImageUse& a, const ImageUse& b) { return std::tie(a.file, a.name) < std::tie(b.file, b.name); });
    return uses;
}

// The file an image name loads: "x" and "x.png" both load x.png.
fs::path imageFile(const std::string& name)
{
    // Example: "backBtnNormal" and "backBtnNormal.png" both give
    // resources/images/backBtnNormal.png.
    return imagesDir / (name.ends_with(".png") ? name : name + ".png");
}

std::string describe(const std::vector<ImageUse>& uses)
{
    std::string out;
    // Entries are "file:name", separated by spaces.
    for (const ImageUse& u : uses) out += (out.empty() ? "" : " ") + u.file + ":" + u.name;
    return out;
}

} // namespace

TEST(ResourcesImages, ScannerFindsLiteralNamesInShippedSourcesOnly)
{
    TempTree tree("resources");
    tree.write("shell/NavBar.cpp", R"(auto a = Image::named("backBtnNormal.png");
auto b = Image::named( "listBtnNormal" ); auto c = Image::named(ext + "Icon");)");
    tree.write("browser/FileCell.h", R"(icon_ = Image::named("folderIcon");)");
    tree.write("browser/notes.txt", R"(Image::named("notCode"))");
    tree.write("build/gen/x.cpp", R"(Image::named("inBuild"))");
    tree.write("build-asan/y.cpp", R"(Image::named("inAsanBuild"))");
    tree.write("shell/tests/NavBarTests.cpp", R"(Image::named("inTests"))");
    tree.write(".git/z.h", R"(Image::named("hidden"))");

    // Only three names count: notes.txt is not .cpp or .h, the build, build-asan, tests and .git
    // folders are skipped, and ext + "Icon" has no literal right after the parenthesis.
    EXPECT_EQ("browser/FileCell.h:folderIcon shell/NavBar.cpp:backBtnNormal.png shell/NavBar.cpp:listBtnNormal",
              describe(imageNamesUsedIn(tree.root())));
}

TEST(ResourcesImages, EveryNameUsedInTheSourcesHasItsPng)
{
    std::vector<ImageUse> missing;
    for (const ImageUse& use : imageNamesUsedIn(sourceDir))
        if (!fs::is_regular_file(imageFile(use.name))) missing.push_back(use);
    EXPECT_TRUE(missing.empty()) << "Image::named() without a PNG in resources/images: " << describe(missing);
}

TEST(ResourcesImages, EveryTableImageIsADecodablePngOfItsSize)
{
    // An empty table would let the loop pass without checking anything.
    ASSERT_FALSE(imagegen::imageTable().empty());
    for (const imagegen::ImageSpec& spec : imagegen::imageTable()) {
        SCOPED_TRACE(spec.name);
        fs::path file = imageFile(spec.name);
        // ASSERT inside the loop ends the test at the first missing or undecodable file, and
        // SCOPED_TRACE names the image.
        ASSERT_TRUE(fs::is_regular_file(file)) << file << " is missing; run scripts/gen-images";
        auto bitmap = Bitmap::decodeFile(file.string());
        ASSERT_TRUE(bitmap) << file << " does not decode";
        EXPECT_EQ(spec.width, bitmap->width());
        EXPECT_EQ(spec.height, bitmap->height());
    }
}

TEST(ResourcesImages, EveryPngBelongsToTheTable)
{
    std::vector<std::string> strays;
    for (const auto& entry : fs::directory_iterator(imagesDir)) {
        // Non-PNG files are ignored; the stem is looked up case-sensitively, as the lookup test
        // shows.
        if (entry.path().extension() != ".png") continue;
        std::string stem = entry.path().stem().string();
        if (!imagegen::findImage(stem)) strays.push_back(stem);
    }
    EXPECT_TRUE(strays.empty()) << "PNGs the generator does not draw (stale after a rename?): "
                                << ::testing::PrintToString(strays);
}

TEST(ResourcesImages, LookupAcceptsTheNameWithOrWithoutPng)
{
    ASSERT_NE(nullptr, imagegen::findImage("tableBg"));
    EXPECT_EQ(imagegen::findImage("tableBg"), imagegen::findImage("tableBg.png"));
    EXPECT_EQ(nullptr, imagegen::findImage("tableBG"));
}

TEST(ResourcesStrings, IsAFlatObjectOfEnglishTexts)
{
    std::ifstream in(stringsFile);
    ASSERT_TRUE(in) << stringsFile;
    // With exceptions off, invalid JSON becomes a discarded value instead of throwing, which the
    // next line checks.
    nlohmann::json table = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    ASSERT_FALSE(table.is_discarded()) << stringsFile << " is not valid JSON";
    ASSERT_TRUE(table.is_object());
    // Keeps a nearly empty table from passing the per-entry checks.
    EXPECT_GT(table.size(), 50u);
    for (const auto& [key, value] : table.items()) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(value.is_string());
        EXPECT_FALSE(key.empty());
        // The English table maps every text to itself.
        EXPECT_EQ(key, value.get<std::string>());
    }
}

TEST(ResourcesStrings, HoldsTheTextsTheScreensLookUp)
{
    std::ifstream in(stringsFile);
    // A missing or invalid file gives a discarded value, which is not an object and stops the test
    // at the next assertion.
    nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(table.is_object());
    // Keys must match exactly as written, including the "%d" placeholder and the wording.
    for (const char* text : {
             "Loading",
             "Could not unarchive",
             "Archiving completed successfully",
             "Some files are already exist!",
             "Copy of File",
             "No files. Add new",
             "Morvelt could not connect to",
             "Need authorization",
             "Add New File (Text File, Image, Photo), Folder",
             "Server returned status code %d",
             "Drop files here",
         })
        EXPECT_TRUE(table.contains(text)) << text;

    // The copy progress text begins with the Cyrillic capital Es (U+0421), and only that spelling exists.
    EXPECT_TRUE(table.contains("\xD0\xA1opying"));
    EXPECT_FALSE(table.contains("Copying"));
}
