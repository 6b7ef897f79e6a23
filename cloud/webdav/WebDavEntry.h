#pragma once

#include <optional>
#include <string>

namespace morvelt {

// One item of a folder listing.
struct WebDavEntry {
    // The server path below the client's base URL, unescaped ("/Photos/a b.jpg"; a folder as the
    // server wrote it, usually with its closing slash: "/Photos/").
    std::string path;
    // The server's displayname, when it sent one.
    std::optional<std::string> displayName;
    bool isFolder = false;

    bool operator==(const WebDavEntry&) const = default;
};

} // namespace morvelt
