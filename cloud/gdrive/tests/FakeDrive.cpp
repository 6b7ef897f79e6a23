#include "cloud/gdrive/tests/FakeDrive.h"

#include "platform/net/OAuth2.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace morvelt::testing {

namespace {

using nlohmann::json;

ScriptedReply jsonReply(int status, const json& body, std::vector<std::pair<std::string, std::string>> headers = {})
{
    headers.emplace_back("Content-Type", "application/json");
    return ScriptedReply::status(status, body.dump(), std::move(headers));
}

ScriptedReply error(int status, const std::string& reason)
{
    return jsonReply(status, {{"error", {{"errors", {{{"domain", "global"}, {"reason", reason}}}}, {"code", status}}}});
}

std::map<std::string, std::string> pairs(std::string_view text)
{
    std::map<std::string, std::string> result;
    for (auto& [name, value] : OAuth2::parsePairs(text)) result[name] = value;
    return result;
}

// The folder of a "'ID' in parents" query; none for any other query.
std::optional<std::string> parentOf(const std::string& q)
{
    if (q.size() < 2 || q[0] != '\'') return std::nullopt;
    std::string id;
    size_t at = 1;
    for (; at < q.size() && q[at] != '\''; ++at) {
        if (q[at] == '\\' && at + 1 < q.size()) ++at;
        id += q[at];
    }
    if (q.substr(at) != "' in parents") return std::nullopt;
    return id;
}

} // namespace

FakeDrive::FakeDrive() : server_([this](const RecordedRequest& request) { return answer(request); })
{
    items_["root"] = {"root", "My Drive", "application/vnd.google-apps.folder", {}, {}, false, 1, {}};
}

GoogleDriveEndpoints FakeDrive::endpoints() const
{
    return {server_.baseURL(),
            server_.baseURL() + "/o/oauth2/auth",
            server_.baseURL() + "/token",
            "https://scope.test",
            {}};
}

std::string FakeDrive::newID()
{
    return "d" + std::to_string(nextID_++);
}

std::string FakeDrive::add(const std::string& parent, const std::string& title, const std::string& mimeType,
                           std::string content, bool trashed)
{
    std::lock_guard lock(mutex_);
    std::string id = newID();
    items_[id] = {id, title, mimeType, {parent}, std::move(content), trashed, 1, {}};
    return id;
}

void FakeDrive::addParent(const std::string& id, const std::string& parent)
{
    std::lock_guard lock(mutex_);
    items_[id].parents.push_back(parent);
}

void FakeDrive::setExportLinks(const std::string& id, std::map<std::string, std::string> links)
{
    std::lock_guard lock(mutex_);
    items_[id].exportLinks = std::move(links);
}

std::optional<FakeDrive::Item> FakeDrive::item(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    return it == items_.end() ? std::nullopt : std::optional<Item>(it->second);
}

std::vector<FakeDrive::Item> FakeDrive::children(const std::string& parent) const
{
    std::lock_guard lock(mutex_);
    std::vector<Item> found;
    for (auto& [id, item] : items_)
        if (std::ranges::count(item.parents, parent)) found.push_back(item);
    return found;
}

void FakeDrive::failNext(Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FakeDrive::cutNextDownload(size_t after)
{
    std::lock_guard lock(mutex_);
    cutNextDownload_ = after;
}

void FakeDrive::expireAccessTokens()
{
    std::lock_guard lock(mutex_);
    validAccess_.clear();
}

void FakeDrive::setPageSize(size_t size)
{
    std::lock_guard lock(mutex_);
    pageSize_ = size;
}

std::pair<std::string, std::string> FakeDrive::issueTokens()
{
    std::lock_guard lock(mutex_);
    ++tokenNumber_;
    validAccess_ = {"G" + std::to_string(tokenNumber_)};
    refresh_ = "GR" + std::to_string(tokenNumber_);
    return {"G" + std::to_string(tokenNumber_), refresh_};
}

void FakeDrive::expectChallenge(const std::string& challenge)
{
    std::lock_guard lock(mutex_);
    expectedChallenge_ = challenge;
}

int FakeDrive::refreshCount() const
{
    std::lock_guard lock(mutex_);
    return refreshes_;
}

std::string FakeDrive::resource(const Item& item) const
{
    json parents = json::array();
    for (auto& parent : item.parents) parents.push_back({{"id", parent}});
    json value = {{"kind", "drive#file"},      {"id", item.id},      {"title", item.title},
                  {"mimeType", item.mimeType}, {"parents", parents}, {"labels", {{"trashed", item.trashed}}}};
    if (!item.exportLinks.empty()) value["exportLinks"] = item.exportLinks;
    else if (item.mimeType.rfind("application/vnd.google-apps.", 0) != 0)
        value["downloadUrl"] = server_.baseURL() + "/content/" + item.id;
    return value.dump();
}

ScriptedReply FakeDrive::answer(const RecordedRequest& request)
{
    std::lock_guard lock(mutex_);
    const std::string path = request.target.substr(0, request.target.find('?'));
    auto question = request.target.find('?');
    auto query = pairs(question == std::string::npos ? "" : std::string_view(request.target).substr(question + 1));
    for (auto it = faults_.begin(); it != faults_.end(); ++it)
        if (it->method == request.method && path.starts_with(it->pathPrefix)) {
            if (it->after > 0) {
                --it->after;
                break;
            }
            Fault fault = *it;
            faults_.erase(it);
            return ScriptedReply::status(fault.status, fault.body, {{"Content-Type", "application/json"}});
        }
    if (path == "/token") {
        auto form = pairs(request.body);
        if (form["client_id"] != clientID || form["client_secret"] != clientSecret)
            return jsonReply(401, {{"error", "invalid_client"}});
        if (form["grant_type"] == "authorization_code") {
            // The code is good only with the verifier whose challenge the authorization page was sent.
            if (form["code"] != acceptedCode || OAuth2::codeChallengeS256(form["code_verifier"]) != expectedChallenge_)
                return jsonReply(400, {{"error", "invalid_grant"}});
            ++tokenNumber_;
            validAccess_ = {"G" + std::to_string(tokenNumber_)};
            refresh_ = "GR" + std::to_string(tokenNumber_);
            return jsonReply(200, {{"access_token", "G" + std::to_string(tokenNumber_)}, {"refresh_token", refresh_}});
        }
        if (form["grant_type"] != "refresh_token" || form["refresh_token"] != refresh_ || refresh_.empty())
            return jsonReply(400,
                             {{"error", "invalid_grant"}, {"error_description", "Token has been expired or revoked."}});
        ++refreshes_;
        ++tokenNumber_;
        validAccess_ = {"G" + std::to_string(tokenNumber_)};
        // Like the service, a refresh answer carries no new refresh token.
        return jsonReply(200, {{"access_token", "G" + std::to_string(tokenNumber_)}, {"expires_in", 3599}});
    }
    auto bearer = request.header("Authorization").value_or("");
    if (!bearer.starts_with("Bearer ") || !validAccess_.contains(bearer.substr(7))) return error(401, "authError");
    return route(request, path, query);
}

ScriptedReply FakeDrive::route(const RecordedRequest& request, const std::string& path,
                               const std::map<std::string, std::string>& query)
{
    const std::string& method = request.method;
    if (path == "/drive/v2/about") return jsonReply(200, {{"quotaBytesTotal", "900"}, {"quotaBytesUsed", "250"}});
    if (path == "/drive/v2/files" && method == "GET") return list(query);
    if (path.starts_with("/content/")) {
        auto it = items_.find(path.substr(9));
        if (it == items_.end()) return error(404, "notFound");
        if (auto after = std::exchange(cutNextDownload_, std::nullopt))
            return ScriptedReply::cutBody(it->second.content.substr(0, *after), it->second.content.size());
        return ScriptedReply::status(200, it->second.content);
    }
    if (path.starts_with("/upload/session/")) return session(path.substr(16), request);
    if (path == "/drive/v2/files" && method == "POST") {
        json body = json::parse(request.body, nullptr, false);
        std::string id = newID();
        items_[id] = {id, body.value("title", ""), body.value("mimeType", ""), {body["parents"][0]["id"]}, {}, false, 1,
                      {}};
        return jsonReply(200, json::parse(resource(items_[id])));
    }
    if ((path == "/upload/drive/v2/files" || path.starts_with("/upload/drive/v2/files/")) &&
        query.count("uploadType")) {
        const std::string type = query.at("uploadType");
        const std::string fileID = path.size() > 23 ? path.substr(23) : "";
        if (!fileID.empty() && !items_.contains(fileID)) return error(404, "notFound");
        if (type == "media") {
            items_[fileID].content = request.body;
            ++items_[fileID].revisions;
            return jsonReply(200, json::parse(resource(items_[fileID])));
        }
        json metadata;
        std::string content;
        if (type == "multipart") {
            std::string contentType = request.header("Content-Type").value_or("");
            const std::string delimiter = "--" + contentType.substr(contentType.find("boundary=") + 9);
            auto first = request.body.find("\r\n\r\n");
            auto firstEnd = request.body.find("\r\n" + delimiter, first);
            auto second = request.body.find("\r\n\r\n", firstEnd + 2);
            auto secondEnd = request.body.rfind("\r\n" + delimiter + "--");
            metadata = json::parse(request.body.substr(first + 4, firstEnd - first - 4), nullptr, false);
            content = request.body.substr(second + 4, secondEnd - second - 4);
            std::string id = newID();
            items_[id] = {id,
                          metadata.value("title", ""),
                          "application/octet-stream",
                          {metadata["parents"][0]["id"]},
                          content,
                          false,
                          1,
                          {}};
            return jsonReply(200, json::parse(resource(items_[id])));
        }
        if (type == "resumable") {
            metadata = json::parse(request.body, nullptr, false);
            std::string sid = "s" + std::to_string(nextID_++);
            Session session;
            session.title = metadata.value("title", "");
            if (metadata.contains("parents")) session.parent = metadata["parents"][0]["id"];
            session.fileID = fileID;
            session.size = std::stoull(request.header("X-Upload-Content-Length").value_or("0"));
            sessions_[sid] = session;
            return ScriptedReply::status(200, {}, {{"Location", server_.baseURL() + "/upload/session/" + sid}});
        }
    }
    const std::string files = "/drive/v2/files/";
    if (path.starts_with(files)) {
        std::string rest = path.substr(files.size());
        std::string id = rest.substr(0, rest.find('/'));
        auto it = items_.find(id);
        if (it == items_.end()) return error(404, "notFound");
        if (rest == id + "/copy" && method == "POST") {
            json body = json::parse(request.body, nullptr, false);
            std::string copyID = newID();
            Item copy = it->second;
            copy.id = copyID;
            copy.revisions = 1;
            copy.title = body.value("title", copy.title);
            if (body.contains("parents")) copy.parents = {body["parents"][0]["id"]};
            items_[copyID] = copy;
            return jsonReply(200, json::parse(resource(copy)));
        }
        if (method == "PATCH") {
            json body = json::parse(request.body, nullptr, false);
            if (body.contains("title")) it->second.title = body["title"];
            if (body.contains("parents")) {
                it->second.parents.clear();
                for (auto& parent : body["parents"]) it->second.parents.push_back(parent["id"]);
            }
            return jsonReply(200, json::parse(resource(it->second)));
        }
        if (method == "DELETE") {
            items_.erase(it);
            return ScriptedReply::status(204);
        }
        if (method == "GET") return jsonReply(200, json::parse(resource(it->second)));
    }
    return error(404, "notFound");
}

ScriptedReply FakeDrive::list(const std::map<std::string, std::string>& query)
{
    auto parent = query.count("q") ? parentOf(query.at("q")) : std::nullopt;
    if (!parent) return error(400, "invalidQuery");
    std::vector<const Item*> all;
    for (auto& [id, item] : items_)
        if (std::ranges::count(item.parents, *parent)) all.push_back(&item); // trashed ones too
    size_t limit = std::min<size_t>(pageSize_, query.count("maxResults") ? std::stoul(query.at("maxResults")) : 100);
    size_t start = query.count("pageToken") ? std::stoul(query.at("pageToken")) : 0;
    json items = json::array();
    for (size_t i = start; i < all.size() && i < start + limit; ++i) items.push_back(json::parse(resource(*all[i])));
    json page = {{"kind", "drive#fileList"}, {"items", items}};
    if (start + limit < all.size()) page["nextPageToken"] = std::to_string(start + limit);
    return jsonReply(200, page);
}

ScriptedReply FakeDrive::session(const std::string& id, const RecordedRequest& request)
{
    auto it = sessions_.find(id);
    if (it == sessions_.end() || request.method != "PUT") return error(404, "notFound");
    Session& session = it->second;
    auto confirmed = [&](int status) {
        if (session.received.empty()) return ScriptedReply::status(status);
        return ScriptedReply::status(status, {}, {{"Range", "bytes=0-" + std::to_string(session.received.size() - 1)}});
    };
    const std::string range = request.header("Content-Range").value_or("");
    if (range == "bytes */" + std::to_string(session.size)) return confirmed(308);
    uint64_t first = 0, last = 0, total = 0;
    if (std::sscanf(range.c_str(), "bytes %lu-%lu/%lu", &first, &last, &total) != 3 || total != session.size ||
        first != session.received.size() || last - first + 1 != request.body.size())
        return error(400, "badContentRange");
    session.received += request.body;
    if (session.received.size() < session.size) return confirmed(308);
    std::string fileID = session.fileID;
    if (fileID.empty()) {
        fileID = newID();
        items_[fileID] = {
            fileID, session.title, "application/octet-stream", {session.parent}, session.received, false, 1, {}};
    } else {
        items_[fileID].content = session.received;
        ++items_[fileID].revisions;
    }
    sessions_.erase(it);
    return jsonReply(200, json::parse(resource(items_[fileID])));
}

} // namespace morvelt::testing
