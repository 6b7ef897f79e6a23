#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace morvelt {

// One include that crosses the layering: `file` (relative to the scanned root) includes `included` on
// `line`. A quoted include is given relative to the root (resolved against the including file's
// folder first); a system include keeps its angle brackets ("<curl/curl.h>").
struct IncludeViolation {
    std::string file;
    int line = 0;
    std::string included;
};

struct IncludeScan {
    std::vector<IncludeViolation> violations; // in file order, then line order
    // How many source files each rule's folder contributed, so a scan of a wrong root shows.
    std::map<std::string, int> filesPerRuleFolder;
};

// Scans the C++ sources below `root` (build trees and hidden folders excluded) against the layering:
// app -> browser/photos/cloud/ads -> shell -> core -> platform, with core free of UI and network, and
// only app/ putting the stores' screens together. A module's tests/ follow the module's rules.
IncludeScan scanIncludes(const std::filesystem::path& root);

} // namespace morvelt
