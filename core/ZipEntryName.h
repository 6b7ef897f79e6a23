#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt {

// How the zip reader turns an entry's raw name into a place below the target folder.
struct ZipEntryName {
    std::string text; // UTF-8, "\" turned into "/"
    bool isFolder = false; // the raw name ends with "/" or "\"
    std::vector<std::string> components; // the resolved path below the target; empty: nothing to write
    bool escapes = false; // climbs out through "..", or holds a NUL: never written

    // Valid UTF-8 is taken as it is; anything else is read as code page 437, the zip format's default.
    static std::string decode(std::string_view raw);
    static ZipEntryName parse(std::string_view raw);
};

} // namespace morvelt
