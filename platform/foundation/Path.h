#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt {

// Text operations on slash-separated paths; no file system access. A trailing slash never counts as
// an empty last component ("/tmp/" ends in "tmp"), runs of slashes count as one, and "/" stays "/".
class Path {
public:
    // "/tmp/a.tar.gz" -> "a.tar.gz"; "/tmp/" -> "tmp"; "/" -> "/"; "" -> "".
    static std::string lastPathComponent(std::string_view path);
    // Text after the last dot of the last component; none for a leading dot (".profile" -> "").
    static std::string pathExtension(std::string_view path);
    // "/tmp/a.tar.gz" -> "/tmp/a.tar"; "scratch.bundle/" -> "scratch"; ".profile" stays.
    static std::string stringByDeletingPathExtension(std::string_view path);
    // "/tmp/a" -> "/tmp"; "/tmp" -> "/"; "/" -> "/"; "a" -> "".
    static std::string stringByDeletingLastPathComponent(std::string_view path);
    // Joins with one slash and drops redundant slashes: ("/tmp/", "a/") -> "/tmp/a"; ("", "a") -> "a".
    static std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
    // "/tmp/a" -> {"/", "tmp", "a"}; a trailing slash adds a last "/"; "" -> {}.
    static std::vector<std::string> pathComponents(std::string_view path);
    // "stem N.ext" for `name` "stem.ext" (no "." without an extension).
    static std::string numberedName(const std::string& name, long number);
    // The numbered-name rule: the first of "stem 1.ext", "stem 2.ext"... (no "." without an extension)
    // for which `isTaken` answers NO. Only the last extension follows the number ("a.tar 1.gz").
    static std::string numberedName(const std::string& name, const std::function<bool(const std::string&)>& isTaken);
};

} // namespace morvelt
