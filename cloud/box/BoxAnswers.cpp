/*
 * Turns Box 2.0 and OAuth JSON bodies into the structs of BoxAnswers.h, and writes the user record
 * back as JSON. Each reader parses the body, reads fields through JsonFields and passes its result
 * through checked, then adds its own emptiness rules. entry serves both itemsPage and item, and
 * identifier accepts an id as text or integer.
 */
#include "cloud/box/BoxAnswers.h"

#include "cloud/common/JsonFields.h"

#include <nlohmann/json.hpp>

namespace morvelt::BoxAnswers {

namespace {

using nlohmann::json;

// An identifier: text, or a number as older answers send it.
std::string identifier(JsonFields& fields, const json& object, const char* name)
{
    // find runs only on an object; an integer id such as 12345 becomes "12345", anything else is
    // read as text.
    auto it = object.is_object() ? object.find(name) : object.end();
    if (it != object.end() && it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return fields.text(name);
}

std::optional<BoxEntry> entry(const json& object)
{
    JsonFields fields(object);
    BoxEntry entry{identifier(fields, object, "id"), fields.text("name"), fields.text("type"), {}};
    if (const json* path = fields.object("path_collection")) {
        JsonFields collection(*path);
        const json* ancestors = collection.array("entries");
        // A missing entries array reads as an empty list, leaving the path empty.
        for (const auto& ancestor : ancestors ? *ancestors : json::array()) {
            JsonFields ancestorFields(ancestor);
            entry.pathCollection.push_back(identifier(ancestorFields, ancestor, "id"));
            // The first ancestor that fails to read ends the loop and decides the result through
            // checked.
            if (!ancestorFields.ok()) return ancestorFields.checked(entry, "BoxAnswers", "item's path");
        }
        if (!collection.ok()) return collection.checked(entry, "BoxAnswers", "item's path");
    }
    auto read = fields.checked(entry, "BoxAnswers", "item");
    // An item with no id or no type is dropped even when every field read.
    if (!read || read->id.empty() || read->type.empty()) return std::nullopt;
    return read;
}

} // namespace

std::optional<BoxItemsPage> itemsPage(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    const json* entries = fields.array("entries");
    fields.require(entries);
    BoxItemsPage page;
    page.nextMarker = fields.text("next_marker");
    if (!fields.ok()) return fields.checked(page, "BoxAnswers", "items");
    for (const auto& object : *entries) {
        auto item = entry(object);
        // One unreadable entry rejects the whole page rather than giving a partial listing.
        if (!item) return std::nullopt;
        page.entries.push_back(std::move(*item));
    }
    return page;
}

std::optional<BoxEntry> item(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    // An upload answer wraps its item in entries: the first element is read and an empty array
    // answers none; a body without entries is read as the item itself.
    if (const json* entries = fields.array("entries")) return entries->empty() ? std::nullopt : entry(entries->front());
    if (!fields.ok()) return std::nullopt;
    return entry(value);
}

std::optional<BoxTokens> tokens(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    BoxTokens tokens{fields.text("access_token"), fields.text("refresh_token")};
    auto read = fields.checked(tokens, "BoxAnswers", "tokens");
    // Both tokens must be present, as BoxAccount::tokens requires of the stored pair.
    if (!read || read->accessToken.empty() || read->refreshToken.empty()) return std::nullopt;
    return read;
}

std::optional<BoxUser> user(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    BoxUser user{identifier(fields, value, "id"), fields.text("login"), fields.text("name")};
    auto read = fields.checked(user, "BoxAnswers", "user");
    if (!read || read->id.empty()) return std::nullopt;
    return read;
}

std::optional<BoxUploadSession> uploadSession(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    BoxUploadSession session{fields.text("id"), fields.count("part_size"), fields.count("total_parts")};
    auto read = fields.checked(session, "BoxAnswers", "upload session");
    // BoxChunkedUpload advances through the file by the part size, so a zero size would never move
    // it forward.
    if (!read || read->id.empty() || read->partSize == 0) return std::nullopt;
    return read;
}

std::optional<std::string> uploadedPart(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    const json* part = fields.object("part");
    if (!part) return std::nullopt;
    JsonFields partFields(*part);
    auto id = partFields.checked(partFields.text("part_id"), "BoxAnswers", "uploaded part");
    if (!id || id->empty()) return std::nullopt;
    // The whole part object is returned, not just its id, because commit joins these objects into
    // its parts list.
    return part->dump();
}

std::string errorCode(const std::string& body)
{
    const json value = JsonFields::parse(body);
    JsonFields fields(value);
    std::string code = fields.text("code");
    // An OAuth error carries "error" instead of "code"; a body whose read failed answers empty.
    if (code.empty()) code = fields.text("error");
    return fields.ok() ? code : std::string();
}

std::string userJSON(const BoxUser& user)
{
    return json{{"id", user.id}, {"login", user.login}, {"name", user.name}}.dump();
}

} // namespace morvelt::BoxAnswers
