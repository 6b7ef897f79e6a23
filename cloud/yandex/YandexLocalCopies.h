#pragma once

#include <optional>
#include <string>

namespace morvelt {

class FileObject;

// Where local copies of Yandex Disk files live: <cache>/yandex/<remote path>/<display name>, the
// remote path percent-escaped into one folder name ("/a/b.txt" -> "%2Fa%2Fb.txt"), or its SHA-256 in
// hexadecimal when the escaped form is too long for a name. Two remote files of one name never share a
// copy. Any thread.
class YandexLocalCopies {
public:
    explicit YandexLocalCopies(std::string cacheFolder);

    // The folder that holds every copy.
    const std::string& root() const { return root_; }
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
    static std::string folderName(const std::string& remotePath);
    // Longest escaped form kept readable.
    static constexpr size_t maximumReadableName = 200;

private:
    std::string root_;
};

} // namespace morvelt
