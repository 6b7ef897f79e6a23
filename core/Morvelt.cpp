#include "core/Morvelt.h"

#include "core/FileObject.h"
#include "core/MorveltDelegate.h"
#include "core/RarExtractor.h"
#include "core/ZipArchive.h"
#include "platform/foundation/Path.h"

#include <set>
#include <unistd.h>

namespace morvelt {

std::shared_ptr<Morvelt> Morvelt::create()
{
    return std::shared_ptr<Morvelt>(new Morvelt);
}

bool Morvelt::zip(const std::optional<FileSet>& files, const std::optional<std::string>& zipPath,
                  const std::optional<std::string>& password)
{
    if (!zipPath || !files || files->empty()) return false;
    ZipArchive archive;
    archive.setDelegate(weak_from_this());
    archive.setStopFlag(stop_);
    bool created = password ? archive.CreateZipFile2(*zipPath, *password) : archive.CreateZipFile2(*zipPath);
    if (!created) return false;
    bool ok = true;
    // Two records of one display name (from different folders) would make entries that extraction
    // merges or replaces: the later one gets a numbered name.
    std::set<std::string> taken;
    auto isTaken = [&](const std::string& name) { return taken.count(name) > 0; };
    for (auto& record : *files) {
        if (!record->path()) {
            ok = false;
            continue;
        }
        std::string name = record->displayName();
        if (isTaken(name)) name = Path::numberedName(name, isTaken);
        taken.insert(name);
        if (record->isFolder()) archive.addFolderToZip(*record->path(), name);
        else archive.addFileToZip(*record->path(), name);
    }
    // A file that could not be packed makes the whole archive a failure: it is not left behind.
    if (!ok || archive.failedEntries() > 0) {
        archive.discardZipFile();
        return false;
    }
    return archive.CloseZipFile2();
}

namespace {

// A claimed folder that a failed run leaves empty goes (rmdir removes only an empty folder).
void releaseClaimedFolder(TargetFolder folder, const std::string& path)
{
    if (folder != TargetFolder::MayExist) rmdir(path.c_str());
}

} // namespace

bool Morvelt::unZip(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& to,
                    const std::optional<std::string>& password, TargetFolder folder)
{
    if (!to) return false;
    if (!file || !file->path()) {
        releaseClaimedFolder(folder, *to);
        return false;
    }
    ZipArchive archive;
    archive.setDelegate(weak_from_this());
    archive.setStopFlag(stop_);
    bool opened = password ? archive.UnzipOpenFile(*file->path(), *password) : archive.UnzipOpenFile(*file->path());
    bool result = false;
    if (opened) {
        pathToUnZip_ = to;
        zipFile_ = file;
        readFailed_ = false;
        result = archive.UnzipFileTo(*to, false, folder);
        // When the disk failed part-way in a folder claimed for this run, what the run put there goes,
        // so no half-extracted folder is left to look complete.
        if (!result && !readFailed_ && folder != TargetFolder::MayExist && archive.targetWriteFailed())
            if (auto* target = archive.extractionTarget()) target->removeWhatThisRunMade();
        if (readFailed_) {
            // Remove only what this run made: the files and folders it added, and the target folder
            // when the run made or claimed it and nothing else is left in it.
            if (auto* target = archive.extractionTarget()) target->removeWhatThisRunMade();
            if (auto delegate = delegate_.lock()) delegate->unZipError(zipFile_);
        }
    }
    archive.UnzipCloseFile();
    if (!result) releaseClaimedFolder(folder, *to);
    return result;
}

void Morvelt::ErrorMessage(const ZipError& error)
{
    if (error.kind == ZipError::Kind::DataUnreadable) readFailed_ = true;
}

bool Morvelt::unRar(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& to, TargetFolder folder)
{
    if (!to) return false;
    if (!file || !file->path()) {
        releaseClaimedFolder(folder, *to);
        return false;
    }
    bool result = RarExtractor::extract(*file->path(), *to, stop_, folder);
    if (!result) releaseClaimedFolder(folder, *to);
    return result;
}

} // namespace morvelt
