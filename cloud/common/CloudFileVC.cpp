#include "cloud/common/CloudFileVC.h"

#include "core/FileObject.h"

namespace morvelt {

void CloudFileVC::open(const std::shared_ptr<FileObject>& file, const Rect& cellRect)
{
    if (leaving_) return;
    openFileCellRect_ = cellRect;
    withLocalCopy(file, LocalCopyUse::Open);
}

void CloudFileVC::saveToCameraRoll(const std::shared_ptr<FileObject>& file)
{
    if (leaving_) return;
    withLocalCopy(file, LocalCopyUse::Save);
}

void CloudFileVC::preview(const std::shared_ptr<FileObject>& file)
{
    if (leaving_ || file->isFolder()) return;
    withLocalCopy(file, LocalCopyUse::Preview);
}

void CloudFileVC::handOver(LocalCopyUse use, const std::string& localPath)
{
    auto copy = FileObject::fileWithPath(localPath);
    switch (use) {
    case LocalCopyUse::Open: return openLocalCopy(copy, openFileCellRect_);
    case LocalCopyUse::Save: return saveLocalCopy(copy);
    case LocalCopyUse::Preview: return previewLocalCopy(copy);
    }
}

} // namespace morvelt
