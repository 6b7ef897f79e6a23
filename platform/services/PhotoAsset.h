#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class Bitmap;
class ImageDecoder;

// Reads a picture from a regular file only: the file is opened without blocking (a FIFO or a device
// never hangs or streams forever) and refused unless it is a regular file; the decoder refuses what it
// cannot decode and headers over its pixel budget. Any thread.
std::shared_ptr<Bitmap> decodeRegularFile(const std::string& path, ImageDecoder& decoder);

// One photo of the library: a regular, decodable file of the library folder. Its identity is the file
// name (a renamed file is a new asset); mtime and size tell a changed file. Immutable; any thread.
class PhotoAsset {
public:
    // The asset for `name` in `folder`, or none: hidden, not a regular file, not a PNG, JPEG or BMP
    // by content (PictureFileHeader), or declaring more than the decoder's pixel budget. Reads only
    // the header's fields.
    static std::shared_ptr<const PhotoAsset> probe(const std::string& folder, const std::string& name);

    const std::string& identity() const { return identity_; }
    const std::string& path() const { return path_; }
    int64_t modificationTime() const { return mtimeNs_; }
    int64_t fileSize() const { return size_; }

    // The whole picture, upright (EXIF orientation applied); none when the file is gone or bad.
    std::shared_ptr<Bitmap> fullResolutionImage() const;

    PhotoAsset(std::string identity, std::string path, int64_t mtimeNs, int64_t size) :
        identity_(std::move(identity)),
        path_(std::move(path)),
        mtimeNs_(mtimeNs),
        size_(size)
    {
    }

private:
    std::string identity_;
    std::string path_;
    int64_t mtimeNs_;
    int64_t size_;
};

using PhotoAssetRef = std::shared_ptr<const PhotoAsset>;

} // namespace morvelt
