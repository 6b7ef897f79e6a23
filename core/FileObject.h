#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

// The one record every store uses for its files and folders. Records are shared (std::shared_ptr)
// and compared by path and identifier only (see isEqual). Made on the main thread or by a worker
// while the main thread waits; a background task that works on a record only reads it.
class FileObject {
public:
    FileObject() = default;

    // `path` = the text; `displayName` = its last component ("/" for "/").
    static std::shared_ptr<FileObject> fileWithPath(const std::string& path);
    static std::shared_ptr<FileObject> folderWithPath(const std::string& path);
    static std::shared_ptr<FileObject> fileWithID(const std::string& ID, const std::string& displayName);
    static std::shared_ptr<FileObject> folderWithID(const std::string& ID, const std::string& displayName);
    // Copies ID, path, displayName and isFolder; pasteName is not copied.
    static std::shared_ptr<FileObject> fileWithFile(const FileObject& file);

    const std::optional<std::string>& pasteName() const { return pasteName_; }
    void setPasteName(std::optional<std::string> pasteName) { pasteName_ = std::move(pasteName); }
    bool isFolder() const { return isFolder_; }
    void setIsFolder(bool isFolder) { isFolder_ = isFolder; }
    const std::optional<std::string>& path() const { return path_; }
    void setPath(std::optional<std::string> path) { path_ = std::move(path); }
    const std::string& displayName() const { return displayName_; }
    void setDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
    const std::optional<std::string>& ID() const { return ID_; }
    void setID(std::optional<std::string> ID) { ID_ = std::move(ID); }

    // Equal when the paths are both absent or equal and the identifiers are both absent or equal;
    // isFolder, displayName and pasteName take no part.
    bool isEqual(const FileObject& other) const { return path_ == other.path_ && ID_ == other.ID_; }
    bool operator==(const FileObject& other) const { return isEqual(other); }
    // From path and identifier alone (absent counts as empty), so equal records hash alike.
    size_t hash() const;

private:
    std::optional<std::string> pasteName_;
    bool isFolder_ = false;
    std::optional<std::string> path_;
    std::string displayName_;
    std::optional<std::string> ID_;
};

// The text after the last "/", trailing slashes ignored; "/" for a path made only of slashes.
std::string lastPathComponentOf(const std::string& path);

} // namespace morvelt

template<>
struct std::hash<morvelt::FileObject> {
    size_t operator()(const morvelt::FileObject& file) const { return file.hash(); }
};
