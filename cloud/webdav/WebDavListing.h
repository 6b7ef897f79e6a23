#pragma once

#include "cloud/webdav/WebDavEntry.h"
#include "platform/net/NetError.h"
#include "platform/net/XMLParserDelegate.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt {

// Reads the multistatus answer of a depth-1 PROPFIND of one folder. Each listing has its own reader,
// so listings in flight at once never share state.
//
// An element's key is its name in lower case after the last ":" (namespaces are not processed). Within
// each response: its href (text joined from the element's start to its end, percent-unescaped once),
// a displayname inside a prop, a collection inside a resourcetype. The href becomes a path below the
// base URL: an absolute href only on the base's scheme, host and port, the base's own path removed.
// The folder's own entry (its path equal to the folder's, the closing slash ignored) is dropped
// wherever it stands, and so is every entry that is not a direct child with one safe name.
class WebDavListing final : private XMLParserDelegate {
public:
    struct Outcome {
        std::vector<WebDavEntry> entries;
        std::optional<NetError> error; // the parser's, when the answer is not XML
    };

    // `baseURL` is the client's base URL; `folder` the requested folder's server path.
    static Outcome parse(std::string_view xml, const std::string& baseURL, const std::string& folder);

    // The bytes of `text` with every %XX escape decoded (malformed escapes stay as written).
    static std::string unescapeBytes(std::string_view text);

private:
    WebDavListing(const std::string& baseURL, const std::string& folder);

    void parserDidStartElement(XMLParser&, const std::string& name, const std::map<std::string, std::string>&) override;
    void parserDidEndElement(XMLParser&, const std::string& name) override;
    void parserFoundCharacters(XMLParser&, std::string_view text) override;

    void endResponse();
    std::optional<std::vector<std::string>> componentsBelowBase(const std::string& href) const;

    std::string baseScheme_, baseHost_, basePath_;
    int basePort_ = 443;
    std::vector<std::string> folder_;
    std::vector<std::string> open_; // keys of the open elements
    std::string text_;
    bool collecting_ = false;
    bool inResponse_ = false;
    std::optional<std::string> href_;
    std::optional<std::string> displayName_;
    bool isFolder_ = false;
    std::vector<WebDavEntry> entries_;
};

} // namespace morvelt
