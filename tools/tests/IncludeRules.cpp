/*
 * Checks that C++ sources keep the layering between top-level folders by reading their include
 * directives. scanIncludes walks the tree, skips build and hidden folders, and collects the source
 * files in sorted root-relative order. It hands each file to scanFile under the LayerRule whose
 * folder starts its path. scanFile turns each directive into a root-relative path or a bracketed
 * system name through includeTarget and resolveQuoted. It records one IncludeViolation for each
 * directive that starts with a forbidden prefix; files under app/, or under any folder without a
 * rule, are never read.
 */
#include "tools/tests/IncludeRules.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

namespace morvelt {

namespace {

// What the files below `folder` must not include: prefixes of root-relative quoted includes, or of
// system includes written with their opening bracket.
struct LayerRule {
    // Ends with a slash, so "core/" does not also claim a folder such as "coreutils/".
    std::string folder;
    // Matched as plain prefixes: "<SDL" catches both "<SDL.h>" and "<SDL2/SDL.h>".
    std::vector<std::string> forbidden;
};

const std::vector<LayerRule>& layerRules()
{
    // No rule folder is a prefix of another, so each file falls under at most one rule, and app/
    // has none. Built once on the first call.
    static const std::vector<LayerRule> rules = {
        {"platform/", {"core/", "shell/", "browser/", "photos/", "cloud/", "ads/", "app/"}},
        {"core/",
         {"platform/ui/", "platform/render/", "platform/sdl/", "platform/net/", "platform/services/", "shell/",
          "browser/", "photos/", "cloud/", "ads/", "app/", "<SDL", "<curl/", "<cairo", "<pango", "<gdk"}},
        {"shell/", {"browser/", "photos/", "cloud/", "ads/", "app/"}},
        {"browser/", {"photos/", "cloud/", "ads/", "app/"}},
        {"photos/", {"cloud/", "ads/", "app/"}},
        {"cloud/", {"photos/", "ads/", "app/"}},
        {"ads/", {"browser/", "photos/", "cloud/", "app/"}},
    };
    return rules;
}

bool skippedFolder(const fs::path& dir)
{
    std::string name = dir.filename().string();
    // "build" also covers "build-asan" and "." covers ".git"; tests/ folders are not skipped, so a
    // module's tests follow its rules.
    return name.starts_with("build") || name.starts_with(".");
}

bool isSource(const fs::path& file)
{
    static const std::vector<std::string> extensions = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl"};
    // Only the last extension is compared, exactly and case-sensitively.
    return std::ranges::find(extensions, file.extension().string()) != extensions.end();
}

// A quoted include names a file beside the includer when one exists there, else a root-relative path.
std::string resolveQuoted(const fs::path& root, const fs::path& relativeFile, const std::string& included)
{
    // Example: shell/H.cpp including "../cloud/box/BoxVC.h" gives shell/../cloud/box/BoxVC.h,
    // normalized to cloud/box/BoxVC.h, which is used if that file exists under root.
    fs::path beside = (relativeFile.parent_path() / included).lexically_normal();
    if (fs::exists(root / beside)) return beside.generic_string();
    // A leading ".." survives normalization here and then matches no forbidden prefix.
    return fs::path(included).lexically_normal().generic_string();
}

// The target of an include directive on `line`, with "<" in front of a system include's name; none
// when the line is no include directive.
std::optional<std::string> includeTarget(std::string_view line)
{
    // Only spaces and tabs are skipped, before and after '#', so "  #  include <x>" still counts.
    auto skipSpace = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skipSpace();
    // A commented-out "// #include" is rejected here.
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    skipSpace();
    if (!line.starts_with("include")) return std::nullopt;
    // 7 is the length of "include".
    line.remove_prefix(7);
    skipSpace();
    if (line.empty() || (line.front() != '"' && line.front() != '<')) return std::nullopt;
    const char close = line.front() == '"' ? '"' : '>';
    // The search starts at 1 to pass the opening delimiter; a directive without its closing one is
    // not counted.
    const size_t end = line.find(close, 1);
    if (end == std::string_view::npos) return std::nullopt;
    // Example: "<curl/curl.h>" yields "<curl/curl.h", while "\"a/b.h\"" yields "a/b.h".
    return (close == '>' ? "<" : "") + std::string(line.substr(1, end - 1));
}

void scanFile(const fs::path& root, const fs::path& relativeFile, const LayerRule& rule,
              std::vector<IncludeViolation>& out)
{
    std::ifstream in(root / relativeFile);
    std::string text;
    // Lines are numbered from 1; a file that cannot be opened yields no lines and so no
    // violations.
    for (int line = 1; std::getline(in, text); ++line) {
        std::optional<std::string> target = includeTarget(text);
        if (!target) continue;
        // The closing bracket is put back so a system include is reported as "<curl/curl.h>".
        std::string included = target->starts_with('<') ? *target + ">" : resolveQuoted(root, relativeFile, *target);
        for (const std::string& prefix : rule.forbidden)
            if (included.starts_with(prefix)) {
                out.push_back({relativeFile.generic_string(), line, included});
                // One violation per directive, even when several prefixes match.
                break;
            }
    }
}

} // namespace

IncludeScan scanIncludes(const fs::path& root)
{
    IncludeScan scan;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            // Stops the walk from descending into the skipped folder; the folder entry itself is
            // never collected.
            if (skippedFolder(it->path())) it.disable_recursion_pending();
            continue;
        }
        // Relative to root, so rule folders compare against "core/E.cpp" and not an absolute path.
        if (it->is_regular_file() && isSource(it->path())) files.push_back(fs::relative(it->path(), root));
    }
    // Sorting makes violations come in path order, then line order, whatever order the directory
    // walk yields.
    std::ranges::sort(files);
    for (const fs::path& file : files) {
        // generic_string uses '/', so the rule prefixes match on every platform.
        std::string name = file.generic_string();
        for (const LayerRule& rule : layerRules()) {
            if (!name.starts_with(rule.folder)) continue;
            // Counted even when the file has no violation, so a scan of the wrong root shows as
            // missing counts.
            ++scan.filesPerRuleFolder[rule.folder];
            scanFile(root, file, rule, scan.violations);
        }
    }
    return scan;
}

} // namespace morvelt
