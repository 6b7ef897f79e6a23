#pragma once

#include "cloud/box/BoxRequests.h"
#include "tests/support/cloud/FakeCloudServer.h"
#include "tests/support/cloud/FakeSettings.h"
#include "tests/support/cloud/StoreUsage.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvelt::testing {

// A Box service for tests on FakeCloudServer: the API host (2.0 calls, uploads, the token endpoint, the
// 1.0 account information) and a second host the content redirects to, which logs the headers it was
// sent. Items are kept under identifiers, their content in files of the store folder; "0" is the root.
// Errors come with the service's bodies ({"type":"error","status":...,"code":...}); a call with an
// unknown bearer gets 401 with an empty body and "WWW-Authenticate", as the service answers.
//
// As on the service: names are checked (400 `item_name_invalid` for "/" or "\\", "." or "..", trailing
// spaces, more than 255 bytes) and compared without regard to case; a listing honours `limit` (at most
// 1000), `fields`, and marker paging (`usemarker`, an opaque `marker`) or else offset paging; upload
// sessions name their part size and refuse parts of another; a commit may answer 202 with
// "Retry-After" while the parts are being put together.
//
// Sign-in: the authorize page answers 302 to the loopback `redirect_uri` with `acceptedCode` and the
// state (a person's browser follows it to the application). Tokens: the sign-in code `acceptedCode` gets
// the pair "A1"/"R1"; each refresh rotates the pair and refuses the old refresh token with
// `invalid_grant`. Thread-safe.
class FakeBox : public FakeCloudServer {
public:
    struct Item {
        std::string id, name, type, parent;
        std::string content; // read from the store when the item is asked for
        int versions = 1;
    };
    // The next request of `method` whose path starts with `pathPrefix` gets `status` with `body`, or,
    // with an empty body, the service's own error body for that status.
    struct Fault {
        std::string method, pathPrefix;
        int status;
        std::string body = {};
    };

    FakeBox();
    // Stops answering before the service's state goes.
    ~FakeBox() override;

    BoxEndpoints endpoints() const;
    std::string apiHost() const { return baseURL(); } // of the 1.0 account information
    // The settings that point the application at this server (its hosts, sign-in pages and credentials).
    FakeSettings settings() const;
    static constexpr const char* apiKey = "0123456789abcdefghijklmnopqrstuv";
    static constexpr const char* clientSecret = "box-secret";
    static constexpr const char* acceptedCode = "good-code";
    static constexpr uint64_t minimumChunkedSize = 20000000;
    static constexpr uint64_t partSize = 8 * 1024 * 1024;
    // The part size the next upload sessions name (the service picks it by the file's size).
    void setPartSize(uint64_t bytes);
    // The next `count` commits answer 202 with "Retry-After: 1" and commit nothing.
    void delayCommits(int count);

    // The service's answer to a failed call: its error body and, for 429, "Retry-After".
    static CloudFault error(int status, const std::string& code);
    static std::string errorBody(int status, const std::string& code);

    // Items: made directly, read back.
    std::string add(const std::string& parent, const std::string& name, const std::string& type,
                    const std::string& content = {});
    std::optional<Item> item(const std::string& id) const;
    std::vector<Item> children(const std::string& parent) const;
    std::optional<Item> find(const std::string& parent, const std::string& name) const;
    // Where an item's content is kept.
    std::string contentPath(const std::string& id) const;

    void failNext(Fault fault);
    // The download host's next answer promises the whole content but closes after `after` bytes.
    void cutNextDownload(size_t after);
    // The download host runs `happen` while it answers the next content request, before the content.
    void duringNextDownload(std::function<void()> happen);
    // Makes every issued access token invalid (the next call gets 401).
    void expireAccessTokens();
    // Space of the account information; a listing page's size.
    void setSpace(int64_t amount, int64_t used);
    void setPageSize(size_t size);

    // Issues a token pair as a completed sign-in would, for tests that start signed in.
    std::pair<std::string, std::string> issueTokens();
    std::string accessToken() const;
    std::string refreshToken() const;
    int refreshCount() const;
    std::vector<CloudRequestRecord> downloadRequests() const { return download_.requests(); }

private:
    struct Record {
        std::string name, type, parent;
        int versions = 1;
    };
    struct Session {
        std::string parent, name, fileID;
        uint64_t size = 0;
        uint64_t partSize = 0;
        std::map<uint64_t, uint64_t> parts; // offset -> length, written into the session's file
    };

    void addEndpoints();
    bool authorized(const httplib::Request& request, httplib::Response& response) const;
    void token(const CloudRequest& request, httplib::Response& response);
    void accountInfo(const CloudRequest& request, httplib::Response& response) const;
    void createFolder(const CloudRequest& request, httplib::Response& response);
    void listing(const std::string& id, const CloudRequest& request, httplib::Response& response) const;
    void put(const std::string& id, const CloudRequest& request, httplib::Response& response);
    void copy(const std::string& id, const CloudRequest& request, httplib::Response& response);
    void remove(const std::string& id, bool folder, const CloudRequest& request, httplib::Response& response);
    void upload(const CloudRequest& request, httplib::Response& response, const std::optional<std::string>& fileID);
    void openSession(const CloudRequest& request, httplib::Response& response,
                     const std::optional<std::string>& fileID);
    void uploadPart(const std::string& sessionID, const CloudRequest& request, httplib::Response& response);
    void commit(const std::string& sessionID, const CloudRequest& request, httplib::Response& response);
    // The item `id` of `kind` ("files" or "folders"); none (with 404 sent) when there is no such item.
    const Record* existing(const std::string& id, const std::string& kind, httplib::Response& response) const;
    void sendItem(httplib::Response& response, int status, const std::string& id) const;
    void sendEntries(httplib::Response& response, const std::string& id) const;
    // The item other than `except` named `name` in `parent`.
    std::optional<std::string> clash(const std::string& parent, const std::string& name,
                                     const std::string& except) const;
    // Answers 409 `item_name_in_use` with the taken item in its context when there is one.
    bool sentClash(httplib::Response& response, const std::string& parent, const std::string& name,
                   const std::string& except) const;
    bool isInside(const std::string& id, const std::string& folder) const;
    // Answers 400 `item_name_invalid` for a name the service refuses.
    static bool sentInvalidName(httplib::Response& response, const std::string& name);
    std::string itemJSON(const std::string& id) const;
    std::string newID();
    std::string sessionPath(const std::string& sessionID) const;

    mutable std::mutex mutex_;
    std::map<std::string, Record> items_;
    std::map<std::string, Session> sessions_;
    std::set<std::string> validAccess_;
    std::string refresh_;
    int tokenNumber_ = 0;
    int refreshes_ = 0;
    int nextID_ = 100;
    int64_t spaceAmount_ = 900, spaceUsed_ = 250;
    mutable StoreUsage usage_{storeFolder() + "/items"}; // under mutex_
    size_t pageSize_ = 1000;
    uint64_t partSize_ = partSize;
    int delayedCommits_ = 0;
    FakeCloudServer download_;
};

} // namespace morvelt::testing
