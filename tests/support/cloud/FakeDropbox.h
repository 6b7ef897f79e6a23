#pragma once

#include "tests/support/cloud/FakeCloudServer.h"

#include <cstdint>
#include <map>
#include <string>

namespace morvelt::testing {

// The parts of the Dropbox API v2 the client uses, over the files of the store folder: the PKCE
// sign-in (authorize answers 302 with code and state; token takes code + verifier or a refresh
// token, else 400 invalid_grant), space usage, paged listings, download, upload (add with
// autorename, overwrite, upload sessions), delete, create folder, copy and move, with the service's
// errors (401 expired_access_token, 409 path/not_found, to/conflict, incorrect_offset; 400 for "/"
// as the root and for raw non-ASCII in Dropbox-API-Arg). As on the service, paths compare without
// regard to case (ASCII letters here) and items keep the case they were made with.
class FakeDropbox : public FakeCloudServer {
public:
    explicit FakeDropbox(std::string appKey = "testkey");

    // Points the DROPBOX_* settings of this process at the server (environment settings).
    void installSettings() const;

    // Settable state (thread-safe).
    void setPageSize(size_t entries);
    void setSpace(uint64_t allocated, uint64_t used);
    // Expires the access token in use: the next call with it gets 401 expired_access_token.
    void expireAccessToken();
    // Refuses every refresh token from now on.
    void revokeRefreshTokens();
    std::string accessToken() const;
    int tokensIssued() const;

    // Store helpers: a file's bytes at a Dropbox path, and whether something is there.
    void putFile(const std::string& path, const std::string& bytes) const;
    void makeFolder(const std::string& path) const;
    std::string fileAt(const std::string& path) const;
    bool exists(const std::string& path) const;
    // `path` in the case the store keeps: each component naming an existing item takes its name.
    std::string storedPath(const std::string& path) const;
    std::string localPath(const std::string& path) const;

    // The error body the service sends ({"error_summary": summary, "error": {".tag": ...}}).
    static std::string errorBody(const std::string& summary);

private:
    void addEndpoints();
    bool authorized(const CloudRequest& request, httplib::Response& response);

    std::string appKey_;
    mutable std::mutex stateMutex_;
    size_t pageSize_ = 100;
    uint64_t allocated_ = 2147483648ull;
    uint64_t used_ = 0;
    std::string accessToken_;
    std::map<std::string, std::string> refreshTokens_; // token -> account
    std::map<std::string, std::string> codes_; // code -> challenge
    std::map<std::string, std::pair<std::string, uint64_t>> sessions_; // id -> (file, offset)
    std::map<std::string, std::vector<std::string>> cursors_; // cursor -> remaining paths
    int issued_ = 0;
    bool refreshRevoked_ = false;
};

} // namespace morvelt::testing
