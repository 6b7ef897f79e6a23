#pragma once

#include "cloud/box/BoxAnswers.h"
#include "platform/net/URLExchange.h"
#include "cloud/box/BoxRequests.h"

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
// Authorization: each request carries the stored access token. A 401 refreshes the token pair once
// (one refresh at a time; calls that meet a 401 meanwhile wait for it) and the request is sent again;
// the new pair is stored before it is used. A refused refresh (`invalid_grant`, 400 or 401) or a
// second 401 signs the account out. Main thread only.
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
    void download(const std::string& fileID, const std::string& localPath, Done done);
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
    int refreshCount() const { return refreshCount_; }

private:
    friend class BoxChunkedUpload;
    BoxClient(BoxEndpoints endpoints, Credentials credentials) :
        endpoints_(std::move(endpoints)),
        credentials_(std::move(credentials))
    {
    }
    using Build = std::function<URLRequest(const BoxRequests&)>;
    // Sends the request built with the stored token; refreshes once on a 401.
    void send(Build build, URLExchange::Callback done, bool retried = false);
    void refreshed(bool ok);
    void whenRefreshed(std::function<void(bool ok)> then);
    void listPage(const std::string& folderID, const std::string& marker,
                  std::shared_ptr<std::vector<BoxEntry>> entries, Listed done);
    void uploadWhole(const std::string& localPath, const std::string& name, const std::string& parentID,
                     const std::optional<std::string>& fileID, Done done);
    void uploadInParts(const std::string& localPath, const std::string& name, const std::string& parentID,
                       const std::optional<std::string>& fileID, uint64_t size, Done done);
    static int resultOf(const URLAnswer& answer);

    BoxEndpoints endpoints_;
    Credentials credentials_;
    bool refreshing_ = false;
    std::vector<std::function<void(bool)>> waitingForRefresh_;
    int refreshCount_ = 0;
    uint64_t chunkedUploadThreshold_ = chunkedUploadThreshold;
};

} // namespace morvelt
