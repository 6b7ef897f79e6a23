/*
 * Turns Dropbox API v2 JSON bodies into the structs of DropboxAnswers.h. Each function parses the
 * body and reads it through a JsonFields over one object. That reader keeps a record of members
 * that were missing or of another type, and checked() turns the record into either the value or
 * none. Nested objects and array entries get their own JsonFields, and each of those must be
 * checked on its own, because the outer reader does not see their failures.
 */
#include "cloud/dropbox/DropboxAnswers.h"

#include "cloud/common/JsonFields.h"

#include <nlohmann/json.hpp>

namespace morvelt::DropboxAnswers {

using nlohmann::json;

std::optional<DropboxSpaceUsage> spaceUsage(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    DropboxSpaceUsage usage;
    usage.used = fields.count("used");
    const json* allocation = fields.object("allocation");
    // require() records a failure on the outer reader when allocation is missing or not an object,
    // so the final checked returns none.
    fields.require(allocation);
    if (allocation) {
        JsonFields figures(*allocation);
        // The figure is read only when present, so an allocation without it leaves allocated as
        // none; a present figure of another type fails the nested reader.
        if (figures.has("allocated")) usage.allocated = figures.count("allocated");
        // The nested reader's failure has to be returned here, because fields never sees it.
        if (!figures.ok()) return figures.checked(usage, "DropboxAnswers", "space usage");
    }
    return fields.checked(usage, "DropboxAnswers", "space usage");
}

std::optional<DropboxListPage> listPage(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    const json* entries = fields.array("entries");
    DropboxListPage page;
    page.hasMore = fields.flag("has_more");
    page.cursor = fields.text("cursor");
    fields.require(entries);
    // Without entries the loop walks an empty array; require() has already failed fields, so the
    // result is none.
    for (const auto& entry : entries ? *entries : json::array()) {
        JsonFields member(entry);
        const std::string tag = member.text(".tag");
        DropboxEntry read{member.text("path_display"), member.text("name"), tag == "folder", member.count("size")};
        // One mistyped member in any entry makes the whole page none.
        if (!member.ok()) return member.checked(page, "DropboxAnswers", "listing entry");
        // Entries with other tags are still read and checked, but they are not kept.
        if (tag == "file" || tag == "folder") page.entries.push_back(std::move(read));
    }
    return fields.checked(page, "DropboxAnswers", "listing");
}

std::optional<std::string> storedPath(const std::string& body, bool inMetadata)
{
    const json value = JsonFields::parse(body);
    // A body that is not a JSON object yields an empty path, which the caller reads as keeping the
    // path it asked for.
    if (!value.is_object()) return std::string(); // nothing said: the path asked for stands
    JsonFields fields(value);
    const json* item = inMetadata ? fields.object("metadata") : &value;
    // A missing metadata object yields whatever the outer reader's check gives for an empty path.
    if (!item) return fields.checked(std::string(), "DropboxAnswers", "stored item");
    JsonFields metadata(*item);
    std::string path = metadata.text("path_display");
    if (!metadata.ok()) return metadata.checked(path, "DropboxAnswers", "stored item");
    return path;
}

std::optional<std::string> uploadSessionID(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    std::string id = fields.text("session_id");
    auto read = fields.checked(id, "DropboxAnswers", "upload session");
    // An empty session_id counts the same as a missing one.
    if (!read || read->empty()) return std::nullopt;
    return read;
}

std::string errorSummary(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    std::string summary = fields.text("error_summary");
    // A mistyped error_summary yields an empty summary rather than none.
    return fields.ok() ? summary : std::string();
}

} // namespace morvelt::DropboxAnswers
