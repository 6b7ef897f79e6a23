/*
 * Uploads a file to Box in parts through an upload session. start opens the file and requests a
 * session; sendNextPart digests the next part and sends it, and partSent appends the returned part
 * object to parts_ and advances offset_, until size_ is reached. commit then sends the part list
 * with the whole file's SHA-1. Each callback holds the upload through a shared pointer, and finish
 * reports one result to done.
 */
#include "cloud/box/BoxChunkedUpload.h"

#include "cloud/box/BoxClient.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace morvelt {

namespace {

// A commit answered with this status is retried below rather than taken as done.
constexpr int accepted = 202;
// The piece read at a time for a part's digest.
constexpr size_t digestPiece = size_t(1) << 20;

std::string finalDigest(EVP_MD_CTX* context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

} // namespace

void BoxChunkedUpload::start(std::weak_ptr<BoxClient> client, const std::string& localPath, const std::string& name,
                             const std::string& parentID, const std::optional<std::string>& fileID, uint64_t size,
                             Done done)
{
    std::shared_ptr<BoxChunkedUpload> upload(new BoxChunkedUpload(client, localPath, size, std::move(done)));
    upload->fd_ = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    auto owner = client.lock();
    // An unopenable file or a vanished client fails with 0; finish is queued so done never runs
    // before start returns.
    if (upload->fd_ < 0 || !owner) {
        mainQueue().async([upload] { upload->finish(0); });
        return;
    }
    owner->send(owner->requests_.createUploadSession(parentID, name, size, fileID),
                [upload](const CloudAnswer& answer) { upload->sessionOpened(answer); });
}

BoxChunkedUpload::BoxChunkedUpload(std::weak_ptr<BoxClient> client, std::string localPath, uint64_t size, Done done) :
    client_(std::move(client)),
    localPath_(std::move(localPath)),
    size_(size),
    sha1_(EVP_MD_CTX_new()),
    done_(std::move(done))
{
    EVP_DigestInit_ex(sha1_, EVP_sha1(), nullptr);
}

BoxChunkedUpload::~BoxChunkedUpload()
{
    if (fd_ >= 0) ::close(fd_);
    EVP_MD_CTX_free(sha1_);
}

void BoxChunkedUpload::sessionOpened(const CloudAnswer& answer)
{
    auto session = answer.succeeded() ? BoxAnswers::uploadSession(answer.body) : std::nullopt;
    // A failed call reports its HTTP status; a successful call whose body does not parse reports
    // 0.
    if (!session) return finish(answer.succeeded() ? 0 : answer.status());
    session_ = *session;
    sendNextPart();
}

std::optional<std::string> BoxChunkedUpload::digestPart(uint64_t length)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> part(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(part.get(), EVP_sha1(), nullptr);
    // The buffer is at most 1 MiB and smaller for a short part: a 300-byte part reads into 300
    // bytes.
    std::string piece(std::min<uint64_t>(digestPiece, length), '\0');
    for (uint64_t got = 0; got < length;) {
        ssize_t n = ::pread(fd_, piece.data(), std::min<uint64_t>(piece.size(), length - got), off_t(offset_ + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt; // the file shrank or cannot be read
        EVP_DigestUpdate(part.get(), piece.data(), size_t(n));
        // Every byte feeds both the part's digest and the whole-file digest; parts are read in
        // order, so sha1_ sees the file front to back.
        EVP_DigestUpdate(sha1_, piece.data(), size_t(n));
        got += uint64_t(n);
    }
    return finalDigest(part.get());
}

void BoxChunkedUpload::sendNextPart()
{
    if (offset_ == size_) {
        fileSHA1_ = finalDigest(sha1_);
        // Closes the JSON array of part objects that commit sends.
        parts_ += "]";
        return commit(1);
    }
    // With size 10,000,000 and part size 8,388,608 the parts are 8,388,608 then 1,611,392 bytes.
    const uint64_t length = std::min(session_.partSize, size_ - offset_);
    auto partSHA1 = digestPart(length);
    if (!partSHA1) return finish(0);
    auto client = client_.lock();
    if (!client) return finish(0);
    auto self = shared_from_this();
    client->send(client->requests_.uploadPart(session_.id, localPath_, offset_, length, size_, *partSHA1),
                 [self, length](const CloudAnswer& answer) { self->partSent(answer, length); });
}

void BoxChunkedUpload::partSent(const CloudAnswer& answer, uint64_t length)
{
    auto part = answer.succeeded() ? BoxAnswers::uploadedPart(answer.body) : std::nullopt;
    if (!part) return finish(answer.succeeded() ? 0 : answer.status());
    if (parts_.size() > 1) parts_ += ",";
    parts_ += *part;
    offset_ += length;
    sendNextPart();
}

void BoxChunkedUpload::commit(int attempt)
{
    auto client = client_.lock();
    if (!client) return finish(0);
    auto self = shared_from_this();
    const std::string sessionID = session_.id, parts = parts_, sha1 = fileSHA1_;
    client->send(client->requests_.commitUploadSession(sessionID, parts, sha1),
                 [self, attempt](const CloudAnswer& answer) {
                     if (answer.status() != accepted)
                         return self->finish(answer.succeeded() ? BoxClient::success : answer.status());
                     if (attempt >= commitAttempts) return self->finish(0);
                     double wait = 1;
                     // Retry-After is clamped to 0–30 seconds, otherwise the wait is 1 second;
                     // after commitAttempts tries the upload fails with 0.
                     if (auto after = answer.response.value("Retry-After"))
                         wait = std::clamp(std::atof(after->c_str()), 0.0, 30.0);
                     RunLoop::main().performAfterDelay(wait, [self, attempt] { self->commit(attempt + 1); });
                 });
}

void BoxChunkedUpload::finish(int result)
{
    // Exchanging done_ makes later finish calls do nothing, so done runs once.
    if (auto done = std::exchange(done_, nullptr)) done(result);
}

} // namespace morvelt
