#pragma once

#include "cloud/gdrive/GoogleDriveRequests.h"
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

// A Google Drive (API v2) for tests on FakeCloudServer: the calls the service makes, the token endpoint
// (refresh; a refused refresh token gets `invalid_grant`), file content under "/content/<id>", and
// resumable sessions that answer 308 with the confirmed "Range". Items are kept under identifiers, their
// content in files of the store folder; "root" is the root folder. Errors come with the service's
// bodies ({"error":{"errors":[{"reason":...}],"code":...}}): a call with another bearer gets 401
// `authError`, an unknown id 404 `notFound`. As on the service, a folder cannot be copied (403
// `cannotCopyFile`), deleting a folder deletes what it holds, and resumable chunks but the last are
// multiples of 256 KiB (else 400). Thread-safe.
class FakeDrive : public FakeCloudServer {
public:
    struct Item {
        std::string id, title, mimeType;
        std::vector<std::string> parents;
        std::string content; // read from the store when the item is asked for
        bool trashed = false;
        int revisions = 1;
        std::map<std::string, std::string> exportLinks; // type -> URL
    };
    // The next request of `method` whose path starts with `pathPrefix`, once `after` such requests went
    // through, gets `status` with `body`, or, with an empty body, the service's own error for that status.
    struct Fault {
        std::string method, pathPrefix;
        int status;
        std::string body = {};
        int after = 0;
    };

    FakeDrive();
    // Stops answering before the service's state goes.
    ~FakeDrive() override;

    GoogleDriveEndpoints endpoints() const;
    // The settings that point the application at this server (its hosts, sign-in pages and credentials;
    // file content comes from the API host, which so gets the token).
    FakeSettings settings() const;
    static constexpr const char* clientID = "drive-client";
    static constexpr const char* clientSecret = "drive-secret";
    // Resumable chunks but the last are multiples of this.
    static constexpr uint64_t chunkGranularity = 256 * 1024;

    // The service's answer to a failed call: its error body with `reason` and, for 429, "Retry-After".
    static CloudFault error(int status, const std::string& reason);
    static std::string errorBody(int status, const std::string& reason, const std::string& message = {});

    std::string add(const std::string& parent, const std::string& title, const std::string& mimeType,
                    const std::string& content = {}, bool trashed = false);
    void addParent(const std::string& id, const std::string& parent);
    void setExportLinks(const std::string& id, std::map<std::string, std::string> links);
    std::optional<Item> item(const std::string& id) const;
    std::vector<Item> children(const std::string& parent) const;
    // Where an item's content is kept.
    std::string contentPath(const std::string& id) const;

    void failNext(Fault fault);
    // The next content answer ("/content/<id>") promises the whole content but closes after `after` bytes.
    void cutNextDownload(size_t after);
    // Runs `happen` while it answers the next content request, before the content.
    void duringNextDownload(std::function<void()> happen);
    void expireAccessTokens();
    void setPageSize(size_t size);
    // The figures "about" answers, as the decimal texts the service sends; a figure that is none is
    // left out of the answer.
    void setQuota(std::optional<std::string> total, std::optional<std::string> used);
    // A token pair as a completed sign-in would issue it.
    std::pair<std::string, std::string> issueTokens();
    // The sign-in code `acceptedCode` is exchanged only with the verifier of this challenge.
    static constexpr const char* acceptedCode = "drive-code";
    void expectChallenge(const std::string& challenge);
    int refreshCount() const;

private:
    struct Record {
        std::string title, mimeType;
        std::vector<std::string> parents;
        bool trashed = false;
        int revisions = 1;
        std::map<std::string, std::string> exportLinks;
    };
    struct Session {
        std::string title, parent, fileID;
        uint64_t size = 0;
        uint64_t received = 0;
    };

    void addEndpoints();
    bool authorized(const httplib::Request& request, httplib::Response& response) const;
    void token(const CloudRequest& request, httplib::Response& response);
    void list(const CloudRequest& request, httplib::Response& response) const;
    void insert(const CloudRequest& request, httplib::Response& response);
    void upload(const CloudRequest& request, httplib::Response& response, const std::string& fileID);
    void chunk(const std::string& sessionID, const CloudRequest& request, httplib::Response& response);
    void copy(const std::string& id, const CloudRequest& request, httplib::Response& response);
    void patch(const std::string& id, const CloudRequest& request, httplib::Response& response);
    // Removes the item, and the items left without a parent, all the way down.
    void remove(const std::string& id);
    // The item `id`; none (with 404 `notFound` sent) when there is no such item.
    Record* existing(const std::string& id, httplib::Response& response);
    // Makes the item `id` from the file `staged` (a new item when `id` is empty, else one more revision).
    std::string store(std::string id, const std::string& staged, Record record);
    std::string resource(const std::string& id) const;
    std::string newID();
    std::string sessionPath(const std::string& sessionID) const;

    mutable std::mutex mutex_;
    std::map<std::string, Record> items_;
    std::map<std::string, Session> sessions_;
    std::set<std::string> validAccess_;
    std::string refresh_;
    int tokenNumber_ = 0;
    int refreshes_ = 0;
    std::string expectedChallenge_;
    int nextID_ = 1;
    size_t pageSize_ = 1000;
    std::optional<std::string> quotaTotal_ = "900", quotaUsed_ = "250";
    StoreUsage usage_{storeFolder() + "/items"};
};

} // namespace morvelt::testing
