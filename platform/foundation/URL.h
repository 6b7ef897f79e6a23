#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvelt {

// An absolute URL split into its parts (scheme://user:password@host:port/path?query#fragment), file URLs
// and percent escaping of UTF-8 text. Parts keep their escapes except where a method says otherwise.
class URL {
public:
    // Nullopt unless `text` is an absolute URL of printable ASCII with well-formed escapes (spaces and
    // other characters that must be escaped are refused, as is a port above 65535).
    static std::optional<URL> parse(std::string_view text);
    // "file://" and the escaped path; a relative path is taken from the working folder.
    static URL fileURL(const std::string& path);

    // Escapes every byte except letters, digits, "-._~" and the characters in `keep`, as %XX (upper-case
    // hex); non-ASCII text is escaped byte by byte of its UTF-8 form.
    static std::string percentEscape(std::string_view text, std::string_view keep = "");
    // Nullopt for a malformed escape or a result that is not valid UTF-8. "+" stays "+".
    static std::optional<std::string> percentUnescape(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; } // lower-case
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const std::string& host() const { return host_; } // IPv6 literals keep their brackets
    std::optional<int> port() const { return port_; }
    const std::string& percentEncodedPath() const { return path_; }
    // The path unescaped; escapes that do not unescape to UTF-8 stay as written.
    std::string path() const;
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool isFileURL() const { return scheme_ == "file"; }
    // The local path of a file URL on this machine (no host or "localhost"), else nullopt.
    std::optional<std::string> filePath() const;

    bool operator==(const URL& other) const { return text_ == other.text_; }

private:
    URL() = default;

    std::string text_;
    std::string scheme_;
    std::string user_;
    std::string password_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

} // namespace morvelt
