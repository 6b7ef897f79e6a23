#include "cloud/gdrive/GoogleDriveListing.h"

#include "platform/foundation/Mime.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace morvelt::GoogleDriveListing {

namespace {

using nlohmann::json;

std::string text(const json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Drive sends 64-bit counts as decimal texts.
int64_t count(const json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (!it->is_string()) return 0;
    const std::string value = it->get<std::string>();
    int64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() ? number : 0;
}

std::optional<GoogleDriveItem> fromResource(const json& resource)
{
    if (!resource.is_object()) return std::nullopt;
    if (auto labels = resource.find("labels"); labels != resource.end() && labels->is_object())
        if (labels->value("trashed", false)) return std::nullopt;
    GoogleDriveItem item;
    item.id = text(resource, "id");
    const std::string title = text(resource, "title");
    const std::string type = text(resource, "mimeType");
    if (item.id.empty()) return std::nullopt;
    if (type == folderType) {
        item.isFolder = true;
        item.displayName = title;
        return item;
    }
    if (auto download = text(resource, "downloadUrl"); !download.empty()) {
        item.url = download;
        item.displayName = title;
        return item;
    }
    auto links = resource.find("exportLinks");
    if (links == resource.end() || !links->is_object()) return std::nullopt;
    const std::string exportType = MIMETypeGoogleDocType(type);
    const std::string link = text(*links, exportType.c_str());
    if (link.empty()) return std::nullopt;
    item.url = link;
    item.exportType = exportType;
    item.displayName = exportName(title, exportType);
    return item;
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
    const std::string base = title.substr(0, title.rfind('.'));
    auto extension = Mime::shared().extensionForType(exportType);
    return extension ? base + "." + *extension : base;
}

std::optional<GoogleDriveItem> item(const std::string& resourceJSON)
{
    json resource = json::parse(resourceJSON, nullptr, false);
    if (resource.is_discarded()) return std::nullopt;
    return fromResource(resource);
}

std::optional<GoogleDriveFilePage> filePage(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    auto items = value.find("items");
    if (items == value.end() || !items->is_array()) return std::nullopt;
    GoogleDriveFilePage page;
    for (auto& resource : *items)
        if (auto listed = fromResource(resource)) page.items.push_back(std::move(*listed));
    page.nextPageToken = text(value, "nextPageToken");
    return page;
}

std::optional<GoogleDriveQuota> about(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    // A figure that is missing or not a count is none.
    auto figure = [&](const char* name) -> std::optional<int64_t> {
        auto it = value.find(name);
        if (it == value.end() || !(it->is_number_integer() || it->is_string())) return std::nullopt;
        if (it->is_number_integer()) return count(value, name);
        const std::string digits = it->get<std::string>();
        int64_t number = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return number;
    };
    return GoogleDriveQuota{figure("quotaBytesTotal"), figure("quotaBytesUsed")};
}

std::string errorReason(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return {};
    if (auto error = value.find("error"); error != value.end()) {
        if (error->is_string()) return error->get<std::string>(); // the token endpoint's "invalid_grant"
        if (auto errors = error->find("errors"); errors != error->end() && errors->is_array() && !errors->empty())
            return text(errors->front(), "reason");
    }
    return {};
}

} // namespace morvelt::GoogleDriveListing
