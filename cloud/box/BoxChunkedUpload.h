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

// One upload in parts through a Box upload session: the session gives the part size; each part is read
// from the file when it is sent (one part in memory at a time) with its SHA-1 digest; the commit lists
// the parts and carries the whole file's SHA-1. A commit answered 202 is sent again after its
// Retry-After (a few times at most). Ends once with 1 for success. Main thread only.
class BoxChunkedUpload : public std::enable_shared_from_this<BoxChunkedUpload> {
public:
    using Done = std::function<void(int result)>;
    static void start(std::weak_ptr<BoxClient> client, const std::string& localPath, const std::string& name,
                      const std::string& parentID, const std::optional<std::string>& fileID, uint64_t size, Done done);
    ~BoxChunkedUpload();

    static constexpr int commitAttempts = 5;

private:
    BoxChunkedUpload(std::weak_ptr<BoxClient> client, uint64_t size, Done done);
    void sessionOpened(const CloudAnswer& answer);
    void sendNextPart();
    void partSent(const CloudAnswer& answer, uint64_t length);
    void commit(int attempt);
    void finish(int result);

    std::weak_ptr<BoxClient> client_;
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
