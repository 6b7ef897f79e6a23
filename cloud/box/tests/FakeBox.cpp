#include "cloud/box/tests/FakeBox.h"

#include "platform/foundation/URL.h"
#include "platform/net/OAuth2.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <utility>

namespace morvelt::testing {

namespace {

using nlohmann::json;

ScriptedReply jsonReply(int status, const json& body)
{
    return ScriptedReply::status(status, body.dump(), {{"Content-Type", "application/json"}});
}

ScriptedReply error(int status, const std::string& code)
{
    return jsonReply(status, {{"type", "error"}, {"status", status}, {"code", code}, {"message", code}});
}

std::string sha1Base64(const std::string& bytes)
{
    unsigned char sha[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sha);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, sha, sizeof sha);
    return "sha=" + std::string(reinterpret_cast<char*>(out), size_t(n));
}

std::map<std::string, std::string> pairs(std::string_view text)
{
    std::map<std::string, std::string> result;
    for (auto& [name, value] : OAuth2::parsePairs(text)) result[name] = value;
    return result;
}

// The parts of a multipart body by their names.
std::map<std::string, std::string> multipart(const RecordedRequest& request)
{
    std::map<std::string, std::string> parts;
    std::string type = request.header("Content-Type").value_or("");
    auto at = type.find("boundary=");
    if (at == std::string::npos) return parts;
    const std::string delimiter = "--" + type.substr(at + 9);
    const std::string& body = request.body;
    size_t start = body.find(delimiter);
    while (start != std::string::npos) {
        start += delimiter.size();
        if (body.compare(start, 2, "--") == 0) break;
        size_t headersEnd = body.find("\r\n\r\n", start);
        size_t next = body.find("\r\n" + delimiter, headersEnd);
        if (headersEnd == std::string::npos || next == std::string::npos) break;
        std::string headers = body.substr(start, headersEnd - start);
        auto name = headers.find("name=\"");
        if (name != std::string::npos) {
            name += 6;
            parts[headers.substr(name, headers.find('"', name) - name)] =
                body.substr(headersEnd + 4, next - headersEnd - 4);
        }
        start = next + 2;
    }
    return parts;
}

} // namespace

FakeBox::FakeBox() :
    download_([this](const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        const std::string prefix = "/content/";
        if (request.method != "GET" || !request.target.starts_with(prefix)) return ScriptedReply::status(404);
        auto it = items_.find(request.target.substr(prefix.size()));
        if (it == items_.end()) return ScriptedReply::status(404);
        if (auto after = std::exchange(cutNextDownload_, std::nullopt))
            return ScriptedReply::cutBody(it->second.content.substr(0, *after), it->second.content.size());
        return ScriptedReply::status(200, it->second.content);
    }),
    api_([this](const RecordedRequest& request) { return answer(request); })
{
    items_["0"] = {"0", "All Files", "folder", "", {}, 1};
}

BoxEndpoints FakeBox::endpoints() const
{
    return {api_.baseURL() + "/2.0", api_.baseURL() + "/upload/2.0", api_.baseURL() + "/authorize",
            api_.baseURL() + "/oauth2/token"};
}

std::string FakeBox::newID()
{
    return std::to_string(nextID_++);
}

std::string FakeBox::add(const std::string& parent, const std::string& name, const std::string& type,
                         std::string content)
{
    std::lock_guard lock(mutex_);
    std::string id = newID();
    items_[id] = {id, name, type, parent, std::move(content), 1};
    return id;
}

std::optional<FakeBox::Item> FakeBox::item(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    return it == items_.end() ? std::nullopt : std::optional<Item>(it->second);
}

std::vector<FakeBox::Item> FakeBox::children(const std::string& parent) const
{
    std::lock_guard lock(mutex_);
    std::vector<Item> found;
    for (auto& [id, item] : items_)
        if (item.parent == parent && id != "0") found.push_back(item);
    return found;
}

std::optional<FakeBox::Item> FakeBox::find(const std::string& parent, const std::string& name) const
{
    for (auto& item : children(parent))
        if (item.name == name) return item;
    return std::nullopt;
}

void FakeBox::failNext(Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FakeBox::cutNextDownload(size_t after)
{
    std::lock_guard lock(mutex_);
    cutNextDownload_ = after;
}

void FakeBox::expireAccessTokens()
{
    std::lock_guard lock(mutex_);
    validAccess_.clear();
}

void FakeBox::setSpace(int64_t amount, int64_t used)
{
    std::lock_guard lock(mutex_);
    spaceAmount_ = amount;
    spaceUsed_ = used;
}

void FakeBox::setPageSize(size_t size)
{
    std::lock_guard lock(mutex_);
    pageSize_ = size;
}

std::pair<std::string, std::string> FakeBox::issueTokens()
{
    std::lock_guard lock(mutex_);
    ++tokenNumber_;
    validAccess_ = {"A" + std::to_string(tokenNumber_)};
    refresh_ = "R" + std::to_string(tokenNumber_);
    return {"A" + std::to_string(tokenNumber_), refresh_};
}

std::string FakeBox::accessToken() const
{
    std::lock_guard lock(mutex_);
    return "A" + std::to_string(tokenNumber_);
}

std::string FakeBox::refreshToken() const
{
    std::lock_guard lock(mutex_);
    return refresh_;
}

int FakeBox::refreshCount() const
{
    std::lock_guard lock(mutex_);
    return refreshes_;
}

bool FakeBox::nameTaken(const std::string& parent, const std::string& name, const std::string& except) const
{
    for (auto& [id, item] : items_)
        if (item.parent == parent && item.name == name && id != except && id != "0") return true;
    return false;
}

bool FakeBox::isInside(const std::string& id, const std::string& folder) const
{
    for (std::string at = id; !at.empty();) {
        if (at == folder) return true;
        auto it = items_.find(at);
        at = it == items_.end() ? "" : it->second.parent;
    }
    return false;
}

std::string FakeBox::itemJSON(const Item& item) const
{
    json path = json::array();
    std::vector<std::string> ancestors;
    for (auto it = items_.find(item.parent); it != items_.end(); it = items_.find(it->second.parent)) {
        ancestors.insert(ancestors.begin(), it->first);
        if (it->first == "0") break;
    }
    for (auto& id : ancestors) path.push_back({{"type", "folder"}, {"id", id}});
    return json{{"type", item.type},
                {"id", item.id},
                {"name", item.name},
                {"size", item.content.size()},
                {"path_collection", {{"total_count", path.size()}, {"entries", path}}}}
        .dump();
}

ScriptedReply FakeBox::answer(const RecordedRequest& request)
{
    std::lock_guard lock(mutex_);
    std::string path = request.target.substr(0, request.target.find('?'));
    auto question = request.target.find('?');
    auto query = pairs(question == std::string::npos ? "" : std::string_view(request.target).substr(question + 1));
    for (auto it = faults_.begin(); it != faults_.end(); ++it)
        if (it->method == request.method && path.starts_with(it->pathPrefix)) {
            Fault fault = *it;
            faults_.erase(it);
            return ScriptedReply::status(fault.status, fault.body, {{"Content-Type", "application/json"}});
        }
    if (path == "/oauth2/token") return token(request);
    if (path == "/api/1.0/rest") return accountInfo(query);
    auto bearer = request.header("Authorization").value_or("");
    if (!bearer.starts_with("Bearer ") || !validAccess_.contains(bearer.substr(7))) return error(401, "unauthorized");
    return route(request, path, query);
}

ScriptedReply FakeBox::token(const RecordedRequest& request)
{
    auto form = pairs(request.body);
    if (form["client_id"] != apiKey || form["client_secret"] != clientSecret)
        return jsonReply(400, {{"error", "invalid_client"}});
    bool granted = (form["grant_type"] == "authorization_code" && form["code"] == acceptedCode) ||
        (form["grant_type"] == "refresh_token" && !refresh_.empty() && form["refresh_token"] == refresh_);
    if (!granted) return jsonReply(400, {{"error", "invalid_grant"}, {"error_description", "refused"}});
    if (form["grant_type"] == "refresh_token") ++refreshes_;
    ++tokenNumber_;
    validAccess_ = {"A" + std::to_string(tokenNumber_)};
    refresh_ = "R" + std::to_string(tokenNumber_);
    return jsonReply(200,
                     {{"access_token", "A" + std::to_string(tokenNumber_)},
                      {"refresh_token", refresh_},
                      {"expires_in", 3600},
                      {"token_type", "bearer"}});
}

ScriptedReply FakeBox::accountInfo(const std::map<std::string, std::string>& query)
{
    auto token = query.find("auth_token");
    if (query.count("action") == 0 || query.at("action") != "get_account_info" || token == query.end() ||
        !validAccess_.contains(token->second))
        return ScriptedReply::status(200,
                                     "<?xml version='1.0' encoding='UTF-8' ?>\n<response>\n"
                                     "<status>not_logged_in</status>\n</response>\n");
    // One element per line, as the service documents it.
    return ScriptedReply::status(200,
                                 "<?xml version='1.0' encoding='UTF-8' ?>\n<response>\n"
                                 "<status>get_account_info_ok</status>\n<user>\n<login>me@example.org</login>\n"
                                 "<space_amount>" +
                                     std::to_string(spaceAmount_) + "</space_amount>\n<space_used>" +
                                     std::to_string(spaceUsed_) + "</space_used>\n</user>\n</response>\n");
}

ScriptedReply FakeBox::route(const RecordedRequest& request, const std::string& path,
                             const std::map<std::string, std::string>& query)
{
    const std::string& method = request.method;
    if (path == "/2.0/users/me")
        return jsonReply(200, {{"type", "user"}, {"id", "42"}, {"login", "me@example.org"}, {"name", "Me"}});
    if (path.starts_with("/upload/2.0/files/upload_sessions") || path.ends_with("/upload_sessions"))
        return uploadSession(path, request);
    if (path == "/upload/2.0/files/content" && method == "POST") return upload(request, std::nullopt);
    if (path.starts_with("/upload/2.0/files/") && path.ends_with("/content") && method == "POST")
        return upload(request, path.substr(18, path.size() - 18 - 8));
    if (path == "/2.0/folders" && method == "POST") {
        json body = json::parse(request.body, nullptr, false);
        std::string parent = body.value("/parent/id"_json_pointer, "");
        std::string name = body.value("name", "");
        if (!items_.contains(parent)) return error(404, "not_found");
        if (nameTaken(parent, name, "")) return error(409, "item_name_in_use");
        std::string id = newID();
        items_[id] = {id, name, "folder", parent, {}, 1};
        return jsonReply(201, json::parse(itemJSON(items_[id])));
    }
    for (const std::string kind : {"files", "folders"}) {
        const std::string prefix = "/2.0/" + kind + "/";
        if (!path.starts_with(prefix)) continue;
        std::string rest = path.substr(prefix.size());
        std::string id = rest.substr(0, rest.find('/'));
        std::string tail = rest.substr(id.size());
        auto it = items_.find(id);
        if (it == items_.end() || (it->second.type == "folder") != (kind == "folders")) return error(404, "not_found");
        if (tail == "/items" && method == "GET") return listing(id, query);
        if (tail == "/content" && method == "GET")
            return ScriptedReply::status(302, {}, {{"Location", download_.baseURL() + "/content/" + id}});
        if (tail == "/copy" && method == "POST") return copy(id, request);
        if (tail.empty() && method == "GET") return jsonReply(200, json::parse(itemJSON(it->second)));
        if (tail.empty() && method == "PUT") return put(id, request);
        if (tail.empty() && method == "DELETE") {
            if (kind == "folders" && query.count("recursive") == 0 && !children(id).empty())
                return error(400, "folder_not_empty");
            std::erase_if(items_, [&](auto& entry) { return entry.first != "0" && isInside(entry.first, id); });
            return ScriptedReply::status(204);
        }
    }
    return error(404, "not_found");
}

ScriptedReply FakeBox::listing(const std::string& id, const std::map<std::string, std::string>& query)
{
    std::vector<const Item*> all;
    for (auto& [key, item] : items_)
        if (item.parent == id && key != "0") all.push_back(&item);
    size_t start = query.count("marker") ? std::stoul(query.at("marker")) : 0;
    json entries = json::array();
    for (size_t i = start; i < all.size() && i < start + pageSize_; ++i)
        entries.push_back({{"type", all[i]->type}, {"id", all[i]->id}, {"name", all[i]->name}});
    json page = {{"entries", entries}, {"limit", pageSize_}};
    if (start + pageSize_ < all.size()) page["next_marker"] = std::to_string(start + pageSize_);
    return jsonReply(200, page);
}

ScriptedReply FakeBox::put(const std::string& id, const RecordedRequest& request)
{
    json body = json::parse(request.body, nullptr, false);
    Item changed = items_[id];
    if (body.contains("name")) changed.name = body["name"].get<std::string>();
    if (body.contains("parent")) changed.parent = body["parent"]["id"].get<std::string>();
    if (!items_.contains(changed.parent)) return error(404, "not_found");
    if (isInside(changed.parent, id)) return error(400, "bad_request");
    if (nameTaken(changed.parent, changed.name, id)) return error(409, "item_name_in_use");
    items_[id] = changed;
    return jsonReply(200, json::parse(itemJSON(changed)));
}

ScriptedReply FakeBox::copy(const std::string& id, const RecordedRequest& request)
{
    json body = json::parse(request.body, nullptr, false);
    std::string parent = body.value("/parent/id"_json_pointer, "");
    Item source = items_[id];
    std::string name = body.value("name", source.name);
    if (!items_.contains(parent)) return error(404, "not_found");
    if (source.type == "folder" && isInside(parent, id)) return error(400, "bad_request");
    if (nameTaken(parent, name, "")) return error(409, "item_name_in_use");
    std::string copyID = newID();
    items_[copyID] = {copyID, name, source.type, parent, source.content, 1};
    return jsonReply(201, json::parse(itemJSON(items_[copyID])));
}

ScriptedReply FakeBox::upload(const RecordedRequest& request, const std::optional<std::string>& fileID)
{
    auto parts = multipart(request);
    if (!parts.contains("attributes") || !parts.contains("file")) return error(400, "bad_request");
    json attributes = json::parse(parts["attributes"], nullptr, false);
    if (fileID) {
        auto it = items_.find(*fileID);
        if (it == items_.end()) return error(404, "not_found");
        it->second.content = parts["file"];
        ++it->second.versions;
        return jsonReply(201, {{"total_count", 1}, {"entries", {json::parse(itemJSON(it->second))}}});
    }
    std::string parent = attributes.value("/parent/id"_json_pointer, "");
    std::string name = attributes.value("name", "");
    if (!items_.contains(parent)) return error(404, "not_found");
    if (nameTaken(parent, name, "")) return error(409, "item_name_in_use");
    std::string id = newID();
    items_[id] = {id, name, "file", parent, parts["file"], 1};
    return jsonReply(201, {{"total_count", 1}, {"entries", {json::parse(itemJSON(items_[id]))}}});
}

ScriptedReply FakeBox::uploadSession(const std::string& path, const RecordedRequest& request)
{
    const std::string sessions = "/upload/2.0/files/upload_sessions";
    if (request.method == "POST" && (path == sessions || path.ends_with("/upload_sessions"))) {
        json body = json::parse(request.body, nullptr, false);
        uint64_t size = body.value("file_size", uint64_t(0));
        if (size < minimumChunkedSize) return error(400, "file_size_too_small");
        Session session{body.value("folder_id", ""), body.value("file_name", ""), "", size, {}};
        if (path != sessions) session.fileID = path.substr(18, path.find("/upload_sessions") - 18);
        else if (nameTaken(session.parent, session.name, "")) return error(409, "item_name_in_use");
        std::string id = "S" + newID();
        sessions_[id] = session;
        return jsonReply(201, {{"id", id}, {"part_size", partSize}, {"total_parts", (size + partSize - 1) / partSize}});
    }
    std::string rest = path.substr(sessions.size() + 1);
    std::string id = rest.substr(0, rest.find('/'));
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return error(404, "not_found");
    Session& session = it->second;
    if (request.method == "PUT") {
        if (request.header("Digest") != sha1Base64(request.body)) return error(412, "sha1_mismatch");
        uint64_t first = 0, last = 0, total = 0;
        if (std::sscanf(request.header("Content-Range").value_or("").c_str(), "bytes %lu-%lu/%lu", &first, &last,
                        &total) != 3 ||
            total != session.size || last - first + 1 != request.body.size() ||
            (request.body.size() != partSize && last + 1 != total))
            return error(416, "range_mismatch");
        session.parts[first] = request.body;
        return jsonReply(
            200,
            {{"part", {{"part_id", "P" + std::to_string(first)}, {"offset", first}, {"size", request.body.size()}}}});
    }
    if (request.method == "POST" && rest.ends_with("/commit")) {
        std::string whole;
        for (auto& [offset, bytes] : session.parts) {
            if (offset != whole.size()) return error(400, "missing_part");
            whole += bytes;
        }
        json body = json::parse(request.body, nullptr, false);
        if (whole.size() != session.size || !body.contains("parts") || body["parts"].size() != session.parts.size())
            return error(400, "missing_part");
        if (request.header("Digest") != sha1Base64(whole)) return error(422, "sha1_mismatch");
        std::string fileID = session.fileID;
        if (fileID.empty()) {
            fileID = newID();
            items_[fileID] = {fileID, session.name, "file", session.parent, std::move(whole), 1};
        } else {
            items_[fileID].content = std::move(whole);
            ++items_[fileID].versions;
        }
        sessions_.erase(it);
        return jsonReply(201, {{"total_count", 1}, {"entries", {json::parse(itemJSON(items_[fileID]))}}});
    }
    return error(405, "method_not_allowed");
}

} // namespace morvelt::testing
