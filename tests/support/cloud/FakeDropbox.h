#pragma once

#include "tests/support/cloud/FakeCloudServer.h"
#include "tests/support/cloud/FakeSettings.h"
#include "tests/support/cloud/StoreUsage.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace morvelt::testing {

// The parts of the Dropbox API v2 the client uses, over the files of the store folder: the PKCE
// sign-in (authorize answers 302 to the app's redirect URI with code and state; token takes the
// code with the app key, the same redirect URI and the verifier of the challenge, or a refresh token
// with the app key, else 400 invalid_grant), space usage, paged listings, download, upload (add with
// autorename, overwrite, upload sessions), delete, create folder, copy and move, with the service's
// errors: 401 expired_access_token, 409 with the nested tags of the error union ({"error_summary":
// "path/not_found/..", "error": {".tag": "path", "path": {".tag": "not_found"}}}), 409
// payload_too_large past 150 MiB in one call, 400 for "/" as the root, for raw non-ASCII in
// Dropbox-API-Arg and for a Content-Type the endpoint's kind does not take (RPC: JSON; content
// upload: octet-stream; content download: none, and no body). As on the service, paths compare
// without regard to case (ASCII letters here) and items keep the case they were made with. Codes
// come from a generator seeded at construction, so a run is repeatable.
class FakeDropbox : public FakeCloudServer {
public:
    explicit FakeDropbox(std::string appKey = "testkey", uint32_t seed = 1);
    // Stops the server before the state its handlers read goes.
    ~FakeDropbox() override;

    // Points the DROPBOX_* settings of this process at the server (environment settings).
    void installSettings() const;
    // The settings that point the application at this server (its hosts, sign-in pages and app key).
    FakeSettings settings() const;

    // Settable state (thread-safe).
    void setPageSize(size_t entries);
    void setSpace(uint64_t allocated, uint64_t used);
    // The most bytes one upload call (files/upload, or one call of an upload session) may carry.
    static constexpr uint64_t uploadCallLimit = uint64_t(150) << 20;
    void setUploadCallLimit(uint64_t bytes);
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

    // The error body the service sends for `summary` ("to/conflict/file"): {"error_summary":
    // "to/conflict/file/..", "error": {".tag": "to", "to": {".tag": "conflict", "conflict": {".tag":
    // "file"}}}}.
    static std::string errorBody(const std::string& summary);

    // The kinds of endpoint, each taking its own Content-Type.
    enum class Kind { RPC, Upload, Download, Token };

private:
    void addEndpoints();
    // Adds a POST endpoint of `kind` that refuses a Content-Type (or a body) the kind does not take.
    void endpoint(Kind kind, const std::string& path, Handler handler);
    bool authorized(const CloudRequest& request, httplib::Response& response);
    // Answers 409 payload_too_large to an upload call past the limit.
    bool tooLarge(const CloudRequest& request, httplib::Response& response);

    std::string appKey_;
    mutable std::mutex stateMutex_;
    size_t pageSize_ = 100;
    uint64_t allocated_ = 2147483648ull;
    uint64_t used_ = 0;
    StoreUsage usage_{storeFolder()};
    std::string accessToken_;
    std::map<std::string, std::string> refreshTokens_; // token -> account
    struct Grant {
        std::string challenge, redirectURI;
    };
    std::map<std::string, Grant> codes_;
    std::mt19937 random_;
    uint64_t uploadCallLimit_ = uploadCallLimit;
    std::map<std::string, std::pair<std::string, uint64_t>> sessions_; // id -> (file, offset)
    std::map<std::string, std::vector<std::string>> cursors_; // cursor -> remaining paths
    int issued_ = 0;
    bool refreshRevoked_ = false;
};

} // namespace morvelt::testing
