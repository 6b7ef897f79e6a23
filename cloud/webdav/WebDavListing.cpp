/*
 * Builds a folder listing from a WebDAV multistatus body. XMLParser events keep a stack of open
 * element names, each lowercased with its namespace prefix dropped, and gather the text of the
 * current element. Within each response the code keeps the href, the displayname and whether
 * resourcetype holds a collection. When a response ends, its href is resolved against the base
 * URL, or against the requested folder when relative, and only the folder's direct children become
 * entries. A body that fails to parse gives an error instead of entries.
 */
#include "cloud/webdav/WebDavListing.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/URL.h"
#include "platform/net/XMLParser.h"

#include <algorithm>

namespace morvelt {

namespace {

std::string keyOf(const std::string& name)
{
    // "D:Response" becomes "response", so elements match whatever namespace prefix the server
    // uses.
    std::string key = name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

std::string_view trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

int portOf(const URL& url)
{
    return url.port().value_or(url.scheme() == "http" ? 80 : 443);
}

// The components of an unescaped path; nullopt when one is empty in the middle or not a safe name.
std::optional<std::vector<std::string>> components(std::string_view path)
{
    std::vector<std::string> parts;
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path.ends_with('/')) path.remove_suffix(1);
    // As for request paths, the root gives an empty list, which is how the folder itself and the
    // base path resolve.
    if (path.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!FileManager::isSafeComponent(part)) return std::nullopt;
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

} // namespace

std::string WebDavListing::unescapeBytes(std::string_view text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the "%"; "%zz" or a trailing "%2" is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            // Decodes to a raw byte: "a%20b" gives "a b", and "%2F" gives a "/" that later splits
            // components.
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

WebDavListing::WebDavListing(const std::string& baseURL, const std::string& folder)
{
    if (auto base = URL::parse(baseURL)) {
        baseScheme_ = base->scheme();
        baseHost_ = lower(base->host());
        basePort_ = portOf(*base);
        basePath_ = unescapeBytes(base->percentEncodedPath());
        while (basePath_.ends_with('/')) basePath_.pop_back();
    }
    // A folder with an unsafe component is treated as the root, since value_or falls back to an
    // empty list.
    folder_ = components(folder).value_or(std::vector<std::string>{});
}

WebDavListing::Outcome WebDavListing::parse(std::string_view xml, const std::string& baseURL, const std::string& folder)
{
    WebDavListing listing(baseURL, folder);
    XMLParser parser(xml);
    parser.setDelegate(&listing);
    Outcome outcome;
    if (!parser.parse()) {
        // A parse that stops without its own error still yields a failure, so the outcome always
        // has entries or an error.
        outcome.error = parser.parserError().value_or(NetError{NetError::XMLParserDomain, 0, "Parse stopped"});
        return outcome;
    }
    outcome.entries = std::move(listing.entries_);
    return outcome;
}

void WebDavListing::parserDidStartElement(XMLParser&, const std::string& name,
                                          const std::map<std::string, std::string>&)
{
    std::string key = keyOf(name);
    // The parent is read before this element is pushed, so it is the enclosing element.
    std::string parent = open_.empty() ? std::string() : open_.back();
    if (key == "response") {
        // Each response starts from clean href, displayname and folder state, so nothing carries
        // over from the previous one.
        inResponse_ = true;
        href_.reset();
        displayName_.reset();
        isFolder_ = false;
    } else if (key == "collection" && parent == "resourcetype" && inResponse_) {
        isFolder_ = true;
    }
    open_.push_back(key);
    text_.clear();
    // Text is cleared at every start tag, so an element's text is what follows its last child
    // start.
    collecting_ = true;
}

void WebDavListing::parserFoundCharacters(XMLParser&, std::string_view text)
{
    // Text between elements (after one ends, before the next starts) belongs to no element we read.
    if (collecting_) text_ += text;
}

void WebDavListing::parserDidEndElement(XMLParser&, const std::string&)
{
    if (open_.empty()) return;
    std::string key = open_.back();
    open_.pop_back();
    std::string parent = open_.empty() ? std::string() : open_.back();
    // Only an href directly under response counts, trimmed of whitespace; the displayname under
    // prop is kept as written.
    if (inResponse_ && key == "href" && parent == "response") href_ = std::string(trimmed(text_));
    if (inResponse_ && key == "displayname" && parent == "prop") displayName_ = text_;
    // The response is closed after its href and displayname have been taken, so endResponse sees
    // them.
    if (key == "response") endResponse();
    text_.clear();
    collecting_ = false;
}

std::optional<std::vector<std::string>> WebDavListing::componentsBelowBase(const std::string& href) const
{
    std::string_view path = href;
    bool relative = false;
    std::string absolutePath;
    if (auto url = URL::parse(href)) {
        // An absolute href must match the base's scheme, host (case-insensitively) and port, or it
        // is skipped.
        if (url->scheme() != baseScheme_ || lower(url->host()) != baseHost_ || portOf(*url) != basePort_)
            return std::nullopt;
        absolutePath = url->percentEncodedPath();
        path = absolutePath;
    } else if (href.find(':') != std::string::npos && href.find(':') < href.find('/')) {
        return std::nullopt; // another scheme, or nothing a path can start with
    } else {
        relative = !path.starts_with('/');
        // Query and fragment are cut from hrefs that are not full URLs.
        path = path.substr(0, path.find_first_of("?#"));
    }
    std::string unescaped = unescapeBytes(path);
    if (relative) {
        auto parts = components(unescaped);
        if (!parts) return std::nullopt;
        // A relative href lands under the requested folder: "b.jpg" with folder {"Photos"} gives
        // {"Photos","b.jpg"}.
        std::vector<std::string> all = folder_;
        all.insert(all.end(), parts->begin(), parts->end());
        return all;
    }
    if (!basePath_.empty()) {
        // With base "/dav", "/dav/Photos/" becomes "/Photos/", and "/davx/a" is skipped because it
        // needs the "/dav/" prefix.
        if (unescaped != basePath_ && !unescaped.starts_with(basePath_ + "/")) return std::nullopt;
        unescaped.erase(0, basePath_.size());
    }
    if (!unescaped.empty() && !unescaped.starts_with('/')) return std::nullopt;
    // An empty middle component ("a//b") is not a path we can address again.
    if (unescaped.find("//") != std::string::npos) return std::nullopt;
    return components(unescaped);
}

void WebDavListing::endResponse()
{
    inResponse_ = false;
    if (!href_) return;
    auto parts = componentsBelowBase(*href_);
    // With folder {"Photos"}, "/dav/Photos/" resolves to {"Photos"} and is skipped, while
    // "/dav/Photos/a%20b.jpg" resolves to {"Photos","a b.jpg"} and is kept.
    if (!parts || parts->size() != folder_.size() + 1 || !std::equal(folder_.begin(), folder_.end(), parts->begin()))
        return; // the folder itself, or not a direct child with one safe name
    WebDavEntry entry;
    // The path is rebuilt from the decoded components, "/Photos/a b.jpg", with a closing slash
    // added for folders.
    for (auto& part : *parts) entry.path += "/" + part;
    if (isFolder_) entry.path += "/";
    entry.displayName = displayName_;
    entry.isFolder = isFolder_;
    entries_.push_back(std::move(entry));
}

} // namespace morvelt
