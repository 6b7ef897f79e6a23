/*
 * Builds shared FileObject records from a path, an identifier or another record, derives a path's
 * display name, and hashes a record from the two fields that equality compares, so that FileSet
 * can index it.
 */
#include "core/FileObject.h"

#include <functional>

namespace morvelt {

std::string lastPathComponentOf(const std::string& path)
{
    // Trailing slashes are skipped first: for "a/b/" end is 2 and the slash before it is at 1, so
    // the result is "b".
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? std::string() : std::string("/");
    auto slash = path.rfind('/', end);
    auto start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

std::shared_ptr<FileObject> FileObject::fileWithPath(const std::string& path)
{
    auto file = std::make_shared<FileObject>();
    file->path_ = path;
    file->displayName_ = lastPathComponentOf(path);
    return file;
}

std::shared_ptr<FileObject> FileObject::folderWithPath(const std::string& path)
{
    auto folder = fileWithPath(path);
    folder->isFolder_ = true;
    return folder;
}

// Leaves path absent, so the record equals only records whose path is absent too.
std::shared_ptr<FileObject> FileObject::fileWithID(const std::string& ID, const std::string& displayName)
{
    auto file = std::make_shared<FileObject>();
    file->ID_ = ID;
    file->displayName_ = displayName;
    return file;
}

std::shared_ptr<FileObject> FileObject::folderWithID(const std::string& ID, const std::string& displayName)
{
    auto folder = fileWithID(ID, displayName);
    folder->isFolder_ = true;
    return folder;
}

std::shared_ptr<FileObject> FileObject::fileWithFile(const FileObject& file)
{
    auto copy = std::make_shared<FileObject>();
    copy->ID_ = file.ID_;
    copy->path_ = file.path_;
    copy->displayName_ = file.displayName_;
    copy->isFolder_ = file.isFolder_;
    return copy;
}

size_t FileObject::hash() const
{
    std::hash<std::string> h;
    size_t a = h(path_.value_or(std::string()));
    size_t b = h(ID_.value_or(std::string()));
    // An absent field hashes like an empty one, which only collides; isEqual still tells them
    // apart.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

} // namespace morvelt
