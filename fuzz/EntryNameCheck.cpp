#include "fuzz/Checks.h"

#include "core/ExtractionTarget.h"
#include "core/Utf8.h"
#include "core/ZipEntryName.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt::fuzz {

namespace {

size_t codePoints(std::string_view utf8)
{
    size_t count = 0;
    for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
    return count;
}

// Where a name leads, worked out lexically by a second route: none when a ".." climbs above the
// start, else the normalised path without a leading or trailing "/".
std::optional<std::string> expectedPlace(const std::string& name)
{
    int depth = 0;
    std::string_view rest = name;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        if (part == "..") depth--;
        else if (!part.empty() && part != ".") depth++;
        if (depth < 0) return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    std::string normal = std::filesystem::path("r/" + name).lexically_normal().string();
    normal.erase(0, 1); // the "r"
    while (!normal.empty() && normal.front() == '/') normal.erase(0, 1);
    while (!normal.empty() && normal.back() == '/') normal.pop_back();
    return normal == "." ? std::string() : normal;
}

// Every folder on the way to `relative` below `root` is a real folder, not a link.
bool reachedWithoutLinks(const std::string& root, const std::vector<std::string>& components, size_t count)
{
    std::string path = root;
    for (size_t i = 0; i < count; i++) {
        path += "/" + components[i];
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

} // namespace

Findings checkEntryName(std::string_view input)
{
    Findings findings;
    const auto name = ZipEntryName::parse(input);

    // Decoding: UTF-8 out, taken as it is when it is valid, else one character per byte (code page 437).
    if (!isValidUtf8(name.text)) findings.push_back("decoded name is not valid UTF-8");
    const std::string decoded = ZipEntryName::decode(input);
    if (isValidUtf8(input) && decoded != input) findings.push_back("valid UTF-8 was changed by decoding");
    if (!isValidUtf8(input) && codePoints(decoded) != input.size())
        findings.push_back("code page 437 decoding did not give one character per byte");
    if (name.text.find('\\') != std::string::npos) findings.push_back("a backslash is left in the name");
    const bool endsWithSeparator = !input.empty() && (input.back() == '/' || input.back() == '\\');
    if (name.isFolder != endsWithSeparator) findings.push_back("folder flag does not follow the last character");

    // The guard: a NUL or a climb out of the target escapes; anything else resolves to plain components.
    const bool hasNul = name.text.find('\0') != std::string::npos;
    auto expected = hasNul ? std::nullopt : expectedPlace(name.text);
    if (name.escapes != (hasNul || !expected)) findings.push_back("escape verdict differs from the lexical one");
    if (!name.escapes) {
        for (auto& c : name.components)
            if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos ||
                c.find('\0') != std::string::npos)
                findings.push_back("component is not a plain name: " + c);
        if (expected && ExtractionTarget::joinComponents(name.components, name.components.size()) != *expected)
            findings.push_back("components do not lead where the name does");
    }
    if (name.escapes || name.components.empty() || !findings.empty()) return findings;
    // Beyond what a path may hold the checks below could not look; the name was judged above.
    if (name.text.size() > 2048) return findings;

    // Written below a target that holds a link leading out of it: nothing lands outside, and what is
    // made is reached through real folders only.
    const std::string scratch = freshScratchFolder();
    const std::string root = scratch + "/root";
    std::filesystem::create_directory(scratch + "/outside");
    std::filesystem::create_directory(root);
    symlink("../outside", (root + "/link").c_str());
    ExtractionTarget target(root);
    const size_t count = name.components.size();
    const std::string place = root + "/" + ExtractionTarget::joinComponents(name.components, count);
    if (name.isFolder) {
        if (target.openFolder(name.components, count) >= 0 && !reachedWithoutLinks(root, name.components, count))
            findings.push_back("folder opened through a link or not made: " + name.text);
    } else {
        auto file = target.beginFile(name.components);
        if (file.valid() && file.write("x", 1) && target.commitFile(file, {})) {
            struct stat st;
            if (!reachedWithoutLinks(root, name.components, count - 1) || lstat(place.c_str(), &st) != 0 ||
                !S_ISREG(st.st_mode) || readBytes(place) != "x")
                findings.push_back("file committed but not in its place: " + name.text);
        }
    }
    if (!snapshot(scratch + "/outside").empty()) findings.push_back("something was written outside the target");
    const std::string placeBelowRoot = place.substr(root.size() + 1);
    for (auto& [path, item] : snapshot(root))
        if (isTemporaryName(path) && path != placeBelowRoot) findings.push_back("temporary file left: " + path);
    return findings;
}

} // namespace morvelt::fuzz
