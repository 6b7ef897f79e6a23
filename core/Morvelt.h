#pragma once

#include "core/ExtractionTarget.h"
#include "core/FileSet.h"
#include "core/ZipArchiveDelegate.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class FileObject;
class MorveltDelegate;

// The archive engine: packs records into a new zip archive, extracts a zip archive (with or without
// a password) and extracts a RAR archive. Every operation is synchronous and meant for one background
// thread at a time; the delegate is called on that thread and must hop to the main queue itself.
class Morvelt : public ZipArchiveDelegate, public std::enable_shared_from_this<Morvelt> {
public:
    static std::shared_ptr<Morvelt> create();

    // One entry per file record (its displayName), and for a folder record one entry per file below
    // it (displayName/relative path). NO when the path or set is absent, the set is empty, the archive
    // cannot be created, or any file cannot be read or written; then no archive is left at `zipPath`.
    bool zip(const std::optional<FileSet>& files, const std::optional<std::string>& zipPath,
             const std::optional<std::string>& password);
    // Extracts the archive at the record's path into `to` (created when missing). YES when every
    // entry was extracted. A read failure (wrong or missing password, damaged data) removes what the
    // run made and tells the delegate unZipError before answering NO.
    //
    // With TargetFolder::ClaimedForThisRun the caller made `to` for this run (the numbered-name
    // claim): a read failure removes what the run put there, and any failure then removes the folder
    // when it is left empty, so that the next try can claim the same name. What another program saved
    // there meanwhile stays.
    bool unZip(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& to,
               const std::optional<std::string>& password, TargetFolder folder = TargetFolder::MayExist);
    // Extracts the RAR archive at the record's path into `to`; YES when every entry was extracted.
    // A folder claimed for this run is removed on failure when it is left empty.
    bool unRar(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& to,
               TargetFolder folder = TargetFolder::MayExist);

    // A flag every run reads between entries: when it turns true (a quit) the run stops and answers NO.
    // None by default.
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

    // ZipArchiveDelegate
    // Notes a read failure, which unZip answers after the reader returns.
    void ErrorMessage(const ZipError& error) override;

    const std::optional<std::string>& pathToUnZip() const { return pathToUnZip_; }
    void setPathToUnZip(std::optional<std::string> path) { pathToUnZip_ = std::move(path); }
    const std::shared_ptr<FileObject>& zipFile() const { return zipFile_; }
    void setZipFile(std::shared_ptr<FileObject> file) { zipFile_ = std::move(file); }
    std::weak_ptr<MorveltDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<MorveltDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    Morvelt() = default;

    std::optional<std::string> pathToUnZip_;
    std::shared_ptr<FileObject> zipFile_;
    std::weak_ptr<MorveltDelegate> delegate_;
    const std::atomic<bool>* stop_ = nullptr;
    bool readFailed_ = false; // the extraction under way met ZipError::Kind::DataUnreadable
};

} // namespace morvelt
