#pragma once

#include "cloud/box/BoxAnswers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace morvelt {

class BoxClient;
struct CloudAnswer;

// One upload in parts through a Box upload session: the session gives the part size; each part's range
// of the file is read once, in small pieces, for its SHA-1 digest (and the whole file's), then sent
// streamed from the file, so no part is held in memory; the commit lists the parts and carries the
// whole file's SHA-1. A file that changes between the two readings fails on the part's digest. A commit answered 202 is sent again after its
// Retry-After (a few times at most). Ends once with 1 for success. Main thread only.
class BoxChunkedUpload : public std::enable_shared_from_this<BoxChunkedUpload> {
public:
    using Done = std::function<void(int result)>;
    static void start(std::weak_ptr<BoxClient> client, const std::string& localPath, const std::string& name,
                      const std::string& parentID, const std::optional<std::string>& fileID, uint64_t size, Done done);
    ~BoxChunkedUpload();

    static constexpr int commitAttempts = 5;

private:
    BoxChunkedUpload(std::weak_ptr<BoxClient> client, std::string localPath, uint64_t size, Done done);
    // The SHA-1 of `length` bytes from offset_, also fed to the whole file's; none when the file ends
    // before them or cannot be read.
    std::optional<std::string> digestPart(uint64_t length);
    void sessionOpened(const CloudAnswer& answer);
    void sendNextPart();
    void partSent(const CloudAnswer& answer, uint64_t length);
    void commit(int attempt);
    void finish(int result);

    std::weak_ptr<BoxClient> client_;
    std::string localPath_;
    int fd_ = -1;
    uint64_t size_;
    uint64_t offset_ = 0;
    BoxUploadSession session_;
    std::string parts_ = "[";
    EVP_MD_CTX* sha1_ = nullptr;
    std::string fileSHA1_;
    Done done_;
};

} // namespace morvelt
