// Uploads: one request up to 5 MiB, else a resumable session in 8 MiB chunks.
#include "cloud/gdrive/GoogleDriveService.h"

#include "cloud/common/RetryPolicy.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"

#include <fcntl.h>
#include <unistd.h>

namespace morvelt {

namespace {

constexpr int resumeIncomplete = 308;

// One resumable session: each chunk is sent as a range of the file, streamed from it (none is held in
// memory); after a 5xx it asks how much arrived and goes on from there, a bounded number of times. A
// file that shrinks under it fails the chunk's request, and with it the upload; each chunk is opened by
// the file's path, so a file replaced under it is sent on from the new one (as Dropbox chunks are).
class ResumableUpload : public std::enable_shared_from_this<ResumableUpload> {
public:
    ResumableUpload(std::weak_ptr<GoogleDriveService> service, std::string file, uint64_t size,
                    GoogleDriveService::Made done) :
        service_(std::move(service)),
        file_(std::move(file)),
        size_(size),
        done_(std::move(done))
    {
    }

    void start(const std::string& metadata, const std::optional<std::string>& fileID)
    {
        auto service = service_.lock();
        if (!service) return finish(std::nullopt);
        auto self = shared_from_this();
        service->send(service->requests().startResumable(metadata, size_, fileID), [self](const CloudAnswer& answer) {
            auto location = answer.succeeded() ? answer.response.value("Location") : std::nullopt;
            if (!location) return self->finish(std::nullopt);
            self->session_ = *location;
            self->sendChunk();
        });
    }

private:
    void sendChunk()
    {
        const uint64_t length = std::min<uint64_t>(GoogleDriveRequests::chunkSize, size_ - offset_);
        auto service = service_.lock();
        if (!service) return finish(std::nullopt);
        auto self = shared_from_this();
        // A failed chunk is not simply sent again: the session says how much of it arrived.
        service->send(
            service->requests().uploadChunk(session_, file_, offset_, length, size_),
            [self](const CloudAnswer& answer) { self->chunkAnswered(answer); }, nullptr);
    }

    void chunkAnswered(const CloudAnswer& answer)
    {
        if (answer.status() == resumeIncomplete) {
            offset_ = GoogleDriveRequests::confirmedBytes(answer.response.value("Range"));
            return sendChunk();
        }
        if (answer.succeeded()) return finish(GoogleDriveService::idOf(answer));
        if (answer.status() < 500 || ++resumes_ > RetryPolicy::maximumRetries) return finish(std::nullopt);
        auto service = service_.lock();
        if (!service) return finish(std::nullopt);
        auto self = shared_from_this();
        service->send(service->requests().askUploadStatus(session_, size_), [self](const CloudAnswer& status) {
            if (status.status() != resumeIncomplete) {
                return self->finish(GoogleDriveService::idOf(status));
            }
            self->offset_ = GoogleDriveRequests::confirmedBytes(status.response.value("Range"));
            self->sendChunk();
        });
    }

    void finish(const std::optional<std::string>& id)
    {
        if (auto done = std::exchange(done_, nullptr)) done(id);
    }

    std::weak_ptr<GoogleDriveService> service_;
    std::string file_;
    uint64_t size_;
    uint64_t offset_ = 0;
    int resumes_ = 0;
    std::string session_;
    GoogleDriveService::Made done_;
};

} // namespace

void GoogleDriveService::upload(const std::string& localPath, const std::string& title, const std::string& parentID,
                                const std::optional<std::string>& fileID, Made done)
{
    auto attributes = FileManager::attributesOfItem(localPath, FollowLinks::Yes);
    FileDescriptor file(::open(localPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!attributes.ok() || !file.valid()) {
        RunLoop::main().post([done] { done(std::nullopt); });
        return;
    }
    const uint64_t size = attributes->size;
    const std::string metadata = GoogleDriveRequests::fileMetadata(title, fileID ? std::string() : parentID);
    if (size > GoogleDriveRequests::multipartLimit) {
        auto upload = std::make_shared<ResumableUpload>(weak_from_this(), localPath, size, std::move(done));
        return upload->start(metadata, fileID);
    }
    if (fileID) {
        // New content of a listed file: the same id, one more revision.
        return send(requests_.updateMedia(*fileID, localPath),
                    [done](const CloudAnswer& answer) { done(idOf(answer)); });
    }
    const std::string folder = Container::current()->caches() + "/tmp";
    (void)FileManager::createFolder(folder);
    const std::string body = folder + "/drive-upload-" + UUID::random().UUIDString();
    const std::string boundary = "morvelt-" + UUID::random().UUIDString();
    if (!GoogleDriveRequests::writeMultipartBody(body, boundary, metadata, localPath)) {
        (void)FileManager::removeItem(body);
        RunLoop::main().post([done] { done(std::nullopt); });
        return;
    }
    send(requests_.insertMultipart(body, boundary), [body, done](const CloudAnswer& answer) {
        (void)FileManager::removeItem(body);
        done(idOf(answer));
    });
}

} // namespace morvelt
