#pragma once

#include "cloud/common/CloudCall.h"
#include "cloud/dropbox/DropboxAnswers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class DropboxSession;
class DropboxRestClient;

// A request the client sent; every answer names it, so answers in any order reach their own caller.
struct DropboxRequest {
    enum class Kind { SpaceUsage, ListFolder, Download, Upload, Delete, CreateFolder, Copy, Move };
    uint64_t id = 0;
    Kind kind = Kind::SpaceUsage;
    std::string path; // the remote path (the target of a copy or move)
    std::string fromPath; // copy and move
    std::string localPath; // download and upload
};

struct DropboxResult {
    std::optional<uint64_t> allocated; // SpaceUsage; none when the allocation names no figure
    uint64_t used = 0;
    std::vector<DropboxEntry> entries; // ListFolder
    std::string path; // the path the service stored (upload, create, copy, move)
};

struct DropboxError {
    int status = 0; // 0 for a transport failure
    std::string summary; // the service's error_summary ("path/not_found/...")
    bool unauthorized() const { return status == 401; }
};

class DropboxRestClientDelegate {
public:
    virtual void restClientDidFinish(DropboxRestClient& client, const DropboxRequest& request,
                                     const DropboxResult& result) = 0;
    virtual void restClientDidFail(DropboxRestClient& client, const DropboxRequest& request,
                                   const DropboxError& error) = 0;

protected:
    virtual ~DropboxRestClientDelegate() = default;
};

// The Dropbox API v2 calls the browser uses, on the shared session's tokens. Paths are Dropbox paths
// ("/a/b.txt"); the root is "/" here and sent as "", as the service demands. Downloads go to a
// temporary beside the local target and replace it only when complete; uploads stream from a regular
// file, in 8 MiB upload-session chunks past chunkedUploadThreshold. Dropping the client cancels its
// requests. Main thread only.
class DropboxRestClient : public std::enable_shared_from_this<DropboxRestClient> {
public:
    static std::shared_ptr<DropboxRestClient> create(std::shared_ptr<DropboxSession> session);
    ~DropboxRestClient();

    void setDelegate(std::weak_ptr<DropboxRestClientDelegate> delegate) { delegate_ = std::move(delegate); }

    uint64_t loadSpaceUsage();
    uint64_t loadMetadata(const std::string& folder);
    // `keepExisting`: never replaces a file at localPath (the download takes the first free of those
    // names); without, the download replaces it when complete.
    uint64_t loadFile(const std::string& remotePath, const std::string& localPath,
                      URLRequest::ClashNames keepExisting = {});
    // `overwrite` sends mode "overwrite"; else mode "add" with autorename (the service keeps both).
    uint64_t uploadFile(const std::string& localPath, const std::string& remotePath, bool overwrite);
    uint64_t deletePath(const std::string& path);
    uint64_t createFolder(const std::string& path);
    uint64_t copyPath(const std::string& from, const std::string& to);
    uint64_t movePath(const std::string& from, const std::string& to);

    size_t requestsInFlight() const { return calls_.size(); }

    // Bytes per upload-session call (tests lower it).
    static uint64_t chunkSize;
    // Uploads larger than this use an upload session (tests lower it).
    static uint64_t chunkedUploadThreshold;

    // JSON for the "Dropbox-API-Arg" header: 0x7F and every non-ASCII character as \uXXXX.
    static std::string headerSafeJSON(const std::string& json);
    // A path as the API takes it: the root "/" as "".
    static std::string apiPath(const std::string& path);

private:
    explicit DropboxRestClient(std::shared_ptr<DropboxSession> session);
    uint64_t rpc(DropboxRequest request, const std::string& endpoint, const std::string& body);
    void send(uint64_t id, URLRequest request);
    void answered(uint64_t id, const CloudAnswer& answer);
    void listMore(uint64_t id, const std::string& cursor);
    void uploadChunk(uint64_t id, const std::string& sessionID, uint64_t offset, uint64_t total, bool overwrite);
    URLRequest contentRequest(const std::string& endpoint, const std::string& argument) const;
    void fail(const DropboxRequest& request, const CloudAnswer& answer);
    // A 2xx answer of the wrong shape (DropboxAnswers logged it): failed as a transport failure is (status 0).
    void failWrongShape(const DropboxRequest& request);
    void finish(const DropboxRequest& request, const DropboxResult& result);

    std::shared_ptr<DropboxSession> session_;
    std::weak_ptr<DropboxRestClientDelegate> delegate_;
    uint64_t nextID_ = 0;
    struct Pending {
        DropboxRequest request;
        DropboxResult result; // pages of a listing so far
        std::shared_ptr<CloudCall> call;
        std::function<void(const CloudAnswer&)> next; // the step after the current call
    };
    std::map<uint64_t, Pending> calls_;
};

} // namespace morvelt
