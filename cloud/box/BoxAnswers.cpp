#include "cloud/box/BoxAnswers.h"

#include <nlohmann/json.hpp>

namespace morvelt::BoxAnswers {

namespace {

using nlohmann::json;

std::optional<json> parse(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::string text(const json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return {};
}

uint64_t number(const json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

std::optional<BoxEntry> entry(const json& object)
{
    if (!object.is_object()) return std::nullopt;
    BoxEntry entry{text(object, "id"), text(object, "name"), text(object, "type"), {}};
    if (entry.id.empty() || entry.type.empty()) return std::nullopt;
    if (auto path = object.find("path_collection"); path != object.end() && path->is_object())
        if (auto entries = path->find("entries"); entries != path->end() && entries->is_array())
            for (auto& ancestor : *entries)
                if (ancestor.is_object()) entry.pathCollection.push_back(text(ancestor, "id"));
    return entry;
}

} // namespace

std::optional<BoxItemsPage> itemsPage(const std::string& body)
{
    auto value = parse(body);
    if (!value) return std::nullopt;
    auto entries = value->find("entries");
    if (entries == value->end() || !entries->is_array()) return std::nullopt;
    BoxItemsPage page;
    for (auto& object : *entries) {
        auto item = entry(object);
        if (!item) return std::nullopt;
        page.entries.push_back(std::move(*item));
    }
    page.nextMarker = text(*value, "next_marker");
    return page;
}

std::optional<BoxEntry> item(const std::string& body)
{
    auto value = parse(body);
    if (!value) return std::nullopt;
    if (auto entries = value->find("entries"); entries != value->end() && entries->is_array())
        return entries->empty() ? std::nullopt : entry(entries->front());
    return entry(*value);
}

std::optional<BoxTokens> tokens(const std::string& body)
{
    auto value = parse(body);
    if (!value) return std::nullopt;
    BoxTokens tokens{text(*value, "access_token"), text(*value, "refresh_token")};
    if (tokens.accessToken.empty() || tokens.refreshToken.empty()) return std::nullopt;
    return tokens;
}

std::optional<BoxUser> user(const std::string& body)
{
    auto value = parse(body);
    if (!value) return std::nullopt;
    BoxUser user{text(*value, "id"), text(*value, "login"), text(*value, "name")};
    if (user.id.empty()) return std::nullopt;
    return user;
}

std::optional<BoxUploadSession> uploadSession(const std::string& body)
{
    auto value = parse(body);
    if (!value) return std::nullopt;
    BoxUploadSession session{text(*value, "id"), number(*value, "part_size"), number(*value, "total_parts")};
    if (session.id.empty() || session.partSize == 0) return std::nullopt;
    return session;
}

std::optional<std::string> uploadedPart(const std::string& body)
{
    auto value = parse(body);
    if (!value) return std::nullopt;
    auto part = value->find("part");
    if (part == value->end() || !part->is_object() || text(*part, "part_id").empty()) return std::nullopt;
    return part->dump();
}

std::string errorCode(const std::string& body)
{
    auto value = parse(body);
    if (!value) return {};
    std::string code = text(*value, "code");
    return code.empty() ? text(*value, "error") : code;
}

std::string userJSON(const BoxUser& user)
{
    return json{{"id", user.id}, {"login", user.login}, {"name", user.name}}.dump();
}

} // namespace morvelt::BoxAnswers
