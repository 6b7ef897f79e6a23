#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// One entry of a folder listing, as the service reported it.
struct DropboxEntry {
    std::string path; // path_display
    std::string name;
    bool isFolder = false;
    uint64_t size = 0;
};

struct DropboxSpaceUsage {
    std::optional<uint64_t> allocated; // none when the allocation names no figure
    uint64_t used = 0;
};

// One page of files/list_folder (or its continue): files and folders, deleted entries left out.
struct DropboxListPage {
    std::vector<DropboxEntry> entries;
    bool hasMore = false;
    std::string cursor;
};

// Reads the JSON answers of the Dropbox API v2. Each answers none for an answer of the wrong shape:
// one that does not parse, lacks what it needs, or holds a member of another type than the service's.
namespace DropboxAnswers {
std::optional<DropboxSpaceUsage> spaceUsage(const std::string& body);
std::optional<DropboxListPage> listPage(const std::string& body);
// The path the service stored: "path_display" of the answer itself (an upload) or of its "metadata"
// (create folder, copy, move, delete); empty when the answer names none.
std::optional<std::string> storedPath(const std::string& body, bool inMetadata);
// The "session_id" of upload_session/start; none when it names none.
std::optional<std::string> uploadSessionID(const std::string& body);
// The "error_summary" of an error answer ("path/not_found/.."); empty when it says none.
std::string errorSummary(const std::string& body);
} // namespace DropboxAnswers

} // namespace morvelt
