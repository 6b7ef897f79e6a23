#include "platform/services/PhotoAsset.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Path.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace morvelt {

namespace {

constexpr size_t chunkSize = 64 * 1024;
// A header that names no size within this many bytes is not a picture we list.
constexpr size_t headerLimit = 1024 * 1024;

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
    std::vector<char> buffer(chunkSize);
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
    if (!fd.valid() || !feed(fd.get(), decoder, [] { return false; })) return nullptr;
    return decoder.finish();
}

std::shared_ptr<const PhotoAsset> PhotoAsset::probe(const std::string& folder, const std::string& name)
{
    if (name.empty() || name[0] == '.') return nullptr;
    const std::string path = Path::stringByAppendingPathComponent(folder, name);
    struct stat info {};
    FileDescriptor fd = openRegular(path, info);
    if (!fd.valid()) return nullptr;
    // The decoder stops once it knows the size, which it checks; nothing of the picture is decoded.
    ImageDecoder decoder(ImageDecoder::HeaderOnly{});
    size_t read = 0;
    (void)feed(fd.get(), decoder, [&] {
        read += chunkSize;
        return decoder.declaredWidth() > 0 || read >= headerLimit;
    });
    if (decoder.declaredWidth() <= 0 || decoder.refusedForSize()) return nullptr;
    const int64_t mtime = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return std::make_shared<const PhotoAsset>(name, path, mtime, int64_t(info.st_size));
}

std::shared_ptr<Bitmap> PhotoAsset::fullResolutionImage() const
{
    ImageDecoder decoder;
    return decodeRegularFile(path_, decoder);
}

} // namespace morvelt
