/*
 * Serves a fake Drive v2 API and its OAuth endpoints over HTTP for tests. Item metadata lives in
 * items_ under mutex_, while each item's bytes live in a file under storeFolder()/items; uploads
 * are staged under sessions and moved into place by store. The constructor registers the handlers
 * and starts the server. Every API route except the token and authorization ones first passes
 * authorized and then runs under the lock. Test helpers seed items, script faults through
 * failNextStartingWith, and control tokens, page size and quota.
 */
#include "cloud/gdrive/tests/FakeDrive.h"

#include "platform/foundation/FileManager.h"
#include "platform/net/OAuth2.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace morvelt::testing {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Folders differ from files only by this mimeType; copy refuses it, and resource gives it no
// download link.
constexpr const char* folderType = "application/vnd.google-apps.folder";

void sendJSON(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=UTF-8");
}

// The body has errorBody's shape, so every error answer, scripted or not, carries reason and
// message in the same place.
void sendError(httplib::Response& response, int status, const std::string& reason, const std::string& message = {})
{
    response.status = status;
    response.set_content(FakeDrive::errorBody(status, reason, message), "application/json; charset=UTF-8");
}

// The folder of a "'ID' in parents" query; none for any other query.
std::optional<std::string> parentOf(const std::string& q)
{
    // Example: the query 'a\'b' in parents yields a'b, since a backslash takes the next character
    // as is; any text after the closing quote other than ' in parents gives none.
    if (q.size() < 2 || q[0] != '\'') return std::nullopt;
    std::string id;
    size_t at = 1;
    for (; at < q.size() && q[at] != '\''; ++at) {
        if (q[at] == '\\' && at + 1 < q.size()) ++at;
        id += q[at];
    }
    // The remainder starts at the closing quote; an unterminated ID leaves it empty, so the query
    // is rejected.
    if (q.substr(at) != "' in parents") return std::nullopt;
    return id;
}

// The metadata and the content of a multipart/related upload body.
std::optional<std::pair<json, std::string>> relatedParts(const CloudRequest& request)
{
    const std::string type = request.get_header_value("Content-Type");
    const auto at = type.find("boundary=");
    if (at == std::string::npos) return std::nullopt;
    const std::string delimiter = "--" + type.substr(at + 9);
    const std::string body = request.text();
    // Parts are found by position: the first blank line ends the metadata headers, the next
    // delimiter ends the metadata, the second blank line starts the content, and the last closing
    // delimiter ends it.
    const auto first = body.find("\r\n\r\n");
    const auto firstEnd = body.find("\r\n" + delimiter, first);
    const auto second = body.find("\r\n\r\n", firstEnd + 2);
    const auto secondEnd = body.rfind("\r\n" + delimiter + "--");
    if (first == std::string::npos || firstEnd == std::string::npos || second == std::string::npos ||
        secondEnd == std::string::npos || secondEnd < second)
        return std::nullopt;
    // parse is called without exceptions, so malformed metadata JSON gives a discarded value here
    // instead of a throw.
    return std::pair{json::parse(body.substr(first + 4, firstEnd - first - 4), nullptr, false),
                     body.substr(second + 4, secondEnd - second - 4)};
}

std::string firstParent(const json& metadata)
{
    // Only the first parent counts; with no parents list this gives an empty ID, which callers
    // then fail to find among the items.
    return metadata.value("/parents/0/id"_json_pointer, "");
}

} // namespace

FakeDrive::FakeDrive()
{
    // The root folder has no parents, so removing a folder can never orphan it.
    items_["root"] = {"My Drive", folderType, {}, false, 1, {}};
    fs::create_directories(storeFolder() + "/items");
    fs::create_directories(storeFolder() + "/sessions");
    addEndpoints();
    start();
}

FakeDrive::~FakeDrive()
{
    stop();
}

std::string FakeDrive::errorBody(int status, const std::string& reason, const std::string& message)
{
    // Reasons not listed get the global domain and the reason itself as message; a message passed
    // in overrides the listed one.
    static const std::map<std::string, std::pair<std::string, std::string>> known = {
        {"authError", {"global", "Invalid Credentials"}},
        {"notFound", {"global", "File not found"}},
        {"rateLimitExceeded", {"usageLimits", "Rate Limit Exceeded"}},
        {"userRateLimitExceeded", {"usageLimits", "User Rate Limit Exceeded"}},
        {"backendError", {"global", "Backend Error"}},
    };
    auto it = known.find(reason);
    const std::string domain = it == known.end() ? "global" : it->second.first;
    const std::string text = !message.empty() ? message : it == known.end() ? reason : it->second.second;
    json detail = {{"domain", domain}, {"reason", reason}, {"message", text}};
    // Only auth errors name the Authorization header as the place at fault.
    if (reason == "authError") {
        detail["locationType"] = "header";
        detail["location"] = "Authorization";
    }
    return json{{"error", {{"errors", {detail}}, {"code", status}, {"message", text}}}}.dump();
}

CloudFault FakeDrive::error(int status, const std::string& reason)
{
    // Only a 429 passes the extra value 1 to CloudFault::answer; every other status passes none.
    return CloudFault::answer(status, errorBody(status, reason),
                              status == 429 ? std::optional<int>(1) : std::optional<int>());
}

GoogleDriveEndpoints FakeDrive::endpoints() const
{
    return {baseURL(), baseURL() + "/o/oauth2/auth", baseURL() + "/token", "https://scope.test", {}};
}

FakeSettings FakeDrive::settings() const
{
    const auto at = endpoints();
    // One server answers as API host, authorization page, token endpoint and content origin, with
    // the same client ID and secret that token checks.
    return {{"GOOGLE_DRIVE_API_HOST", at.api},   {"GOOGLE_AUTHORIZE_ENDPOINT", at.authorize},
            {"GOOGLE_TOKEN_ENDPOINT", at.token}, {"GOOGLE_SCOPE_HOST", at.scopeHost},
            {"GOOGLE_CLIENT_ID", clientID},      {"GOOGLE_CLIENT_SECRET", clientSecret},
            {"GOOGLE_CONTENT_ORIGINS", at.api}};
}

std::string FakeDrive::newID()
{
    // Items, staged files and sessions share this counter, so their names never collide; e.g.
    // after d4 an upload's staged file takes d5 and the new item d6.
    return "d" + std::to_string(nextID_++);
}

std::string FakeDrive::contentPath(const std::string& id) const
{
    return storeFolder() + "/items/" + id;
}

std::string FakeDrive::sessionPath(const std::string& sessionID) const
{
    return storeFolder() + "/sessions/" + sessionID;
}

std::string FakeDrive::add(const std::string& parent, const std::string& title, const std::string& mimeType,
                           const std::string& content, bool trashed)
{
    std::lock_guard lock(mutex_);
    std::string id = newID();
    items_[id] = {title, mimeType, {parent}, trashed, 1, {}};
    // The content file is written while the lock is still held, so a reader never sees the item
    // without its file.
    std::ofstream(contentPath(id), std::ios::binary) << content;
    return id;
}

void FakeDrive::addParent(const std::string& id, const std::string& parent)
{
    std::lock_guard lock(mutex_);
    // at throws for an unknown ID.
    items_.at(id).parents.push_back(parent);
}

void FakeDrive::setExportLinks(const std::string& id, std::map<std::string, std::string> links)
{
    std::lock_guard lock(mutex_);
    items_.at(id).exportLinks = std::move(links);
}

std::optional<FakeDrive::Item> FakeDrive::item(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    const Record& record = it->second;
    auto content = FileManager::readFile(contentPath(id));
    // A missing content file reads as empty content.
    return Item{id,
                record.title,
                record.mimeType,
                record.parents,
                content.ok() ? content.value() : "",
                record.trashed,
                record.revisions,
                record.exportLinks};
}

std::vector<FakeDrive::Item> FakeDrive::children(const std::string& parent) const
{
    // IDs are collected under the lock and items read after it, because item locks mutex_ again
    // for each one.
    std::vector<std::string> ids;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, record] : items_)
            if (std::ranges::count(record.parents, parent)) ids.push_back(id);
    }
    std::vector<Item> found;
    for (auto& id : ids)
        if (auto child = item(id)) found.push_back(*child);
    return found;
}

void FakeDrive::failNext(Fault fault)
{
    // A non-empty body is sent as given; otherwise the status picks the reason, e.g. a bare 403
    // becomes rateLimitExceeded in the usageLimits domain and a 500 becomes backendError.
    CloudFault answer = !fault.body.empty()          ? CloudFault::answer(fault.status, fault.body)
        : fault.status == 404                        ? error(404, "notFound")
        : fault.status == 401                        ? error(401, "authError")
        : fault.status == 403 || fault.status == 429 ? error(fault.status, "rateLimitExceeded")
                                                     : error(fault.status, "backendError");
    failNextStartingWith(fault.method, fault.pathPrefix, 1, answer, fault.after);
}

void FakeDrive::cutNextDownload(size_t after)
{
    // Content downloads are the only paths under /content/.
    failNextStartingWith("GET", "/content/", 1, CloudFault::cut(after));
}

void FakeDrive::duringNextDownload(std::function<void()> happen)
{
    failNextStartingWith("GET", "/content/", 1, CloudFault::whileAnswering(std::move(happen)));
}

void FakeDrive::expireAccessTokens()
{
    std::lock_guard lock(mutex_);
    // The refresh token stays valid, so the next API call gets a 401 and a refresh then succeeds.
    validAccess_.clear();
}

void FakeDrive::setPageSize(size_t size)
{
    std::lock_guard lock(mutex_);
    pageSize_ = size;
}

void FakeDrive::setQuota(std::optional<std::string> total, std::optional<std::string> used)
{
    std::lock_guard lock(mutex_);
    quotaTotal_ = std::move(total);
    quotaUsed_ = std::move(used);
    // usage_ is reset together with the figures, so the about handler starts over from the new
    // values.
    usage_.reset();
}

std::pair<std::string, std::string> FakeDrive::issueTokens()
{
    std::lock_guard lock(mutex_);
    ++tokenNumber_;
    // Only the newest access token is valid; e.g. a third issue gives G3 and GR3, so tests can
    // sign in without the browser flow.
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

std::string FakeDrive::resource(const std::string& id) const
{
    // Callers hold mutex_; at throws for an unknown ID, so handlers check existing first.
    const Record& record = items_.at(id);
    json parents = json::array();
    for (auto& parent : record.parents) parents.push_back({{"id", parent}});
    json value = {{"kind", "drive#file"},        {"id", id},           {"title", record.title},
                  {"mimeType", record.mimeType}, {"parents", parents}, {"labels", {{"trashed", record.trashed}}}};
    // Items with export links get only those; other google-apps types such as folders get neither;
    // plain files get a downloadUrl and a fileSize, 0 when the content file is missing.
    if (!record.exportLinks.empty()) value["exportLinks"] = record.exportLinks;
    else if (!record.mimeType.starts_with("application/vnd.google-apps.")) {
        value["downloadUrl"] = baseURL() + "/content/" + id;
        std::error_code error;
        const auto size = fs::file_size(contentPath(id), error);
        value["fileSize"] = std::to_string(error ? 0 : size);
    }
    return value.dump();
}

bool FakeDrive::authorized(const httplib::Request& request, httplib::Response& response) const
{
    const std::string bearer = request.get_header_value("Authorization");
    std::lock_guard lock(mutex_);
    // substr(7) drops the "Bearer " prefix; only the tokens in validAccess_ pass.
    if (bearer.starts_with("Bearer ") && validAccess_.contains(bearer.substr(7))) return true;
    response.set_header("WWW-Authenticate", "Bearer realm=\"https://accounts.google.com/\", error=\"invalid_token\"");
    sendError(response, 401, "authError");
    return false;
}

FakeDrive::Record* FakeDrive::existing(const std::string& id, httplib::Response& response)
{
    // Callers hold mutex_; on a miss the 404 is already written, so handlers just return on null.
    auto it = items_.find(id);
    if (it != items_.end()) return &it->second;
    sendError(response, 404, "notFound", "File not found: " + id);
    return nullptr;
}

std::string FakeDrive::store(std::string id, const std::string& staged, Record record)
{
    // An empty ID creates a new item from record; otherwise only the revision count rises and
    // record goes unused. Either way the staged file is renamed over the item's content.
    if (id.empty()) {
        id = newID();
        items_[id] = std::move(record);
    } else {
        ++items_.at(id).revisions;
    }
    fs::rename(staged, contentPath(id));
    return id;
}

void FakeDrive::remove(const std::string& id)
{
    items_.erase(id);
    fs::remove(contentPath(id));
    // A folder's items go with it, unless they have another parent still there.
    std::vector<std::string> orphans;
    // Example: removing folder F leaves a file with parents F and G under G alone, while a file
    // under F only is removed in turn, with its own children.
    for (auto& [child, record] : items_) {
        if (!std::ranges::count(record.parents, id)) continue;
        std::erase(record.parents, id);
        if (record.parents.empty()) orphans.push_back(child);
    }
    // Orphans are removed after the loop, since each remove erases from items_ and would disturb
    // the iteration.
    for (auto& orphan : orphans) remove(orphan);
}

void FakeDrive::addEndpoints()
{
    using Request = CloudRequest;
    using Response = httplib::Response;
    // The token route skips the bearer check and takes the lock itself.
    on("POST", "/token", [this](const Request& request, Response& response) { token(request, response); });
    // The user allows access at once: back to the application's loopback with the accepted code, which
    // is then good only with the verifier of this challenge.
    on("GET", "/o/oauth2/auth", [this](const Request& request, Response& response) {
        const std::string redirect = request.get_param_value("redirect_uri");
        // The page refuses a wrong client, a non-code response type, a non-S256 challenge or a
        // redirect that is not a loopback address.
        if (request.get_param_value("client_id") != clientID || request.get_param_value("response_type") != "code" ||
            request.get_param_value("code_challenge_method") != "S256" || !isLoopbackRedirect(redirect))
            return sendError(response, 400, "invalid_request", "Invalid authorization request");
        // expectChallenge takes mutex_ itself, so this handler holds no lock around it.
        expectChallenge(request.get_param_value("code_challenge"));
        redirectWithCode(response, redirect, acceptedCode, request.get_param_value("state"));
    });
    // Every other call needs the bearer; `then` runs under the lock.
    auto signedIn = [this](auto then) {
        return [this, then](const Request& request, Response& response) {
            if (!authorized(request, response)) return;
            // authorized releases mutex_ before it returns, so the lock is taken again here for
            // the handler body.
            std::lock_guard lock(mutex_);
            then(request, response);
        };
    };
    on("GET", "/drive/v2/about", signedIn([this](const Request&, Response& response) {
           json about = {{"kind", "drive#about"}};
           if (quotaTotal_) about["quotaBytesTotal"] = *quotaTotal_;
           if (quotaUsed_) {
               // A figure that is a number follows the store; any other text goes out as it was set.
               errno = 0;
               char* end = nullptr;
               const long long set = std::strtoll(quotaUsed_->c_str(), &end, 10);
               // Example: "1000" is a number and goes out as usage_.used(1000); "12abc", an empty
               // text or an out-of-range figure goes out unchanged.
               const bool number = !quotaUsed_->empty() && *end == 0 && errno == 0;
               about["quotaBytesUsed"] = number ? std::to_string(usage_.used(set)) : *quotaUsed_;
           }
           sendJSON(response, 200, about);
       }));
    on("GET", "/drive/v2/files",
       signedIn([this](const Request& request, Response& response) { list(request, response); }));
    on("POST", "/drive/v2/files",
       signedIn([this](const Request& request, Response& response) { insert(request, response); }));
    on("GET", "/drive/v2/files/([^/]+)", signedIn([this](const Request& request, Response& response) {
           // matches[1] is the ID captured by the route's pattern.
           if (existing(request.matches[1], response))
               sendJSON(response, 200, json::parse(resource(request.matches[1])));
       }));
    on("PATCH", "/drive/v2/files/([^/]+)", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[1], response)) patch(request.matches[1], request, response);
       }));
    on("POST", "/drive/v2/files/([^/]+)/copy", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[1], response)) copy(request.matches[1], request, response);
       }));
    on("DELETE", "/drive/v2/files/([^/]+)", signedIn([this](const Request& request, Response& response) {
           if (!existing(request.matches[1], response)) return;
           remove(request.matches[1]);
           // A successful delete answers 204 with no body.
           response.status = 204;
       }));
    on("POST", "/upload/drive/v2/files",
       signedIn([this](const Request& request, Response& response) { upload(request, response, {}); }));
    on("PUT", "/upload/drive/v2/files/([^/]+)", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[1], response)) upload(request, response, request.matches[1]);
       }));
    on("GET", "/content/([^/]+)", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[1], response)) sendFile(response, contentPath(request.matches[1]));
       }));
    on("PUT", "/upload/session/([^/]+)",
       signedIn([this](const Request& request, Response& response) { chunk(request.matches[1], request, response); }));
}

void FakeDrive::token(const CloudRequest& request, httplib::Response& response)
{
    std::lock_guard lock(mutex_);
    auto form = [&](const char* name) { return request.get_param_value(name); };
    // Both grants first need the configured client ID and secret.
    if (form("client_id") != clientID || form("client_secret") != clientSecret)
        return sendJSON(response, 401,
                        {{"error", "invalid_client"}, {"error_description", "The OAuth client was not found."}});
    if (form("grant_type") == "authorization_code") {
        // The code is good only with the verifier whose challenge the authorization page was sent.
        if (form("code") != acceptedCode || OAuth2::codeChallengeS256(form("code_verifier")) != expectedChallenge_)
            return sendJSON(response, 400, {{"error", "invalid_grant"}, {"error_description", "Bad Request"}});
        // Each exchange makes the new access token the only valid one and replaces the refresh
        // token.
        ++tokenNumber_;
        validAccess_ = {"G" + std::to_string(tokenNumber_)};
        refresh_ = "GR" + std::to_string(tokenNumber_);
        return sendJSON(response, 200,
                        {{"access_token", "G" + std::to_string(tokenNumber_)},
                         {"refresh_token", refresh_},
                         {"expires_in", 3599},
                         {"token_type", "Bearer"}});
    }
    // A refresh fails when no refresh token has been issued yet, even if the form sends an empty
    // one.
    if (form("grant_type") != "refresh_token" || form("refresh_token") != refresh_ || refresh_.empty())
        return sendJSON(response, 400,
                        {{"error", "invalid_grant"}, {"error_description", "Token has been expired or revoked."}});
    // refreshes_ counts only successful refreshes, for refreshCount.
    ++refreshes_;
    ++tokenNumber_;
    validAccess_ = {"G" + std::to_string(tokenNumber_)};
    // Like the service, a refresh answer carries no new refresh token.
    sendJSON(response, 200,
             {{"access_token", "G" + std::to_string(tokenNumber_)}, {"expires_in", 3599}, {"token_type", "Bearer"}});
}

void FakeDrive::list(const CloudRequest& request, httplib::Response& response) const
{
    // Only "'ID' in parents" queries are understood; any other query is a 400.
    auto parent = parentOf(request.get_param_value("q"));
    if (!parent) return sendError(response, 400, "invalidQuery", "Invalid query");
    std::vector<std::string> all;
    for (auto& [id, record] : items_)
        if (std::ranges::count(record.parents, *parent)) all.push_back(id); // trashed ones too
    // A page holds the smaller of pageSize_ and maxResults (100 by default), and the page token is
    // just the start index. Example: 5 children with page size 2 give pages at 0, 2 and 4, the
    // first two carrying tokens 2 and 4.
    const size_t asked = request.has_param("maxResults") ? std::stoul(request.get_param_value("maxResults")) : 100;
    const size_t limit = std::min(pageSize_, asked);
    const size_t start = request.has_param("pageToken") ? std::stoul(request.get_param_value("pageToken")) : 0;
    json items = json::array();
    for (size_t i = start; i < all.size() && i < start + limit; ++i) items.push_back(json::parse(resource(all[i])));
    json page = {{"kind", "drive#fileList"}, {"items", items}};
    if (start + limit < all.size()) page["nextPageToken"] = std::to_string(start + limit);
    sendJSON(response, 200, page);
}

void FakeDrive::insert(const CloudRequest& request, httplib::Response& response)
{
    json metadata = json::parse(request.text(), nullptr, false);
    const std::string parent = firstParent(metadata);
    // A missing or unknown parent refuses the insert before any ID is taken.
    if (!items_.contains(parent)) return sendError(response, 404, "notFound", "File not found: " + parent);
    const std::string id = newID();
    items_[id] = {metadata.value("title", ""), metadata.value("mimeType", ""), {parent}, false, 1, {}};
    // An empty content file is created so the new item reads and downloads as empty.
    std::ofstream(contentPath(id), std::ios::binary);
    sendJSON(response, 200, json::parse(resource(id)));
}

void FakeDrive::upload(const CloudRequest& request, httplib::Response& response, const std::string& fileID)
{
    const std::string type = request.get_param_value("uploadType");
    // Naming the staged file takes an ID from the shared counter.
    const std::string staged = storeFolder() + "/sessions/staged-" + newID();
    if (type == "media" && !fileID.empty()) {
        // When takeBody fails, an empty staged file is created so store still has a file to
        // rename.
        if (!request.takeBody(staged)) std::ofstream(staged, std::ios::binary);
        // A media upload only replaces an existing file's content, bumping its revision; the route
        // has already checked that the file exists.
        return sendJSON(response, 200, json::parse(resource(store(fileID, staged, {}))));
    }
    if (type == "multipart" && fileID.empty()) {
        auto parts = relatedParts(request);
        if (!parts) return sendError(response, 400, "badRequest", "Malformed multipart body.");
        const std::string parent = firstParent(parts->first);
        if (!items_.contains(parent)) return sendError(response, 404, "notFound", "File not found: " + parent);
        std::ofstream(staged, std::ios::binary) << parts->second;
        // Multipart uploads always get application/octet-stream, whatever mimeType the metadata
        // names.
        const Record record{parts->first.value("title", ""), "application/octet-stream", {parent}, false, 1, {}};
        return sendJSON(response, 200, json::parse(resource(store({}, staged, record))));
    }
    if (type == "resumable") {
        json metadata = json::parse(request.text(), nullptr, false);
        Session session;
        session.title = metadata.value("title", "");
        session.parent = firstParent(metadata);
        session.fileID = fileID;
        // The leading 0 makes a missing length header parse as 0, and a header of 12 as 012, that
        // is 12.
        session.size = std::stoull("0" + request.get_header_value("X-Upload-Content-Length"));
        // The parent is checked only for new files; an update keeps the file's own parents.
        if (fileID.empty() && !items_.contains(session.parent))
            return sendError(response, 404, "notFound", "File not found: " + session.parent);
        const std::string sessionID = "s" + newID();
        sessions_[sessionID] = session;
        std::ofstream(sessionPath(sessionID), std::ios::binary);
        response.status = 200;
        // The client sends its chunks to this session URL.
        response.set_header("Location", baseURL() + "/upload/session/" + sessionID);
        return;
    }
    sendError(response, 400, "badRequest", "Invalid upload type");
}

void FakeDrive::chunk(const std::string& sessionID, const CloudRequest& request, httplib::Response& response)
{
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end()) return sendError(response, 404, "notFound", "Upload session not found");
    Session& session = it->second;
    // A 308 reports what has arrived: after 262144 bytes the Range is bytes=0-262143, and before
    // any byte there is no Range header.
    auto confirmed = [&] {
        response.status = 308;
        if (session.received > 0) response.set_header("Range", "bytes=0-" + std::to_string(session.received - 1));
    };
    const std::string range = request.get_header_value("Content-Range");
    if (range == "bytes */" + std::to_string(session.size)) return confirmed();
    uint64_t first = 0, last = 0, total = 0;
    // Each chunk must start where the last ended, stay within the declared total, and carry
    // exactly the bytes its range names; e.g. bytes 0-262143/600000 needs a 262144-byte body.
    if (std::sscanf(range.c_str(), "bytes %lu-%lu/%lu", &first, &last, &total) != 3 || total != session.size ||
        first != session.received || last < first || last >= total || request.bodySize != last - first + 1)
        return sendError(response, 400, "badContentRange", "Invalid Content-Range");
    // Every chunk but the last is a multiple of 256 KiB.
    if (last + 1 != total && request.bodySize % chunkGranularity != 0)
        return sendError(response, 400, "badRequest",
                         "Invalid request. The number of bytes uploaded is required to be equal or greater than "
                         "262144, except for the final request (it's recommended to be the exact multiple of "
                         "262144).");
    // The chunk is written at its own offset in the session file.
    if (!request.writeBodyInto(sessionPath(sessionID), first)) return sendError(response, 500, "backendError");
    session.received += request.bodySize;
    // Until every declared byte has arrived, the answer stays 308.
    if (session.received < session.size) return confirmed();
    const Record record{session.title, "application/octet-stream", {session.parent}, false, 1, {}};
    // The session file itself becomes the content; for an update of an existing file the record
    // built above goes unused.
    const std::string id = store(session.fileID, sessionPath(sessionID), record);
    sessions_.erase(it);
    sendJSON(response, 200, json::parse(resource(id)));
}

void FakeDrive::copy(const std::string& id, const CloudRequest& request, httplib::Response& response)
{
    json body = json::parse(request.text(), nullptr, false);
    // The record is copied by value, so the copy keeps the original's parents unless the body
    // names a new one.
    Record copy = items_.at(id);
    if (copy.mimeType == folderType)
        return sendError(response, 403, "cannotCopyFile", "This file cannot be copied by the user.");
    // The copy starts at revision 1 whatever the original's count.
    copy.revisions = 1;
    copy.title = body.value("title", copy.title);
    if (body.contains("parents")) {
        const std::string parent = firstParent(body);
        if (!items_.contains(parent)) return sendError(response, 404, "notFound", "File not found: " + parent);
        copy.parents = {parent};
    }
    const std::string copyID = newID();
    items_[copyID] = copy;
    fs::copy_file(contentPath(id), contentPath(copyID));
    sendJSON(response, 200, json::parse(resource(copyID)));
}

void FakeDrive::patch(const std::string& id, const CloudRequest& request, httplib::Response& response)
{
    json body = json::parse(request.text(), nullptr, false);
    Record& record = items_.at(id);
    // All new parents are checked before anything changes, so an unknown ID leaves the record
    // untouched; an empty parents list leaves the item with no parents.
    std::vector<std::string> parents = record.parents;
    if (body.contains("parents")) {
        parents.clear();
        for (auto& parent : body["parents"]) {
            const std::string parentID = parent.value("id", "");
            if (!items_.contains(parentID)) return sendError(response, 404, "notFound", "File not found: " + parentID);
            parents.push_back(parentID);
        }
    }
    if (body.contains("title")) record.title = body["title"];
    record.parents = parents;
    sendJSON(response, 200, json::parse(resource(id)));
}

} // namespace morvelt::testing
