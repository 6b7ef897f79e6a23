#include "platform/services/PhotoAsset.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/PictureFileHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace morvelt {

namespace {

constexpr size_t copyChunkSize = 64 * 1024;

FileDescriptor openRegular(const std::string& path, struct stat& info)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileDescriptor();
    return fd;
}

// Feeds the file to the decoder until `enough` says stop or the file ends; false on a read error or
// once the decoder stops.
template<typename Enough>
bool feed(int fd, ImageDecoder& decoder, Enough enough)
{
    std::vector<char> buffer(copyChunkSize);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!decoder.write(buffer.data(), size_t(n))) return false;
        if (enough()) return true;
    }
}

} // namespace

std::shared_ptr<Bitmap> decodeRegularFile(const std::string& path, ImageDecoder& decoder)
{
    struct stat info {};
    FileDescriptor fd = openRegular(path, info);
    if (!fd.valid()) return nullptr;
    decoder.setSourceSize(uint64_t(info.st_size));
    if (!feed(fd.get(), decoder, [] { return false; })) return nullptr;
    return decoder.finish();
}

std::shared_ptr<const PhotoAsset> PhotoAsset::probe(const std::string& folder, const std::string& name)
{
    if (name.empty() || name[0] == '.') return nullptr;
    const std::string path = Path::stringByAppendingPathComponent(folder, name);
    struct stat info {};
    FileDescriptor fd = openRegular(path, info);
    if (!fd.valid()) return nullptr;
    // Only the header's fields are read (a few hundred bytes), and a picture beyond the decoder's
    // budget is refused from them: nothing of it is inflated or decoded.
    auto header = PictureFileHeader::read(fd.get());
    if (!header) return nullptr;
    constexpr int64_t maxSide = 32767; // the largest cairo image surface
    if (header->width > maxSide || header->height > maxSide ||
        header->width * header->height > ImageDecoder::pixelBudget)
        return nullptr;
    const int64_t mtime = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return std::make_shared<const PhotoAsset>(name, path, mtime, int64_t(info.st_size));
}

std::shared_ptr<Bitmap> PhotoAsset::fullResolutionImage() const
{
    // Whatever the decode throws (memory running out) gives no picture, as an undecodable file does.
    try {
        ImageDecoder decoder;
        return decodeRegularFile(path_, decoder);
    } catch (const std::exception& e) {
        Log::line("PhotoAsset", "could not decode " + identity_ + ": " + e.what());
    }
    return nullptr;
}

} // namespace morvelt
