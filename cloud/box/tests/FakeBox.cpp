/*
 * Runs a fake Box service for tests, holding everything in memory and in a store folder on disk.
 * It serves OAuth authorize and token, the account-info XML call, the 2.0 JSON file and folder
 * calls, simple and chunked uploads, and a second server that content requests are redirected to.
 * Item records live in items_, keyed by decimal ID with "0" as the root; file bytes are kept under
 * storeFolder()/items and upload sessions under storeFolder()/sessions. Handlers wrapped by
 * signedIn check the bearer and then run under mutex_, so the private helpers assume the lock is
 * held, while the public test hooks take it themselves. Tests can inject faults, expire tokens,
 * and tune page size, part size, space and delayed commits.
 */
#include "cloud/box/tests/FakeBox.h"

#include "platform/foundation/FileManager.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace morvelt::testing {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void sendJSON(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// Builds the same body as FakeBox::error, so handler errors and injected faults look alike to the
// client.
void sendError(httplib::Response& response, int status, const std::string& code)
{
    response.status = status;
    response.set_content(FakeBox::errorBody(status, code), "application/json");
}

// SHA-1 digests as Box writes them in "Digest": "sha=" and the base64 of the digest.
class SHA1 {
public:
    // The context is created and initialised once and finalised by digest(), so each SHA1 object
    // yields one digest. Copying is deleted because the object owns the context and frees it in
    // the destructor.
    SHA1() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha1(), nullptr); }
    ~SHA1() { EVP_MD_CTX_free(context_); }
    SHA1(const SHA1&) = delete;
    SHA1& operator=(const SHA1&) = delete;

    void add(const char* data, size_t length) { EVP_DigestUpdate(context_, data, length); }
    std::string digest()
    {
        unsigned char sha[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // A SHA-1 digest is 20 bytes; EVP_EncodeBlock turns it into 28 base64 characters plus a
        // terminator, which fits in the 64-byte buffer, and n does not count the terminator.
        EVP_DigestFinal_ex(context_, sha, &length);
        unsigned char out[64];
        const int n = EVP_EncodeBlock(out, sha, int(length));
        return "sha=" + std::string(reinterpret_cast<char*>(out), size_t(n));
    }

private:
    EVP_MD_CTX* context_;
};

// Hashes the file in 1 MiB chunks. The gcount() test also hashes a last short chunk, for which
// read() reports failure. A file that cannot be opened hashes as empty input.
std::string fileDigest(const std::string& path)
{
    SHA1 sha;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        sha.add(buffer.data(), size_t(in.gcount()));
    return sha.digest();
}

// Message text for the error body; any status not listed gets "Error".
const char* messageOf(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Item with the same name already exists";
    case 412: return "The digest does not match the content";
    case 416: return "The part's range does not fit the session";
    case 429: return "Request rate limit exceeded, please try again later";
    case 500: return "Internal Server Error";
    case 503: return "Unavailable";
    default: return "Error";
    }
}

// Lowers ASCII letters only; clash() compares names through this, so "Report" and "REPORT"
// collide.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Listing markers are opaque to the client: the next index, encoded.
std::string markerFor(size_t index)
{
    // For example, index 2 becomes "mk17".
    return "mk" + std::to_string(index * 7 + 3);
}

// Inverse of markerFor: "mk17" gives 17 - 3 = 14, which divides by 7, so index 2. "mk16", "mk1"
// (below 3), "mk17x" and anything without the prefix give nullopt.
std::optional<size_t> indexOf(const std::string& marker)
{
    if (!marker.starts_with("mk")) return std::nullopt;
    size_t value = 0;
    auto [end, error] = std::from_chars(marker.data() + 2, marker.data() + marker.size(), value);
    if (error != std::errc() || end != marker.data() + marker.size() || value < 3 || (value - 3) % 7)
        return std::nullopt;
    return (value - 3) / 7;
}

} // namespace

FakeBox::FakeBox()
{
    // The root has an empty parent, which ends the parent walks in isInside and itemJSON.
    items_["0"] = {"All Files", "folder", "", 1};
    fs::create_directories(storeFolder() + "/items");
    fs::create_directories(storeFolder() + "/sessions");
    // The download server is not reached through signedIn, so this handler takes mutex_ itself and
    // checks no bearer; the client arrives here only through the 302 from the API's content route.
    download_.on("GET", "/content/([^/]+)", [this](const CloudRequest& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (existing(request.matches[1], "files", response)) sendFile(response, contentPath(request.matches[1]));
    });
    download_.start();
    addEndpoints();
    start();
}

FakeBox::~FakeBox()
{
    stop();
    download_.stop();
}

std::string FakeBox::errorBody(int status, const std::string& code)
{
    return json{{"type", "error"},
                {"status", status},
                {"code", code},
                {"message", messageOf(status)},
                {"request_id", "fake" + std::to_string(status)}}
        .dump();
}

CloudFault FakeBox::error(int status, const std::string& code)
{
    // Only a 429 carries the optional value 1; every other status passes none.
    return CloudFault::answer(status, errorBody(status, code),
                              status == 429 ? std::optional<int>(1) : std::optional<int>());
}

BoxEndpoints FakeBox::endpoints() const
{
    // All four endpoints share one base URL and differ only by path.
    return {baseURL() + "/2.0", baseURL() + "/upload/2.0", baseURL() + "/authorize", baseURL() + "/oauth2/token"};
}

FakeSettings FakeBox::settings() const
{
    const auto at = endpoints();
    return {{"BOX_API_HOST", apiHost()},        {"BOX_API2_HOST", at.api},
            {"BOX_UPLOAD_HOST", at.upload},     {"BOX_AUTHORIZE_ENDPOINT", at.authorize},
            {"BOX_TOKEN_ENDPOINT", at.token},   {"BOX_API_KEY", apiKey},
            {"BOX_CLIENT_SECRET", clientSecret}};
}

// Sequential decimal IDs shared by items and upload sessions (sessions add an "S" prefix); the
// caller must hold mutex_.
std::string FakeBox::newID()
{
    return std::to_string(nextID_++);
}

std::string FakeBox::contentPath(const std::string& id) const
{
    return storeFolder() + "/items/" + id;
}

std::string FakeBox::sessionPath(const std::string& sessionID) const
{
    return storeFolder() + "/sessions/" + sessionID;
}

// Seeds an item for a test. A content file is written for any type, folders included. Name and
// parent are not validated.
std::string FakeBox::add(const std::string& parent, const std::string& name, const std::string& type,
                         const std::string& content)
{
    std::lock_guard lock(mutex_);
    std::string id = newID();
    items_[id] = {name, type, parent, 1};
    std::ofstream(contentPath(id), std::ios::binary) << content;
    return id;
}

// Reads the content from disk on each call; if the file cannot be read, the content is an empty
// string.
std::optional<FakeBox::Item> FakeBox::item(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    auto content = FileManager::readFile(contentPath(id));
    return Item{id,
                it->second.name,
                it->second.type,
                it->second.parent,
                content.ok() ? content.value() : "",
                it->second.versions};
}

std::vector<FakeBox::Item> FakeBox::children(const std::string& parent) const
{
    // The IDs are gathered in an inner scope so that lock is released before item(), which locks
    // mutex_ itself, is called for each ID.
    std::vector<std::string> ids;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, record] : items_)
            if (record.parent == parent && id != "0") ids.push_back(id);
    }
    std::vector<Item> found;
    for (auto& id : ids)
        if (auto child = item(id)) found.push_back(*child);
    return found;
}

// Unlike clash(), this matches the name with exact case.
std::optional<FakeBox::Item> FakeBox::find(const std::string& parent, const std::string& name) const
{
    for (auto& child : children(parent))
        if (child.name == name) return child;
    return std::nullopt;
}

// Fails only the next request whose method matches and whose path starts with the prefix. A
// non-empty fault body is sent verbatim. Otherwise the status picks an error code from the table,
// and any unlisted status gets "internal_server_error".
void FakeBox::failNext(Fault fault)
{
    static const std::map<int, std::string> codes = {{400, "bad_request"},
                                                     {404, "not_found"},
                                                     {409, "item_name_in_use"},
                                                     {429, "rate_limit_exceeded"},
                                                     {503, "unavailable"}};
    auto code = codes.find(fault.status);
    CloudFault answer = !fault.body.empty()
        ? CloudFault::answer(fault.status, fault.body)
        : error(fault.status, code == codes.end() ? "internal_server_error" : code->second);
    failNextStartingWith(fault.method, fault.pathPrefix, 1, answer);
}

void FakeBox::cutNextDownload(size_t after)
{
    // Cuts off the next download from the second server after the given number of bytes.
    download_.failNextStartingWith("GET", "/content/", 1, CloudFault::cut(after));
}

void FakeBox::duringNextDownload(std::function<void()> happen)
{
    download_.failNextStartingWith("GET", "/content/", 1, CloudFault::whileAnswering(std::move(happen)));
}

void FakeBox::expireAccessTokens()
{
    std::lock_guard lock(mutex_);
    // Only access tokens are dropped; refresh_ stays valid, so a client can recover through the
    // refresh grant.
    validAccess_.clear();
}

void FakeBox::setSpace(int64_t amount, int64_t used)
{
    std::lock_guard lock(mutex_);
    spaceAmount_ = amount;
    spaceUsed_ = used;
    usage_.reset();
}

void FakeBox::setPartSize(uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    partSize_ = bytes;
}

void FakeBox::delayCommits(int count)
{
    std::lock_guard lock(mutex_);
    delayedCommits_ = count;
}

bool FakeBox::sentInvalidName(httplib::Response& response, const std::string& name)
{
    // For example, "a " (trailing space), "x/y" and ".." are rejected. A true return means the 400
    // has already been sent and the caller must stop.
    const bool valid = !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
        name.find_first_of("/\\") == std::string::npos && name.back() != ' ';
    if (!valid) sendError(response, 400, "item_name_invalid");
    return !valid;
}

void FakeBox::setPageSize(size_t size)
{
    std::lock_guard lock(mutex_);
    pageSize_ = size;
}

// Same rotation as a successful token grant: afterwards only the newest access token is accepted
// and only the newest refresh token can be redeemed.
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
    // Returns the newest number's token even after expireAccessTokens, when the server no longer
    // accepts it.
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

// Finds a case-insensitive name match among the parent's children. except lets an item being
// renamed or moved keep its own name, and the root is never a conflict. The caller holds mutex_.
std::optional<std::string> FakeBox::clash(const std::string& parent, const std::string& name,
                                          const std::string& except) const
{
    for (auto& [id, record] : items_)
        if (record.parent == parent && lowered(record.name) == lowered(name) && id != except && id != "0") return id;
    return std::nullopt;
}

bool FakeBox::sentClash(httplib::Response& response, const std::string& parent, const std::string& name,
                        const std::string& except) const
{
    auto taken = clash(parent, name, except);
    if (!taken) return false;
    const Record& record = items_.at(*taken);
    // Starts from the standard error body and adds context_info.conflicts with the one clashing
    // item's type, id and name.
    json body = json::parse(errorBody(409, "item_name_in_use"));
    body["context_info"] = {{"conflicts", {{{"type", record.type}, {"id", *taken}, {"name", record.name}}}}};
    sendJSON(response, 409, body);
    return true;
}

// Walks up the parent chain starting at id itself, so isInside(x, x) is true. The walk ends when a
// parent is missing from items_, which the root's empty parent always is. put() refuses moves that
// would make a cycle, and that keeps the walk finite.
bool FakeBox::isInside(const std::string& id, const std::string& folder) const
{
    for (std::string at = id; !at.empty();) {
        if (at == folder) return true;
        auto it = items_.find(at);
        at = it == items_.end() ? "" : it->second.parent;
    }
    return false;
}

// path_collection lists ancestors with the root first; a file in folder 5 under the root gets
// entries for "0" then "5". Folders, and files whose content file cannot be sized, report size 0.
std::string FakeBox::itemJSON(const std::string& id) const
{
    const Record& record = items_.at(id);
    json path = json::array();
    std::vector<std::string> ancestors;
    for (auto it = items_.find(record.parent); it != items_.end(); it = items_.find(it->second.parent)) {
        ancestors.insert(ancestors.begin(), it->first);
        if (it->first == "0") break;
    }
    for (auto& ancestor : ancestors) path.push_back({{"type", "folder"}, {"id", ancestor}});
    std::error_code error;
    const auto size = record.type == "file" ? fs::file_size(contentPath(id), error) : 0;
    return json{{"type", record.type},
                {"id", id},
                {"name", record.name},
                {"size", error ? 0 : size},
                {"path_collection", {{"total_count", path.size()}, {"entries", path}}}}
        .dump();
}

void FakeBox::sendItem(httplib::Response& response, int status, const std::string& id) const
{
    sendJSON(response, status, json::parse(itemJSON(id)));
}

void FakeBox::sendEntries(httplib::Response& response, const std::string& id) const
{
    // Upload answers wrap the item as the single entry of a collection, with status 201.
    sendJSON(response, 201, {{"total_count", 1}, {"entries", {json::parse(itemJSON(id))}}});
}

// Takes mutex_ itself, so signedIn calls it before taking its own lock. On failure it sends 401
// with a WWW-Authenticate header and no body.
bool FakeBox::authorized(const httplib::Request& request, httplib::Response& response) const
{
    const std::string bearer = request.get_header_value("Authorization");
    std::lock_guard lock(mutex_);
    if (bearer.starts_with("Bearer ") && validAccess_.contains(bearer.substr(7))) return true;
    response.status = 401;
    response.set_header("WWW-Authenticate",
                        "Bearer realm=\"Service\", error=\"invalid_token\", "
                        "error_description=\"The access token provided is invalid.\"");
    return false;
}

const FakeBox::Record* FakeBox::existing(const std::string& id, const std::string& kind,
                                         httplib::Response& response) const
{
    auto it = items_.find(id);
    // kind "folders" accepts only folders and any other kind accepts only non-folders, so a file
    // ID on a folders path answers 404. The returned pointer stays valid only while the lock is
    // held and items_ is unchanged.
    if (it == items_.end() || (it->second.type == "folder") != (kind == "folders")) {
        sendError(response, 404, "not_found");
        return nullptr;
    }
    return &it->second;
}

void FakeBox::addEndpoints()
{
    using Request = CloudRequest;
    using Response = httplib::Response;
    // Reached without a bearer; token() takes the lock itself.
    on("POST", "/oauth2/token", [this](const Request& request, Response& response) { token(request, response); });
    // The user allows access at once: back to the application's loopback with the accepted code.
    on("GET", "/authorize", [](const Request& request, Response& response) {
        const std::string redirect = request.get_param_value("redirect_uri");
        if (request.get_param_value("client_id") != apiKey || request.get_param_value("response_type") != "code" ||
            !isLoopbackRedirect(redirect))
            return sendError(response, 400, "invalid_request");
        redirectWithCode(response, redirect, acceptedCode, request.get_param_value("state"));
    });
    on("GET", "/api/1.0/rest", [this](const Request& request, Response& response) { accountInfo(request, response); });
    // Every other call needs the bearer; `then` runs under the lock.
    auto signedIn = [this](auto then) {
        return [this, then](const Request& request, Response& response) {
            if (!authorized(request, response)) return;
            std::lock_guard lock(mutex_);
            then(request, response);
        };
    };
    // A fixed user, whatever the token.
    on("GET", "/2.0/users/me", signedIn([](const Request&, Response& response) {
           sendJSON(response, 200, {{"type", "user"}, {"id", "42"}, {"login", "me@example.org"}, {"name", "Me"}});
       }));
    on("POST", "/2.0/folders",
       signedIn([this](const Request& request, Response& response) { createFolder(request, response); }));
    on("GET", "/2.0/folders/([^/]+)/items", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[1], "folders", response)) listing(request.matches[1], request, response);
       }));
    on("GET", "/2.0/files/([^/]+)/content", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[1], "files", response))
               response.set_redirect(download_.baseURL() + "/content/" + std::string(request.matches[1]), 302);
       }));
    on("POST", "/2.0/(files|folders)/([^/]+)/copy", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[2], request.matches[1], response)) copy(request.matches[2], request, response);
       }));
    on("GET", "/2.0/(files|folders)/([^/]+)", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[2], request.matches[1], response)) sendItem(response, 200, request.matches[2]);
       }));
    on("PUT", "/2.0/(files|folders)/([^/]+)", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[2], request.matches[1], response)) put(request.matches[2], request, response);
       }));
    on("DELETE", "/2.0/(files|folders)/([^/]+)", signedIn([this](const Request& request, Response& response) {
           if (existing(request.matches[2], request.matches[1], response))
               remove(request.matches[2], request.matches[1] == "folders", request, response);
       }));
    on("POST", "/upload/2.0/files/content",
       signedIn([this](const Request& request, Response& response) { upload(request, response, std::nullopt); }));
    on("POST", "/upload/2.0/files/upload_sessions",
       signedIn([this](const Request& request, Response& response) { openSession(request, response, std::nullopt); }));
    on("POST", "/upload/2.0/files/upload_sessions/([^/]+)/commit",
       signedIn([this](const Request& request, Response& response) { commit(request.matches[1], request, response); }));
    on("POST", "/upload/2.0/files/([^/]+)/content", signedIn([this](const Request& request, Response& response) {
           upload(request, response, std::string(request.matches[1]));
       }));
    on("POST", "/upload/2.0/files/([^/]+)/upload_sessions",
       signedIn([this](const Request& request, Response& response) {
           openSession(request, response, std::string(request.matches[1]));
       }));
    on("PUT", "/upload/2.0/files/upload_sessions/([^/]+)", signedIn([this](const Request& request, Response& response) {
           uploadPart(request.matches[1], request, response);
       }));
}

// A bad client ID or secret answers invalid_client before any grant is checked. A grant is either
// acceptedCode or the current refresh token. Each success rotates both tokens: after the first
// grant the pair is A1/R1, and refreshing with R1 gives A2/R2 and makes A1 and R1 unusable.
void FakeBox::token(const CloudRequest& request, httplib::Response& response)
{
    std::lock_guard lock(mutex_);
    auto form = [&](const char* name) { return request.get_param_value(name); };
    if (form("client_id") != apiKey || form("client_secret") != clientSecret)
        return sendJSON(response, 400,
                        {{"error", "invalid_client"}, {"error_description", "The client credentials are invalid"}});
    const std::string grant = form("grant_type");
    const bool granted = (grant == "authorization_code" && form("code") == acceptedCode) ||
        (grant == "refresh_token" && !refresh_.empty() && form("refresh_token") == refresh_);
    if (!granted)
        return sendJSON(response, 400, {{"error", "invalid_grant"}, {"error_description", "Invalid refresh token"}});
    if (grant == "refresh_token") ++refreshes_;
    ++tokenNumber_;
    validAccess_ = {"A" + std::to_string(tokenNumber_)};
    refresh_ = "R" + std::to_string(tokenNumber_);
    sendJSON(response, 200,
             {{"access_token", "A" + std::to_string(tokenNumber_)},
              {"refresh_token", refresh_},
              {"expires_in", 3600},
              {"token_type", "bearer"}});
}

// Uses the auth_token query parameter instead of the bearer header. A wrong action or token still
// answers 200, with the not_logged_in status in the XML.
void FakeBox::accountInfo(const CloudRequest& request, httplib::Response& response) const
{
    std::lock_guard lock(mutex_);
    const std::string head = "<?xml version='1.0' encoding='UTF-8' ?>\n<response>\n";
    if (request.get_param_value("action") != "get_account_info" ||
        !validAccess_.contains(request.get_param_value("auth_token")))
        return response.set_content(head + "<status>not_logged_in</status>\n</response>\n", "text/xml");
    // One element per line, as the service documents it.
    response.set_content(head +
                             "<status>get_account_info_ok</status>\n<user>\n<login>me@example.org</login>\n"
                             "<space_amount>" +
                             std::to_string(spaceAmount_) + "</space_amount>\n<space_used>" +
                             std::to_string(usage_.used(spaceUsed_)) + "</space_used>\n</user>\n</response>\n",
                         "text/xml");
}

void FakeBox::createFolder(const CloudRequest& request, httplib::Response& response)
{
    json body = json::parse(request.text(), nullptr, false);
    const std::string parent = body.value("/parent/id"_json_pointer, "");
    const std::string name = body.value("name", "");
    // A missing or non-string parent ID reads as "", which is never a key, so it answers 404.
    if (!items_.contains(parent)) return sendError(response, 404, "not_found");
    if (sentInvalidName(response, name) || sentClash(response, parent, name, "")) return;
    const std::string id = newID();
    items_[id] = {name, "folder", parent, 1};
    sendItem(response, 201, id);
}

void FakeBox::listing(const std::string& id, const CloudRequest& request, httplib::Response& response) const
{
    std::vector<std::string> all;
    for (auto& [key, record] : items_)
        if (record.parent == id && key != "0") all.push_back(key);
    // The limit defaults to 100, is capped at 1000, then at pageSize_; with limit=500 and a page
    // size of 2, two entries are sent and "limit" reports 2. A zero or non-numeric limit answers
    // 400.
    size_t limit = 100;
    if (request.has_param("limit")) {
        const std::string text = request.get_param_value("limit");
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
        if (error != std::errc() || end != text.data() + text.size() || limit == 0)
            return sendError(response, 400, "bad_request");
        limit = std::min<size_t>(limit, 1000);
    }
    limit = std::min(limit, pageSize_);
    // Marker paging and offset paging are exclusive: with usemarker=true the offset is ignored,
    // and without it the marker is ignored.
    const bool markers = request.get_param_value("usemarker") == "true";
    size_t start = 0;
    if (markers && request.has_param("marker")) {
        auto index = indexOf(request.get_param_value("marker"));
        if (!index) return sendError(response, 400, "bad_request");
        start = *index;
    } else if (!markers && request.has_param("offset")) {
        // The "0" prefix makes an empty offset parse as 0.
        start = std::stoul("0" + request.get_param_value("offset"));
    }
    // Without `fields` an entry has the standard fields; with it, the ones asked for and "type" and "id".
    std::set<std::string> fields = {"type", "id", "name", "etag", "sequence_id"};
    if (request.has_param("fields")) {
        fields = {"type", "id"};
        std::string text = request.get_param_value("fields");
        // Splits on commas, including a trailing empty piece; "name,size" gives {type, id, name,
        // size}, and "size" adds nothing because entries only carry the five standard keys.
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find(',', at), text.size());
            fields.insert(text.substr(at, end - at));
            at = end + 1;
        }
    }
    json entries = json::array();
    for (size_t i = start; i < all.size() && i < start + limit; ++i) {
        const Record& record = items_.at(all[i]);
        // etag and sequence_id are versions - 1, so a new item reports "0" and each new upload
        // version adds one.
        const json full = {{"type", record.type},
                           {"id", all[i]},
                           {"name", record.name},
                           {"etag", std::to_string(record.versions - 1)},
                           {"sequence_id", std::to_string(record.versions - 1)}};
        json entry = json::object();
        for (auto& [key, value] : full.items())
            if (fields.contains(key)) entry[key] = value;
        entries.push_back(entry);
    }
    json page = {{"entries", entries}, {"limit", limit}};
    if (markers) {
        // next_marker appears only when items remain: five children with limit 2 from start 0 give
        // markerFor(2), "mk17". Marker pages omit total_count and offset.
        if (start + limit < all.size()) page["next_marker"] = markerFor(start + limit);
    } else {
        page["total_count"] = all.size();
        page["offset"] = start;
    }
    sendJSON(response, 200, page);
}

// Applies the name and parent changes to a copy of the record, then validates the result. items_
// is only written when every check passes, so a rejected request leaves the item unchanged.
void FakeBox::put(const std::string& id, const CloudRequest& request, httplib::Response& response)
{
    json body = json::parse(request.text(), nullptr, false);
    Record changed = items_.at(id);
    if (body.contains("name")) changed.name = body["name"].get<std::string>();
    if (body.contains("parent")) changed.parent = body["parent"]["id"].get<std::string>();
    if (!items_.contains(changed.parent)) return sendError(response, 404, "not_found");
    // Blocks moving a folder into itself or a descendant: moving 5 into 7, where 7 is inside 5,
    // walks 7 to 5 and answers 400.
    if (isInside(changed.parent, id)) return sendError(response, 400, "bad_request");
    if (sentInvalidName(response, changed.name) || sentClash(response, changed.parent, changed.name, id)) return;
    items_[id] = changed;
    sendItem(response, 200, id);
}

// Makes one new record with a fresh ID, versions back to 1, and copies the source's content file
// to the new ID. The name defaults to the source's name and goes through the same invalid-name and
// clash checks.
void FakeBox::copy(const std::string& id, const CloudRequest& request, httplib::Response& response)
{
    json body = json::parse(request.text(), nullptr, false);
    const std::string parent = body.value("/parent/id"_json_pointer, "");
    const Record source = items_.at(id);
    const std::string name = body.value("name", source.name);
    if (!items_.contains(parent)) return sendError(response, 404, "not_found");
    // A folder cannot be copied into itself or one of its descendants.
    if (source.type == "folder" && isInside(parent, id)) return sendError(response, 400, "bad_request");
    if (sentInvalidName(response, name) || sentClash(response, parent, name, "")) return;
    const std::string copyID = newID();
    items_[copyID] = {name, source.type, parent, 1};
    fs::copy_file(contentPath(id), contentPath(copyID));
    sendItem(response, 201, copyID);
}

// A folder with children needs the "recursive" parameter, whatever its value. Every item whose
// parent chain reaches id, including id itself, is erased along with its content file, and the
// root is never erased. Success is a 204 with no body.
void FakeBox::remove(const std::string& id, bool folder, const CloudRequest& request, httplib::Response& response)
{
    const bool hasChildren = std::ranges::any_of(items_, [&](auto& entry) { return entry.second.parent == id; });
    if (folder && !request.has_param("recursive") && hasChildren) return sendError(response, 400, "folder_not_empty");
    std::erase_if(items_, [&](auto& entry) {
        if (entry.first == "0" || !isInside(entry.first, id)) return false;
        fs::remove(contentPath(entry.first));
        return true;
    });
    response.status = 204;
}

// Expects multipart parts named "attributes" and "file", each already saved to a file. With
// fileID, it stores a new version of that file and skips the name and parent checks. Without it, a
// new file is created under the attributes' parent and name.
void FakeBox::upload(const CloudRequest& request, httplib::Response& response, const std::optional<std::string>& fileID)
{
    auto part = [&](const std::string& name) {
        auto found = std::ranges::find(request.parts, name, &CloudBodyPart::name);
        return found == request.parts.end() ? nullptr : &*found;
    };
    const CloudBodyPart* attributesPart = part("attributes");
    const CloudBodyPart* filePart = part("file");
    if (!attributesPart || !filePart) return sendError(response, 400, "bad_request");
    auto text = FileManager::readFile(attributesPart->file);
    json attributes = json::parse(text.ok() ? text.value() : "", nullptr, false);
    std::string id;
    if (fileID) {
        if (!items_.contains(*fileID)) return sendError(response, 404, "not_found");
        id = *fileID;
        ++items_[id].versions;
    } else {
        const std::string parent = attributes.value("/parent/id"_json_pointer, "");
        const std::string name = attributes.value("name", "");
        if (!items_.contains(parent)) return sendError(response, 404, "not_found");
        if (sentInvalidName(response, name) || sentClash(response, parent, name, "")) return;
        id = newID();
        items_[id] = {name, "file", parent, 1};
    }
    // The uploaded part's file is moved into the store, replacing any earlier content for the ID.
    fs::rename(filePart->file, contentPath(id));
    sendEntries(response, id);
}

// The part size is fixed when the session opens, so a later setPartSize affects only new sessions.
// total_parts rounds up: 25 bytes with 10-byte parts gives 3. An empty session file is created so
// parts can be written at their offsets.
void FakeBox::openSession(const CloudRequest& request, httplib::Response& response,
                          const std::optional<std::string>& fileID)
{
    json body = json::parse(request.text(), nullptr, false);
    const uint64_t size = body.value("file_size", uint64_t(0));
    // Sizes below minimumChunkedSize are refused before anything else is checked.
    if (size < minimumChunkedSize) return sendError(response, 400, "file_size_too_small");
    Session session{body.value("folder_id", ""), body.value("file_name", ""), fileID.value_or(""), size, partSize_, {}};
    if (fileID && !items_.contains(*fileID)) return sendError(response, 404, "not_found");
    if (!fileID && (sentInvalidName(response, session.name) || sentClash(response, session.parent, session.name, "")))
        return;
    const std::string id = "S" + newID();
    sessions_[id] = session;
    std::ofstream(sessionPath(id), std::ios::binary);
    sendJSON(response, 201,
             {{"id", id}, {"part_size", partSize_}, {"total_parts", (size + partSize_ - 1) / partSize_}});
}

void FakeBox::uploadPart(const std::string& sessionID, const CloudRequest& request, httplib::Response& response)
{
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end()) return sendError(response, 404, "not_found");
    Session& session = it->second;
    uint64_t first = 0, last = 0, total = 0;
    // Each part must start on a part boundary and be exactly one part long, unless it ends the
    // file; the declared total must equal the session size and the body length must match the
    // range. With size 25 and part size 10, "bytes 10-19/25" and "bytes 20-24/25" pass, while
    // "bytes 5-14/25" answers 416.
    if (std::sscanf(request.get_header_value("Content-Range").c_str(), "bytes %lu-%lu/%lu", &first, &last, &total) !=
            3 ||
        total != session.size || last < first || last >= total || first % session.partSize != 0 ||
        (last - first + 1 != session.partSize && last + 1 != total) || request.bodySize != last - first + 1)
        return sendError(response, 416, "range_mismatch");
    // The part's own SHA-1 must match its Digest header, or the answer is 412; nothing is written
    // in that case.
    if (request.get_header_value("Digest") != fileDigest(request.bodyFile))
        return sendError(response, 412, "sha1_mismatch");
    if (!request.writeBodyInto(sessionPath(sessionID), first)) return sendError(response, 500, "internal_server_error");
    // Parts are keyed by offset, so sending the same part again replaces its recorded length
    // instead of adding a new one.
    session.parts[first] = request.bodySize;
    sendJSON(response, 200,
             {{"part", {{"part_id", "P" + std::to_string(first)}, {"offset", first}, {"size", request.bodySize}}}});
}

void FakeBox::commit(const std::string& sessionID, const CloudRequest& request, httplib::Response& response)
{
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end()) return sendError(response, 404, "not_found");
    Session& session = it->second;
    uint64_t whole = 0;
    // session.parts is ordered by offset, so the parts must tile the file from 0 with no gap;
    // {0:10, 10:10, 20:5} sums to 25. A gap answers missing_part.
    for (auto& [offset, length] : session.parts) {
        if (offset != whole) return sendError(response, 400, "missing_part");
        whole += length;
    }
    json body = json::parse(request.text(), nullptr, false);
    // The total must equal the session size, and the commit body must list as many parts as were
    // stored.
    if (whole != session.size || !body.contains("parts") || body["parts"].size() != session.parts.size())
        return sendError(response, 400, "missing_part");
    // The whole assembled file's digest is checked here, and a mismatch answers 422, unlike the
    // 412 for a single part.
    if (request.get_header_value("Digest") != fileDigest(sessionPath(sessionID)))
        return sendError(response, 422, "sha1_mismatch");
    // The 202 is sent before any item or file changes, so the client can retry the same commit;
    // each delayed commit uses up one count.
    if (delayedCommits_ > 0) {
        // The parts are still being put together: ask again later.
        --delayedCommits_;
        response.status = 202;
        response.set_header("Retry-After", "1");
        return;
    }
    // A session opened for an existing file adds a version to it; otherwise a new file record is
    // made with the session's name and parent.
    std::string id = session.fileID;
    if (id.empty()) {
        id = newID();
        items_[id] = {session.name, "file", session.parent, 1};
    } else {
        ++items_[id].versions;
    }
    // The session file becomes the item's content and the session is removed, so committing it
    // again answers 404.
    fs::rename(sessionPath(sessionID), contentPath(id));
    sessions_.erase(it);
    sendEntries(response, id);
}

} // namespace morvelt::testing
