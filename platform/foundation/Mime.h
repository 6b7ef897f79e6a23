#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morvelt {

// File types by extension and back, from a table in the format of /etc/mime.types. Immutable once
// loaded; may be read from any thread.
class Mime {
public:
    static constexpr const char* defaultType = "application/octet-stream";

    // The system table (/etc/mime.types), loaded on first use.
    static const Mime& shared();

    // A missing or unreadable file gives an empty table. For an extension listed under several
    // types the first line wins.
    explicit Mime(const std::string& mimeTypesFile);

    // Case-insensitive, without the dot ("JPG" -> "image/jpeg"); defaultType when unknown.
    std::string typeForExtension(std::string_view extension) const;
    // The first extension listed for the type (case-insensitive), nullopt when unknown.
    std::optional<std::string> extensionForType(std::string_view type) const;

private:
    std::unordered_map<std::string, std::string> typeByExtension_;
    std::unordered_map<std::string, std::string> extensionByType_;
};

} // namespace morvelt
