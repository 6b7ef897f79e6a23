#pragma once

#include "cloud/common/LocalCopy.h"

#include <optional>
#include <string>

namespace morvelt {

class FileObject;

// Where local copies of Yandex Disk files live: the store's LocalCopy keyed by the remote path
// (<cache>/yandex/%2Fa%2Fb.txt/b.txt). A record whose name is not one safe component has no copy.
// Any thread.
class YandexLocalCopies {
public:
    explicit YandexLocalCopies(std::string cacheFolder);

    // The folder that holds every copy.
    const std::string& root() const { return copies_.root(); }
    // The copy of a remote file; none for a record without a path or without a safe name.
    std::optional<std::string> pathFor(const FileObject& file) const;
    // Makes the folder of a copy; answers whether it is there.
    bool prepare(const std::string& copyPath) const;
    // Forgets the copy of a remote file; a folder's copies are all forgotten (they are not indexed).
    void drop(const std::string& remotePath, bool isFolder) const;
    void dropAll() const;
    // A new, unique path for a temporary file inside the root (its folder made).
    std::string temporaryFile() const;

    // The folder name for a remote path (a closing slash does not count).
    static std::string folderName(const std::string& remotePath) { return LocalCopy::keyFolder(remotePath); }

private:
    LocalCopy copies_;
};

} // namespace morvelt
