/*
 * Implements text operations on slash-separated paths. The single-path helpers first pass their
 * input through standardized(), then locate the last slash, or the extension dot, with rfind on
 * the result. pathComponents instead splits the raw text itself. numberedName builds "stem N.ext"
 * from pathExtension and stringByDeletingPathExtension, and its search form tries numbers from 1
 * upward against the caller's predicate.
 */
#include "platform/foundation/Path.h"

namespace morvelt {

namespace {

// Collapses runs of slashes and drops a trailing slash (keeping a lone "/").
std::string standardized(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // A slash is skipped when the last kept character is a slash, so "a//b///c" becomes
        // "a/b/c".
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    // The size check keeps "/" itself; "/tmp/" becomes "/tmp".
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Position of the dot that starts the extension of the last component, or npos.
size_t extensionDot(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot that opens the component, or lies before the last slash, is no extension. In "/a.b/c"
    // the dot at 2 is before start 5, and in ".profile" the dot equals start 0.
    if (dot == std::string::npos || dot <= start) return std::string::npos;
    return dot;
}

} // namespace

std::string Path::lastPathComponent(std::string_view path)
{
    std::string p = standardized(path);
    if (p == "/") return p;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string Path::pathExtension(std::string_view path)
{
    std::string p = standardized(path);
    size_t dot = extensionDot(p);
    return dot == std::string::npos ? std::string() : p.substr(dot + 1);
}

std::string Path::stringByDeletingPathExtension(std::string_view path)
{
    std::string p = standardized(path);
    size_t dot = extensionDot(p);
    return dot == std::string::npos ? p : p.substr(0, dot);
}

std::string Path::stringByDeletingLastPathComponent(std::string_view path)
{
    std::string p = standardized(path);
    if (p == "/") return p;
    size_t slash = p.rfind('/');
    // A lone relative component has no parent, so the result is empty.
    if (slash == std::string::npos) return std::string();
    // The only slash is the root, so "/tmp" yields "/".
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string Path::stringByAppendingPathComponent(std::string_view path, std::string_view component)
{
    // With no base the component stands alone, so no leading slash is added.
    if (path.empty()) return standardized(component);
    std::string joined(path);
    joined += '/';
    joined += component;
    return standardized(joined);
}

std::vector<std::string> Path::pathComponents(std::string_view path)
{
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    // A leading slash becomes its own "/" component, the root.
    if (path.front() == '/') parts.emplace_back("/");
    size_t i = 0;
    while (i < path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string_view::npos) slash = path.size();
        // Empty stretches between repeated slashes add nothing, so "a//b" gives {"a", "b"}.
        if (slash > i) parts.emplace_back(path.substr(i, slash - i));
        i = slash + 1;
    }
    // The trailing "/" is added only after a named component. So "/" alone gives {"/"}, not {"/",
    // "/"}.
    bool named = parts.size() > (path.front() == '/' ? 1u : 0u);
    if (named && path.back() == '/') parts.emplace_back("/");
    return parts;
}

std::string Path::numberedName(const std::string& name, long number)
{
    const std::string extension = pathExtension(name);
    std::string candidate = stringByDeletingPathExtension(name) + " " + std::to_string(number);
    // "a.tar.gz" with 2 gives "a.tar 2.gz"; "notes" gives "notes 2".
    if (!extension.empty()) candidate += "." + extension;
    return candidate;
}

std::string Path::numberedName(const std::string& name, const std::function<bool(const std::string&)>& isTaken)
{
    // Taken names are finite, so counting on ends with a free name.
    for (long i = 1;; ++i) {
        // isTaken is asked once per number, in increasing order from 1.
        std::string candidate = numberedName(name, i);
        if (!isTaken(candidate)) return candidate;
    }
}

} // namespace morvelt
