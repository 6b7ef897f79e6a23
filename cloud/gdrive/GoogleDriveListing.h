#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// One item of a Drive folder as the browser lists it.
struct GoogleDriveItem {
    std::string id;
    std::string displayName;
    bool isFolder = false;
    std::optional<std::string> url; // the content: the download URL or the export link
    std::optional<std::string> exportType; // for a native item: the type it is exported as
};

// One page of a "files.list" answer.
struct GoogleDriveFilePage {
    std::vector<GoogleDriveItem> items; // after the listing rules
    std::string nextPageToken; // empty on the last page
};

struct GoogleDriveQuota {
    std::optional<int64_t> total; // quotaBytesTotal; none when the answer has none (no limit)
    std::optional<int64_t> used; // quotaBytesUsed
};

// The listing rules of Drive file resources and the answers of the Drive API v2.
namespace GoogleDriveListing {
constexpr const char* folderType = "application/vnd.google-apps.folder";

// The type a native Google item is exported as: Word, Excel, PowerPoint, PNG for drawings, else PDF.
std::string MIMETypeGoogleDocType(const std::string& googleType);
// The title of an export: the title less its last extension, a dot and the export type's extension.
std::string exportName(const std::string& title, const std::string& exportType);

// A resource as listed: trashed items, native items without a link for their export type, and items
// with neither content nor export links are left out (none).
std::optional<GoogleDriveItem> item(const std::string& resourceJSON);
std::optional<GoogleDriveFilePage> filePage(const std::string& body);
std::optional<GoogleDriveQuota> about(const std::string& body);
// The reason of an error answer ("authError", "rateLimitExceeded", "notFound"); empty when none.
std::string errorReason(const std::string& body);
} // namespace GoogleDriveListing

} // namespace morvelt
