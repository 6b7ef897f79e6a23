/*
 * Checks the Path string helpers against tables of inputs. In each table, a row gives a path and
 * the answer each helper must give, so one loop puts every helper to the same path. SCOPED_TRACE
 * or a streamed message names the row that failed. Components are compared as one '|'-joined
 * string, so a whole vector is checked in one expectation. The numbered-name test passes its taken
 * names as a lambda, which is the only way numberedName learns whether a candidate is free.
 */
#include "platform/foundation/Path.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

// Puts '|' between parts with none in front, so {"/", "tmp"} becomes "/|tmp" and an empty vector
// becomes "", matching the components column of the cases.
std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (auto& p : parts) out += (out.empty() ? "" : "|") + p;
    return out;
}

// One row per path: the expected answer of each of five helpers, with the components written
// '|'-joined.
struct PathCase {
    const char* path;
    const char* last;
    const char* extension;
    const char* withoutExtension;
    const char* parent;
    const char* components;
};

TEST(PathTest, ComponentsAndExtensionsWithTrailingSlashesAndDots)
{
    // The rows fix these rules. A trailing slash is ignored for the last component and the
    // extension, but shows as a final "/" component. Only the last dot counts, and a lone leading
    // dot (.profile) gives no extension. Repeated slashes collapse, so a//b///c.zip gives
    // a|b|c.zip. The root is its own parent and last component. The empty path answers empty
    // everywhere. A non-ASCII name splits like any other.
    const PathCase cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp/scratch", "/tmp", "/|tmp|scratch.tiff"},
        {"/tmp/archive.tar.gz", "archive.tar.gz", "gz", "/tmp/archive.tar", "/tmp", "/|tmp|archive.tar.gz"},
        {"/tmp/", "tmp", "", "/tmp", "/", "/|tmp|/"},
        {"/tmp", "tmp", "", "/tmp", "/", "/|tmp"},
        {"scratch.bundle/", "scratch.bundle", "bundle", "scratch", "", "scratch.bundle|/"},
        {"scratch..tiff", "scratch..tiff", "tiff", "scratch.", "", "scratch..tiff"},
        {"/home/u/.profile", ".profile", "", "/home/u/.profile", "/home/u", "/|home|u|.profile"},
        {"/home/u/.hidden.txt", ".hidden.txt", "txt", "/home/u/.hidden", "/home/u", "/|home|u|.hidden.txt"},
        {"/a.d/file", "file", "", "/a.d/file", "/a.d", "/|a.d|file"},
        {"a//b///c.zip", "c.zip", "zip", "a/b/c", "a/b", "a|b|c.zip"},
        {"/", "/", "", "/", "/", "/"},
        {"", "", "", "", "", ""},
        {"Фото 1.JPG", "Фото 1.JPG", "JPG", "Фото 1", "", "Фото 1.JPG"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.last, Path::lastPathComponent(c.path));
        EXPECT_EQ(c.extension, Path::pathExtension(c.path));
        EXPECT_EQ(c.withoutExtension, Path::stringByDeletingPathExtension(c.path));
        EXPECT_EQ(c.parent, Path::stringByDeletingLastPathComponent(c.path));
        EXPECT_EQ(c.components, joined(Path::pathComponents(c.path)));
    }
}

TEST(PathTest, AppendingJoinsWithOneSlash)
{
    // A trailing slash on either side is dropped, and a leading slash on the component does not
    // make it absolute: "docs" + "/x" gives "docs/x". An empty base gives the component alone, and
    // an empty component leaves the base unchanged.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/", "scratch.tiff", "/scratch.tiff"},
        {"", "scratch.tiff", "scratch.tiff"},
        {"/tmp", "sub/", "/tmp/sub"},
        {"/tmp", "", "/tmp"},
        {"docs", "/x", "docs/x"},
    };
    for (auto& [path, component, expected] : cases)
        EXPECT_EQ(expected, Path::stringByAppendingPathComponent(path, component)) << path << " + " << component;
}

TEST(PathTest, NumberedNameIsTheFirstFreeNumber)
{
    struct Case {
        std::vector<std::string> taken;
        const char* name;
        const char* expected;
    };
    // The number goes before the last extension only, so a.tar.gz gives a.tar 1.gz, and a
    // dotfile's whole name is its stem (.profile 1). Numbering starts at 1 and skips taken names:
    // with a 1.txt and a 2.txt taken, a.txt gives a 3.txt.
    const Case cases[] = {
        {{}, "a.txt", "a 1.txt"},           {{"a 1.txt", "a 2.txt"}, "a.txt", "a 3.txt"},
        {{}, "New Folder", "New Folder 1"}, {{}, "a.tar.gz", "a.tar 1.gz"},
        {{}, ".profile", ".profile 1"},     {{"A 1.txt"}, "a.txt", "a 1.txt"}, // case matters
    };
    for (auto& c : cases) {
        // Captures the current case, so each row brings its own taken names. The exact comparison
        // is why "A 1.txt" does not block "a 1.txt".
        auto isTaken = [&](const std::string& n) {
            return std::find(c.taken.begin(), c.taken.end(), n) != c.taken.end();
        };
        EXPECT_EQ(c.expected, Path::numberedName(c.name, isTaken)) << c.name;
    }
}

} // namespace
