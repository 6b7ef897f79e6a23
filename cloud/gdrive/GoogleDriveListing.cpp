/*
 * Turns Drive API v2 JSON answers into listing values: single file resources, pages of files.list,
 * the about quota, and the reason of an error answer. Each resource goes through fromResource,
 * which applies the listing rules and reports any member of the wrong type through a shared flag.
 * A wrong shape is logged, and for a page it drops the whole page. JSON is parsed with exceptions
 * off, so bad text never throws.
 */
#include "cloud/gdrive/GoogleDriveListing.h"

#include "cloud/common/JsonFields.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Mime.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace morvelt::GoogleDriveListing {

namespace {

using nlohmann::json;

// A resource as listed (none: left out); `shapeOK` is cleared when a member has another type than the
// service's.
std::optional<GoogleDriveItem> fromResource(const json& resource, bool& shapeOK)
{
    JsonFields fields(resource);
    bool trashed = false;
    // Only a labels object is read; without one, the item counts as not trashed.
    if (const json* labels = fields.object("labels")) {
        JsonFields labelFields(*labels);
        trashed = labelFields.flag("trashed");
        shapeOK = shapeOK && labelFields.ok();
    }
    GoogleDriveItem item;
    item.id = fields.text("id");
    const std::string title = fields.text("title");
    const std::string type = fields.text("mimeType");
    const std::string download = fields.text("downloadUrl");
    const json* links = fields.object("exportLinks");
    // The export type is derived for every item, but only a native item without a download URL
    // uses it. An unknown Google type falls back to PDF.
    const std::string exportType = MIMETypeGoogleDocType(type);
    std::string link;
    if (links) {
        JsonFields linkFields(*links);
        // The export link is looked up with the export type as its key, e.g. a Google
        // spreadsheet's link under the spreadsheetml type.
        link = linkFields.text(exportType.c_str());
        shapeOK = shapeOK && linkFields.ok();
    }
    shapeOK = shapeOK && fields.ok();
    // Shape is checked first, so a malformed resource is none even when it is trashed. An item
    // with an empty id is also left out.
    if (!shapeOK || trashed || item.id.empty()) return std::nullopt;
    // Folders are kept without any URL. A download URL wins over export links, and only the export
    // case renames the item by its export type.
    if (type == folderType) {
        item.isFolder = true;
        item.displayName = title;
        return item;
    }
    if (!download.empty()) {
        item.url = download;
        item.displayName = title;
        return item;
    }
    if (link.empty()) return std::nullopt;
    item.url = link;
    item.exportType = exportType;
    item.displayName = exportName(title, exportType);
    return item;
}

void logWrongShape(const char* what)
{
    Log::line("GoogleDriveListing", std::string("An answer of the wrong shape: ") + what);
}

} // namespace

std::string MIMETypeGoogleDocType(const std::string& googleType)
{
    if (googleType == "application/vnd.google-apps.document")
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (googleType == "application/vnd.google-apps.spreadsheet")
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (googleType == "application/vnd.google-apps.presentation")
        return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    if (googleType == "application/vnd.google-apps.drawing") return "image/png";
    return "application/pdf";
}

std::string exportName(const std::string& title, const std::string& exportType)
{
    // rfind gives npos when there is no dot, and substr(0, npos) keeps the whole title: "Notes"
    // stays "Notes", while "Plan.v2" becomes "Plan".
    const std::string base = title.substr(0, title.rfind('.'));
    auto extension = Mime::shared().extensionForType(exportType);
    // When the type has no known extension, the name is the bare base.
    return extension ? base + "." + *extension : base;
}

std::optional<GoogleDriveItem> item(const std::string& resourceJSON)
{
    // With exceptions off, bad text yields a discarded value instead of throwing.
    json resource = json::parse(resourceJSON, nullptr, false);
    bool shapeOK = true;
    auto listed = fromResource(resource, shapeOK);
    if (!shapeOK) logWrongShape("file resource");
    return listed;
}

std::optional<GoogleDriveFilePage> filePage(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    JsonFields fields(value);
    const json* items = fields.array("items");
    fields.require(items);
    GoogleDriveFilePage page;
    page.nextPageToken = fields.text("nextPageToken");
    // shapeOK is shared across all resources. Once one resource has the wrong shape, every later
    // resource is judged with it false, and the page becomes none.
    bool shapeOK = fields.ok();
    // When the page's own fields have the wrong shape, the loop walks an empty array rather than
    // *items.
    for (const auto& resource : shapeOK ? *items : json::array())
        if (auto listed = fromResource(resource, shapeOK)) page.items.push_back(std::move(*listed));
    if (!shapeOK) {
        logWrongShape("file list");
        return std::nullopt;
    }
    return page;
}

std::optional<GoogleDriveQuota> about(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    // A figure that is missing or not a count is none.
    auto figure = [&](const char* name) -> std::optional<int64_t> {
        auto it = value.find(name);
        // Only an integer or a decimal string is accepted; any other type is none.
        if (it == value.end() || !(it->is_number_integer() || it->is_string())) return std::nullopt;
        if (it->is_number_integer()) return it->get<int64_t>();
        const std::string digits = it->get<std::string>();
        int64_t number = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole string must parse: "1024" gives 1024, while "1024 " or "" give none.
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return number;
    };
    // Each figure is none on its own, so a missing total with a present used still yields a quota.
    return GoogleDriveQuota{figure("quotaBytesTotal"), figure("quotaBytesUsed")};
}

std::string errorReason(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return {};
    if (auto error = value.find("error"); error != value.end()) {
        if (error->is_string()) return error->get<std::string>(); // the token endpoint's "invalid_grant"
        // Otherwise the result is the reason of the first entry in error.errors; a non-array or
        // empty list gives empty.
        if (auto errors = error->find("errors"); errors != error->end() && errors->is_array() && !errors->empty())
            return JsonFields(errors->front()).text("reason");
    }
    return {};
}

} // namespace morvelt::GoogleDriveListing
