#pragma once

#include "cloud/gdrive/GoogleDriveListing.h"
#include "cloud/gdrive/GoogleDriveRequests.h"
#include "cloud/common/CloudCall.h"
#include "cloud/common/TokenAuthorizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// The shared Google Drive service of the signed-in account (GoogleAuthorization). Every call ends once
// on the main run loop with its real result.
//
// Requests go through CloudCall with the account's TokenAuthorizer: the token only over https to the
// API host or a content origin; 429, 5xx and 403 rate limits (`rateLimitExceeded`,
// `userRateLimitExceeded`) sent again within the common retry bound; a 401 refreshes the token once
// (one refresh at a time, shared) and sends the request again. A refused refresh (`invalid_grant`) or
// a second 401 signs out; a refresh that fails on the way fails the call and keeps the sign-in. A
// request in flight completes even when the service is dropped; the steps after it (further pages,
// chunks) are not sent then. Main thread only.
class GoogleDriveService : public std::enable_shared_from_this<GoogleDriveService> {
public:
    struct Credentials {
        std::string clientID;
        std::string clientSecret;
    };
    static std::shared_ptr<GoogleDriveService> create(GoogleDriveEndpoints endpoints, Credentials credentials);
    static std::shared_ptr<GoogleDriveService> shared();
    static void setSharedForTesting(std::shared_ptr<GoogleDriveService> service);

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
    // `keepExisting`: never replaces a file at localPath (the fetch takes the first free of those names);
    // without, the fetch replaces it when complete.
    void fetch(const std::string& url, const std::string& localPath, Done done,
               URLRequest::ClashNames keepExisting = {});

    int refreshCount() const { return authorizer_->refreshCount(); }

    // The "id" of a file resource answer; none for a failure.
    static std::optional<std::string> idOf(const CloudAnswer& answer);
    // The answers Drive sends again: 429, 5xx and a 403 rate limit.
    static bool retryable(const CloudAnswer& answer);

    const GoogleDriveRequests& requests() const { return requests_; }
    // Sends the request (its bearer is CloudCall's to add) with the refresh and the retries above; fails
    // without a request when signed out.
    void send(URLRequest request, CloudCall::Completion done, CloudCall::Retryable retry = retryable);

private:
    GoogleDriveService(GoogleDriveEndpoints endpoints, Credentials credentials);
    void listPage(const std::string& q, const std::string& pageToken,
                  std::shared_ptr<std::vector<GoogleDriveItem>> items,
                  std::function<void(const std::optional<std::vector<GoogleDriveItem>>&)> done);
    GoogleDriveEndpoints endpoints_;
    GoogleDriveRequests requests_;
    std::shared_ptr<TokenAuthorizer> authorizer_;
};

} // namespace morvelt
