/*
 * A fake Dropbox service on top of FakeCloudServer: it runs the PKCE sign-in (authorize, then
 * token grants), checks each call's Content-Type by the kind of endpoint, and serves a file store
 * kept under storeFolder(). Paths are matched to stored items without regard to ASCII case, as
 * storedPath resolves them, while listings and metadata report each item in its stored case.
 * Tokens, sign-in codes, list cursors, upload sessions and limits are shared by the server's
 * threads under stateMutex_. The constructor adds every endpoint before start(), and the test
 * setters change the state that later calls see.
 */
#include "tests/support/cloud/FakeDropbox.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace morvelt::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Packs each byte into a bit buffer and emits six bits at a time, without '=' padding; one byte
// 0xFF gives index 63 ('_'), then the 2 leftover bits shifted up give index 48 ('w'), so "_w".
std::string base64url(const unsigned char* bytes, size_t length)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < length; ++i) {
        buffer = buffer << 8 | bytes[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 63];
        }
    }
    // Leftover bits are padded with zeros on the right to fill one last character.
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
    return out;
}

// The S256 transform of a PKCE verifier: its SHA-256 digest in unpadded base64url, compared by the
// token endpoint with the challenge stored at authorize.
std::string s256(const std::string& verifier)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return base64url(digest, length);
}

void sendJSON(httplib::Response& response, const json& body, int status = 200)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// The body follows the service's nested error form built by errorBody from a slash-separated
// summary.
void sendError(httplib::Response& response, int status, const std::string& summary)
{
    response.status = status;
    response.set_content(FakeDropbox::errorBody(summary), "application/json");
}

// Lowers ASCII letters only; other bytes stay as they are, so all case matching in this store is
// ASCII-only.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The entry of the item at `path`, as the store keeps it (its display case).
json metadata(const std::string& path, const fs::path& local)
{
    // The id derives from the lowered path, so one item has the same id whatever case it is asked
    // in, and a moved item gets a new one. Only files get a size.
    const bool folder = fs::is_directory(local);
    json entry = {{".tag", folder ? "folder" : "file"},
                  {"name", fs::path(path).filename().string()},
                  {"path_display", path},
                  {"path_lower", lowered(path)},
                  {"id", "id:" + lowered(path)}};
    if (!folder) entry["size"] = fs::file_size(local);
    return entry;
}

// The argument of a content call; none (with 400 sent) when it is missing or has raw non-ASCII.
std::optional<json> argument(const CloudRequest& request, httplib::Response& response)
{
    const std::string header = request.get_header_value("Dropbox-API-Arg");
    if (std::any_of(header.begin(), header.end(), [](char c) { return (unsigned char)c >= 0x7F; })) {
        response.status = 400;
        response.set_content("Error in call: Dropbox-API-Arg must be header-safe JSON", "text/plain");
        return std::nullopt;
    }
    // With exceptions off, unparsable text yields a discarded value, which is not an object, so a
    // JSON array or string is refused the same way.
    auto parsed = json::parse(header, nullptr, false);
    if (!parsed.is_object()) {
        response.status = 400;
        response.set_content("Error in call: Dropbox-API-Arg is not JSON", "text/plain");
        return std::nullopt;
    }
    return parsed;
}

std::optional<json> body(const CloudRequest& request, httplib::Response& response)
{
    // RPC arguments come from the whole body, read from its file by text().
    auto parsed = json::parse(request.text(), nullptr, false);
    if (!parsed.is_object()) {
        response.status = 400;
        response.set_content("Error in call: the body is not JSON", "text/plain");
        return std::nullopt;
    }
    return parsed;
}

// A new name for `path` when it is taken: "a (1).txt", "a (2).txt"...
std::string autorenamed(const FakeDropbox& store, const std::string& path)
{
    // Tries " (1)", " (2)"... before the extension until no item answers, with exists matching in
    // any case; "/a/b.txt" becomes "/a/b (1).txt", and "/a/b" becomes "/a/b (1)".
    const fs::path p(path);
    for (int n = 1;; ++n) {
        const std::string candidate =
            (p.parent_path() / (p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string())).string();
        if (!store.exists(candidate)) return candidate;
    }
}

// True for the same path or a descendant, in any case; "/a" holds "/a" and "/A/b" but not "/ab",
// since the next character must be '/'.
bool holds(std::string ancestor, std::string path)
{
    ancestor = lowered(std::move(ancestor));
    path = lowered(std::move(path));
    return path == ancestor ||
        (path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
         path[ancestor.size()] == '/');
}

} // namespace

// Endpoints can only be added before start(), so they are all registered first; the fixed seed
// makes the sign-in codes repeat from run to run.
FakeDropbox::FakeDropbox(std::string appKey, uint32_t seed) : appKey_(std::move(appKey)), random_(seed)
{
    addEndpoints();
    start();
}

FakeDropbox::~FakeDropbox()
{
    // Stopping here, before this class's members are destroyed, keeps endpoints that use them from
    // running against destroyed state.
    stop();
}

// Turns "path/not_found" into
// {"error_summary":"path/not_found/..","error":{".tag":"path","path":{".tag":"not_found"}}}.
std::string FakeDropbox::errorBody(const std::string& summary)
{
    std::vector<std::string> tags;
    // The bound is inclusive and npos is capped at the size, so the last segment is taken; empty
    // segments, as in "a//b", are skipped.
    for (size_t at = 0; at <= summary.size();) {
        const size_t end = std::min(summary.find('/', at), summary.size());
        if (end > at) tags.push_back(summary.substr(at, end - at));
        at = end + 1;
    }
    // Each union names its tag and holds the next one under the tag's name.
    json error = json::object();
    // Built from the innermost tag outward; the innermost union holds only its tag.
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
        json outer = {{".tag", *tag}};
        if (!error.empty()) outer[*tag] = std::move(error);
        error = std::move(outer);
    }
    return json{{"error_summary", summary + "/.."}, {"error", error}}.dump();
}

// tooLarge refuses any upload call whose body is larger than this; a body of exactly this size
// passes.
void FakeDropbox::setUploadCallLimit(uint64_t bytes)
{
    std::lock_guard lock(stateMutex_);
    uploadCallLimit_ = bytes;
}

void FakeDropbox::endpoint(Kind kind, const std::string& path, Handler handler)
{
    // Every Dropbox endpoint is a POST, checked here before its handler runs: the Content-Type,
    // lowered, must equal one of the kind's accepted values exactly, so
    // "application/x-www-form-urlencoded; charset=utf-8" fails for a token call.
    on("POST", path, [kind, path, handler](const CloudRequest& request, httplib::Response& response) {
        const bool sent = request.has_header("Content-Type");
        std::string type = request.get_header_value("Content-Type");
        for (char& c : type)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        const std::string cors = "text/plain; charset=dropbox-cors-hack";
        std::vector<std::string> taken;
        switch (kind) {
        case Kind::RPC: taken = {"application/json", "application/json; charset=utf-8", cors}; break;
        case Kind::Upload: taken = {"application/octet-stream", cors}; break;
        case Kind::Download: taken = {"", "text/plain", "text/plain; charset=utf-8", "application/octet-stream"}; break;
        case Kind::Token: taken = {"application/x-www-form-urlencoded"}; break;
        }
        // The name in error texts: "/2/files/upload" gives "files/upload" and "/oauth2/token"
        // gives "oauth2/token".
        const std::string function = path.substr(path.starts_with("/2/") ? 3 : 1);
        // Only a download may omit the header; if it sends one, even an empty one, the value must
        // still be in the list.
        if ((sent || kind != Kind::Download) && std::ranges::find(taken, type) == taken.end()) {
            response.status = 400;
            std::string expected;
            // Lists the accepted values as "\"a\", \"b\"" in the message.
            for (const auto& one : taken) expected += (expected.empty() ? "\"" : ", \"") + one + "\"";
            return response.set_content(
                "Error in call to API function \"" + function + "\": Bad HTTP \"Content-Type\" header: \"" +
                    request.get_header_value("Content-Type") + "\".  Expecting one of " + expected + ".",
                "text/plain; charset=utf-8");
        }
        // A download takes its argument from Dropbox-API-Arg, so any body is refused.
        if (kind == Kind::Download && request.bodySize > 0) {
            response.status = 400;
            return response.set_content("Error in call to API function \"" + function +
                                            "\": This function requires its argument in the HTTP header "
                                            "\"Dropbox-API-Arg\", and the body must be empty.",
                                        "text/plain; charset=utf-8");
        }
        handler(request, response);
    });
}

void FakeDropbox::installSettings() const
{
    // setenv overwrites what is there, for the whole process, so code that reads the settings
    // afterwards sees this server.
    for (const auto& [name, value] : settings()) ::setenv(("MORVELT_SETTING_" + name).c_str(), value.c_str(), 1);
}

FakeSettings FakeDropbox::settings() const
{
    // The API and content hosts both point at this one server.
    return {{"DROPBOX_APP_KEY", appKey_},
            {"DROPBOX_AUTHORIZE_ENDPOINT", baseURL() + "/oauth2/authorize"},
            {"DROPBOX_TOKEN_ENDPOINT", baseURL() + "/oauth2/token"},
            {"DROPBOX_API_HOST", baseURL()},
            {"DROPBOX_CONTENT_HOST", baseURL()}};
}

void FakeDropbox::setPageSize(size_t entries)
{
    std::lock_guard lock(stateMutex_);
    // At least one entry per page: with zero, list pages would move nothing and report has_more
    // forever.
    pageSize_ = std::max<size_t>(1, entries);
}

void FakeDropbox::setSpace(uint64_t allocated, uint64_t used)
{
    std::lock_guard lock(stateMutex_);
    allocated_ = allocated;
    used_ = used;
    // usage_ is reset along with the figures.
    usage_.reset();
}

void FakeDropbox::expireAccessToken()
{
    std::lock_guard lock(stateMutex_);
    // authorized refuses every call while the token is empty, so each call answers 401
    // expired_access_token until a token grant issues a new one.
    accessToken_.clear();
}

void FakeDropbox::revokeRefreshTokens()
{
    std::lock_guard lock(stateMutex_);
    // Only refresh grants check this flag, and it applies to refresh tokens issued afterwards as
    // well; authorization-code grants still succeed.
    refreshRevoked_ = true;
}

std::string FakeDropbox::accessToken() const
{
    std::lock_guard lock(stateMutex_);
    return accessToken_;
}

int FakeDropbox::tokensIssued() const
{
    std::lock_guard lock(stateMutex_);
    // Counts both code grants and refresh grants.
    return issued_;
}

// Builds the path in the store's case, component by component: an exact name is used when it
// exists, otherwise the folder is scanned for a name equal in any case. Once a component matches
// nothing, the rest keep their given case; with "/Docs/Report.txt" stored, "/docs/report.TXT"
// gives "/Docs/Report.txt" and "/docs/new/x" gives "/Docs/new/x".
std::string FakeDropbox::storedPath(const std::string& path) const
{
    std::string stored;
    bool found = true; // every component so far names an existing item
    for (const auto& part : fs::path(path)) {
        const std::string name = part.string();
        // The root component and the empty one left by a trailing slash add nothing, so "/" and ""
        // resolve to "", the store folder itself.
        if (name == "/" || name.empty()) continue;
        std::string match = name;
        if (found && !fs::exists(storeFolder() + stored + "/" + name)) {
            found = false;
            std::error_code error;
            // The error code makes a missing or non-folder parent yield no items instead of
            // throwing.
            for (const auto& item : fs::directory_iterator(storeFolder() + stored, error)) {
                const std::string candidate = item.path().filename().string();
                if (lowered(candidate) == lowered(name)) {
                    match = candidate;
                    found = true;
                    break;
                }
            }
        }
        stored += "/" + match;
    }
    return stored;
}

std::string FakeDropbox::localPath(const std::string& path) const
{
    return storeFolder() + storedPath(path);
}

void FakeDropbox::putFile(const std::string& path, const std::string& bytes) const
{
    // Missing parent folders are made first, so a test can place a file at any depth.
    fs::create_directories(fs::path(localPath(path)).parent_path());
    std::ofstream(localPath(path), std::ios::binary) << bytes;
}

void FakeDropbox::makeFolder(const std::string& path) const
{
    fs::create_directories(localPath(path));
}

std::string FakeDropbox::fileAt(const std::string& path) const
{
    std::ifstream in(localPath(path), std::ios::binary);
    // A missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FakeDropbox::exists(const std::string& path) const
{
    std::error_code error;
    // Matches in any case, through localPath.
    return fs::exists(localPath(path), error);
}

bool FakeDropbox::tooLarge(const CloudRequest& request, httplib::Response& response)
{
    std::lock_guard lock(stateMutex_);
    if (request.bodySize <= uploadCallLimit_) return false;
    sendError(response, 409, "payload_too_large");
    return true;
}

bool FakeDropbox::authorized(const CloudRequest& request, httplib::Response& response)
{
    const std::string header = request.get_header_value("Authorization");
    std::lock_guard lock(stateMutex_);
    // Only the exact "Bearer " form of the one current token passes.
    if (accessToken_.empty() || header != "Bearer " + accessToken_) {
        sendError(response, 401, "expired_access_token");
        return false;
    }
    return true;
}

void FakeDropbox::addEndpoints()
{
    on("GET", "/oauth2/authorize", [this](const CloudRequest& request, httplib::Response& response) {
        const std::string redirect = request.get_param_value("redirect_uri");
        // Only this app key, the fixed "db-<appKey>://2/token" redirect, the S256 method and the
        // code response type are accepted; anything else gets a bare 400.
        if (request.get_param_value("client_id") != appKey_ || redirect != "db-" + appKey_ + "://2/token" ||
            request.get_param_value("code_challenge_method") != "S256" ||
            request.get_param_value("response_type") != "code") {
            response.status = 400;
            return;
        }
        std::string code;
        {
            std::lock_guard lock(stateMutex_);
            code = "code" + std::to_string(random_());
            // The code remembers its challenge and redirect so the token grant can check both.
            codes_[code] = {request.get_param_value("code_challenge"), redirect};
        }
        response.status = 302;
        // The code and state are appended to the redirect as a query.
        response.set_header("Location", redirect + "?code=" + code + "&state=" + request.get_param_value("state"));
    });
    endpoint(Kind::Token, "/oauth2/token", [this](const CloudRequest& request, httplib::Response& response) {
        // Held for the whole grant, so codes, tokens and the issue count change together.
        std::lock_guard lock(stateMutex_);
        const std::string grant = request.get_param_value("grant_type");
        if (request.get_param_value("client_id") != appKey_)
            return sendJSON(response, {{"error", "invalid_client"}, {"error_description", "Invalid client_id"}}, 400);
        std::string refresh;
        if (grant == "authorization_code") {
            // The code is good once, with the verifier of its challenge and the redirect URI it went to.
            auto it = codes_.find(request.get_param_value("code"));
            if (it == codes_.end() || s256(request.get_param_value("code_verifier")) != it->second.challenge ||
                request.get_param_value("redirect_uri") != it->second.redirectURI || request.has_param("client_secret"))
                return sendJSON(response, {{"error", "invalid_grant"}}, 400);
            codes_.erase(it);
            // The refresh token's number is the issue count after this grant: the first code grant
            // gives "refresh1".
            refresh = "refresh" + std::to_string(++issued_);
            refreshTokens_[refresh] = "dbid:account";
        } else if (grant == "refresh_token") {
            // A refresh grant keeps the refresh token it was given and issues only a new access
            // token.
            refresh = request.get_param_value("refresh_token");
            if (refreshRevoked_ || !refreshTokens_.count(refresh))
                return sendJSON(response, {{"error", "invalid_grant"}}, 400);
            ++issued_;
        } else {
            return sendJSON(response, {{"error", "unsupported_grant_type"}}, 400);
        }
        // There is one valid access token at a time: after a code grant ("access1") and a refresh
        // ("access2"), "access1" is refused.
        accessToken_ = "access" + std::to_string(issued_);
        json answer = {{"access_token", accessToken_}, {"token_type", "bearer"}, {"expires_in", 14400}};
        // Only code grants answer a refresh token and the account id.
        if (grant == "authorization_code") {
            answer["refresh_token"] = refresh;
            answer["account_id"] = "dbid:account";
        }
        sendJSON(response, answer);
    });
    endpoint(Kind::RPC, "/2/users/get_space_usage", [this](const CloudRequest& request, httplib::Response& response) {
        if (!authorized(request, response)) return;
        std::lock_guard lock(stateMutex_);
        // A stored figure above INT64_MAX is capped before it reaches usage_, and a negative
        // result is answered as 0.
        const int64_t used = usage_.used(used_ > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(used_));
        sendJSON(response,
                 {{"used", uint64_t(std::max<int64_t>(0, used))},
                  {"allocation", {{".tag", "individual"}, {"allocated", allocated_}}}});
    });
    endpoint(Kind::RPC, "/2/files/list_folder", [this](const CloudRequest& request, httplib::Response& response) {
        if (!authorized(request, response)) return;
        auto arguments = body(request, response);
        if (!arguments) return;
        // A missing path defaults to "-", which fails the leading-slash check; the root is asked
        // for as "" and "/" is refused as malformed.
        const std::string path = arguments->value("path", "-");
        if (path == "/" || (!path.empty() && path.front() != '/'))
            return sendJSON(response, {{"error_summary", "path/malformed_path/"}}, 400);
        if (!fs::is_directory(localPath(path))) return sendError(response, 409, "path/not_found");
        std::vector<std::string> paths;
        // The listing is taken once, in stored case and sorted byte-wise (uppercase names before
        // lowercase); later pages come from this list, so items added afterwards are not seen by
        // this cursor.
        const std::string folder = storedPath(path);
        for (const auto& item : fs::directory_iterator(localPath(path)))
            paths.push_back(folder + "/" + item.path().filename().string());
        std::sort(paths.begin(), paths.end());
        std::lock_guard lock(stateMutex_);
        // Cursors are never removed, so numbering by the map's size gives each one a new name.
        const std::string cursor = "cursor" + std::to_string(cursors_.size());
        cursors_[cursor] = paths;
        response.status = 200;
        json page = {{"entries", json::array()}};
        auto& remaining = cursors_[cursor];
        // With five entries and a page size of 2, pages hold 2, 2 and 1, and has_more is false
        // only on the last; an exhausted cursor keeps answering empty pages.
        const size_t count = std::min(pageSize_, remaining.size());
        for (size_t i = 0; i < count; ++i) page["entries"].push_back(metadata(remaining[i], localPath(remaining[i])));
        remaining.erase(remaining.begin(), remaining.begin() + long(count));
        page["cursor"] = cursor;
        page["has_more"] = !remaining.empty();
        sendJSON(response, page);
    });
    endpoint(Kind::RPC, "/2/files/list_folder/continue",
             [this](const CloudRequest& request, httplib::Response& response) {
                 if (!authorized(request, response)) return;
                 auto arguments = body(request, response);
                 if (!arguments) return;
                 std::lock_guard lock(stateMutex_);
                 auto it = cursors_.find(arguments->value("cursor", ""));
                 // An unknown cursor gets the "reset" error.
                 if (it == cursors_.end()) return sendError(response, 409, "reset");
                 json page = {{"entries", json::array()}};
                 const size_t count = std::min(pageSize_, it->second.size());
                 for (size_t i = 0; i < count; ++i)
                     page["entries"].push_back(metadata(it->second[i], localPath(it->second[i])));
                 it->second.erase(it->second.begin(), it->second.begin() + long(count));
                 page["cursor"] = it->first;
                 page["has_more"] = !it->second.empty();
                 sendJSON(response, page);
             });
    endpoint(Kind::Download, "/2/files/download", [this](const CloudRequest& request, httplib::Response& response) {
        if (!authorized(request, response)) return;
        auto arguments = argument(request, response);
        if (!arguments) return;
        const std::string path = arguments->value("path", "");
        // A folder, a missing item and a file that cannot be opened all answer path/not_found;
        // otherwise sendFile streams the file.
        if (!fs::is_regular_file(localPath(path)) || !sendFile(response, localPath(path)))
            return sendError(response, 409, "path/not_found");
    });
    // Commits the staged file `staged` at `path` as the mode says; answers the metadata or the error.
    auto commit = [this](const std::string& staged, const json& info, httplib::Response& response) {
        std::string path = info.value("path", "");
        const std::string mode =
            info.contains("mode") && info["mode"].is_string() ? info["mode"].get<std::string>() : "add";
        if (path.empty() || path.front() != '/') {
            fs::remove(staged);
            return sendError(response, 409, "path/malformed_path");
        }
        // An existing item in any case is a conflict unless the mode is "overwrite"; with
        // autorename, "/a.txt" lands as "/a (1).txt".
        if (exists(path) && mode != "overwrite") {
            if (!info.value("autorename", false)) {
                fs::remove(staged);
                return sendError(response, 409, "path/conflict/file");
            }
            path = autorenamed(*this, path);
        }
        fs::create_directories(fs::path(localPath(path)).parent_path());
        fs::rename(staged, localPath(path));
        // The answer reports the path in the case the store keeps.
        sendJSON(response, metadata(storedPath(path), localPath(path)));
    };
    endpoint(Kind::Upload, "/2/files/upload", [this, commit](const CloudRequest& request, httplib::Response& response) {
        // The token is checked before the size, so an oversized call without a valid token answers
        // 401.
        if (!authorized(request, response) || tooLarge(request, response)) return;
        auto arguments = argument(request, response);
        if (!arguments) return;
        // The arriving body file is committed as it stands.
        commit(request.bodyFile, *arguments, response);
    });
    endpoint(Kind::Upload, "/2/files/upload_session/start",
             [this](const CloudRequest& request, httplib::Response& response) {
                 if (!authorized(request, response) || tooLarge(request, response)) return;
                 // The first chunk's file is moved to a scratch file that holds the whole session;
                 // its offset starts at the chunk's size.
                 const std::string file = newScratchFile();
                 if (!request.takeBody(file)) return sendError(response, 500, "internal");
                 std::lock_guard lock(stateMutex_);
                 const std::string id = "session" + std::to_string(sessions_.size());
                 sessions_[id] = {file, request.bodySize};
                 sendJSON(response, {{"session_id", id}});
             });
    // Appends the body to its session when the offset matches; the arguments, or none with the error sent.
    auto append = [this](const CloudRequest& request, httplib::Response& response) -> std::optional<json> {
        if (!authorized(request, response) || tooLarge(request, response)) return std::nullopt;
        auto arguments = argument(request, response);
        if (!arguments) return std::nullopt;
        const json cursor = arguments->value("cursor", json::object());
        std::lock_guard lock(stateMutex_);
        auto it = sessions_.find(cursor.value("session_id", ""));
        // The comma sends the error and still returns no arguments.
        if (it == sessions_.end()) return sendError(response, 409, "lookup_failed/not_found"), std::nullopt;
        if (cursor.value("offset", uint64_t(0)) != it->second.second) {
            sendJSON(response,
                     {{"error_summary", "incorrect_offset/.."},
                      {"error", {{".tag", "incorrect_offset"}, {"correct_offset", it->second.second}}}},
                     409);
            return std::nullopt;
        }
        // An empty body appends nothing and only the offset check applies.
        if (request.bodySize > 0)
            std::ofstream(it->second.first, std::ios::binary | std::ios::app)
                << std::ifstream(request.bodyFile, std::ios::binary).rdbuf();
        // The arguments are returned so finish can read its commit info after the bytes are in.
        it->second.second += request.bodySize;
        return arguments;
    };
    endpoint(Kind::Upload, "/2/files/upload_session/append_v2",
             [append](const CloudRequest& request, httplib::Response& response) {
                 // A successful append answers the JSON null.
                 if (append(request, response)) sendJSON(response, nullptr);
             });
    endpoint(Kind::Upload, "/2/files/upload_session/finish",
             [this, append, commit](const CloudRequest& request, httplib::Response& response) {
                 auto arguments = append(request, response);
                 if (!arguments) return;
                 std::string staged;
                 {
                     std::lock_guard lock(stateMutex_);
                     // The session was found by append just before; it ends here and its file
                     // becomes the staged file, committed after the lock is released.
                     auto it = sessions_.find((*arguments)["cursor"].value("session_id", ""));
                     staged = it->second.first;
                     sessions_.erase(it);
                 }
                 commit(staged, arguments->value("commit", json::object()), response);
             });
    endpoint(Kind::RPC, "/2/files/delete_v2", [this](const CloudRequest& request, httplib::Response& response) {
        if (!authorized(request, response)) return;
        auto arguments = body(request, response);
        if (!arguments) return;
        const std::string path = arguments->value("path", "");
        // An empty path is refused, which keeps the store root from being deleted.
        if (path.empty() || !exists(path)) return sendError(response, 409, "path_lookup/not_found");
        // The metadata is read before the item is removed, since it comes from the file on disk.
        json answer = {{"metadata", metadata(storedPath(path), localPath(path))}};
        // Removes folders with everything in them.
        fs::remove_all(localPath(path));
        sendJSON(response, answer);
    });
    endpoint(Kind::RPC, "/2/files/create_folder_v2", [this](const CloudRequest& request, httplib::Response& response) {
        if (!authorized(request, response)) return;
        auto arguments = body(request, response);
        if (!arguments) return;
        const std::string path = arguments->value("path", "");
        if (path.empty() || path.front() != '/') return sendError(response, 409, "path/malformed_path");
        // An item of any kind, matched in any case, is a conflict.
        if (exists(path)) return sendError(response, 409, "path/conflict/folder");
        fs::create_directories(localPath(path));
        sendJSON(response, {{"metadata", metadata(storedPath(path), localPath(path))}});
    });
    // One handler serves both calls, registered once for each.
    for (const bool move : {false, true}) {
        endpoint(Kind::RPC, move ? "/2/files/move_v2" : "/2/files/copy_v2",
                 [this, move](const CloudRequest& request, httplib::Response& response) {
                     if (!authorized(request, response)) return;
                     auto arguments = body(request, response);
                     if (!arguments) return;
                     const std::string from = arguments->value("from_path", "");
                     const std::string to = arguments->value("to_path", "");
                     if (from.empty() || !exists(from)) return sendError(response, 409, "from_lookup/not_found");
                     // A move onto its own path in another case renames the item in place.
                     const bool recase = move && lowered(from) == lowered(to) && storedPath(from) != to;
                     // An item cannot be moved or copied into itself or a descendant.
                     if (to.empty() || to.front() != '/' || (holds(from, to) && !recase))
                         return sendError(response, 409, "to/malformed_path");
                     if (exists(to) && !recase) return sendError(response, 409, "to/conflict/file");
                     // The parent is resolved to the store's case while the last name keeps the
                     // case asked for, which is how a recase takes its new case.
                     const std::string target = storeFolder() + storedPath(fs::path(to).parent_path().string()) + "/" +
                         fs::path(to).filename().string();
                     fs::create_directories(fs::path(target).parent_path());
                     if (move) fs::rename(localPath(from), target);
                     else fs::copy(localPath(from), target, fs::copy_options::recursive);
                     sendJSON(response, {{"metadata", metadata(storedPath(to), target)}});
                 });
    }
}

} // namespace morvelt::testing
