#pragma once

#include "cloud/box/BoxAnswers.h"
#include "cloud/box/BoxRequests.h"
#include "cloud/common/CloudCall.h"
#include "cloud/common/TokenAuthorizer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// The Box 2.0 client of the signed-in account (BoxAccount). Every call ends once, on the main queue;
// operations answer 1 for success and another code for a failure (the HTTP status, or 0 when no
// answer came).
//
// Requests go through CloudCall with the account's TokenAuthorizer: the token only to the API and
// upload hosts; a 429 or 503 sent again within the common bound; a 401 refreshes the token pair once
// (one refresh at a time, shared; Box rotates refresh tokens, so the new pair is stored before it is
// used) and the request is sent again. A refused refresh (`invalid_grant`, 400 or 401) or a second
// 401 signs the account out (the keychain item and the user file); a refresh that fails on the way
// fails the call (result 0) and keeps the sign-in. A request in flight completes even when the client
// is dropped; the steps after it (further pages, parts) are not sent then. Main thread only.
class BoxClient : public std::enable_shared_from_this<BoxClient> {
public:
    static constexpr int success = 1;
    // Uploads past this size go in parts through an upload session.
    static constexpr uint64_t chunkedUploadThreshold = uint64_t(50) << 20;

    struct Credentials {
        std::string apiKey;
        std::string clientSecret;
    };
    static std::shared_ptr<BoxClient> create(BoxEndpoints endpoints, Credentials credentials);
    // The process-wide client over the settings' endpoints.
    static std::shared_ptr<BoxClient> shared();
    static void setSharedForTesting(std::shared_ptr<BoxClient> client);

    using Done = std::function<void(int result)>;
    using Listed = std::function<void(const std::optional<std::vector<BoxEntry>>& entries, int result)>;
    using Copied = std::function<void(int result, const std::optional<BoxEntry>& item)>;

    // Every page of the folder's items, in order.
    void listFolder(const std::string& folderID, Listed done);
    // Writes the file's content to `localPath` (replaced only once the content is complete). The
    // content comes by a redirect to the download host, which is fetched without the token.
    // `keepExisting`: never replaces a file at localPath (the download takes the first free of those
    // names); without, the download replaces it when complete.
    void download(const std::string& fileID, const std::string& localPath, Done done,
                  URLRequest::ClashNames keepExisting = {});
    void remove(const std::string& id, BoxItemType type, Done done);
    void createFolder(const std::string& name, const std::string& parentID, Done done);
    // Uploads the file at `localPath` as `name` into `parentID`, or, with `fileID`, as a new version of
    // that file. The file is streamed, never held whole in memory.
    void upload(const std::string& localPath, const std::string& name, const std::string& parentID,
                const std::optional<std::string>& fileID, Done done);
    void rename(const std::string& id, BoxItemType type, const std::string& newName, Done done);
    void move(const std::string& id, BoxItemType type, const std::string& parentID, Done done);
    void copy(const std::string& id, BoxItemType type, const std::string& parentID,
              const std::optional<std::string>& name, Copied done);
    // The item with its ancestors (path_collection).
    void item(const std::string& id, BoxItemType type, std::function<void(const std::optional<BoxEntry>&)> done);

    void setChunkedUploadThresholdForTesting(uint64_t bytes) { chunkedUploadThreshold_ = bytes; }
    // Refreshes sent so far (tests).
    int refreshCount() const { return authorizer_->refreshCount(); }

private:
    friend class BoxChunkedUpload;
    BoxClient(BoxEndpoints endpoints, Credentials credentials);
    // Sends the request (its bearer is CloudCall's to add); fails without a request when signed out.
    void send(URLRequest request, CloudCall::Completion done);
    void listPage(const std::string& folderID, const std::string& marker,
                  std::shared_ptr<std::vector<BoxEntry>> entries, Listed done);
    void uploadWhole(const std::string& localPath, const std::string& name, const std::string& parentID,
                     const std::optional<std::string>& fileID, Done done);
    void uploadInParts(const std::string& localPath, const std::string& name, const std::string& parentID,
                       const std::optional<std::string>& fileID, uint64_t size, Done done);
    static int resultOf(const CloudAnswer& answer);

    BoxEndpoints endpoints_;
    BoxRequests requests_;
    std::shared_ptr<TokenAuthorizer> authorizer_;
    uint64_t chunkedUploadThreshold_ = chunkedUploadThreshold;
};

} // namespace morvelt
