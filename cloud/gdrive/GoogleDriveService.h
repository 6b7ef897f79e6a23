#pragma once

#include "cloud/gdrive/GoogleDriveListing.h"
#include "cloud/gdrive/GoogleDriveRequests.h"
#include "platform/net/URLExchange.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// The shared Google Drive service of the signed-in account (GoogleAuthorization). Every call ends once
// on the main run loop with its real result.
//
// Authorization: a 401 refreshes the token once (one refresh at a time; calls that meet a 401 wait for
// it) and sends the request again; a refused refresh (`invalid_grant`) or a second 401 signs out.
// 429, 5xx and 403 rate limits are sent again after 1, 2 and 4 seconds, then fail. Main thread only.
class GoogleDriveService : public std::enable_shared_from_this<GoogleDriveService> {
public:
    struct Credentials {
        std::string clientID;
        std::string clientSecret;
    };
    static std::shared_ptr<GoogleDriveService> create(GoogleDriveEndpoints endpoints, Credentials credentials);
    static std::shared_ptr<GoogleDriveService> shared();
    static void setSharedForTesting(std::shared_ptr<GoogleDriveService> service);

    static constexpr int retries = 3;

    using Done = std::function<void(bool ok)>;
    using Made = std::function<void(const std::optional<std::string>& id)>;

    void about(std::function<void(const std::optional<GoogleDriveQuota>&)> done);
    // Every page of the folder's items, by "'ID' in parents", after the listing rules.
    void listFolder(const std::string& folderID,
                    std::function<void(const std::optional<std::vector<GoogleDriveItem>>&)> done);
    void insertFolder(const std::string& title, const std::string& parentID, Made done);
    // Uploads the file at `localPath` as `title` into `parentID`, or, with `fileID`, as new content of that
    // file (same id, a new revision). Up to 5 MiB in one request, else resumable in 8 MiB chunks, resumed
    // from the confirmed range after a 5xx.
    void upload(const std::string& localPath, const std::string& title, const std::string& parentID,
                const std::optional<std::string>& fileID, Made done);
    void moveTo(const std::string& fileID, const std::string& parentID, Done done);
    void rename(const std::string& fileID, const std::string& title, Done done);
    void copy(const std::string& fileID, const std::string& title, const std::string& parentID, Made done);
    void remove(const std::string& fileID, Done done);
    // Fetches a listed URL into `localPath` (replaced only when complete); a URL that may not receive
    // the token is not fetched and fails.
    void fetch(const std::string& url, const std::string& localPath, Done done);

    int refreshCount() const { return refreshCount_; }
    void setRetryDelaysForTesting(bool immediate) { immediateRetries_ = immediate; }

    // The "id" of a file resource answer; none for a failure.
    static std::optional<std::string> idOf(const URLAnswer& answer);

    using Build = std::function<std::optional<URLRequest>(const GoogleDriveRequests&)>;
    // Sends the request built with the stored token, with the refresh and the retries above.
    void send(Build build, URLExchange::Callback done, bool refreshed = false, int attempt = 0);

private:
    GoogleDriveService(GoogleDriveEndpoints endpoints, Credentials credentials) :
        endpoints_(std::move(endpoints)),
        credentials_(std::move(credentials))
    {
    }
    void whenRefreshed(std::function<void(bool ok)> then);
    void refreshed(bool ok);
    void listPage(const std::string& q, const std::string& pageToken,
                  std::shared_ptr<std::vector<GoogleDriveItem>> items,
                  std::function<void(const std::optional<std::vector<GoogleDriveItem>>&)> done);
    void later(int attempt, std::function<void()> block);

    GoogleDriveEndpoints endpoints_;
    Credentials credentials_;
    bool refreshing_ = false;
    std::vector<std::function<void(bool)>> waitingForRefresh_;
    int refreshCount_ = 0;
    bool immediateRetries_ = false;
};

} // namespace morvelt
