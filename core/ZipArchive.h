#pragma once

#include "core/ExtractionTarget.h"
#include "core/ZipDirectory.h"
#include "core/ZipError.h"
#include "platform/foundation/PendingTemporary.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace morvelt {

class ZipArchiveDelegate;

// Writes a new zip archive from files and folders on disk, or extracts every entry of one into a
// folder; the system's only code that touches the zip format. Writing: zlib deflates (and ZipCrypto
// encrypts) each entry, minizip writes the archive around the raw bytes. Reading walks the central
// directory itself (ZipDirectory) and inflates with zlib.
//
// Used by one thread from creation to destruction; every operation is synchronous and the delegate
// is called on that thread. A password counts only when it is not empty; it is given to the library
// as its UTF-8 bytes. Entries are classic zip entries (deflate, traditional PKWARE encryption, DOS
// dates in local time); an entry that may reach 4 GiB gets the Zip64 extension, minizip adds Zip64
// records for entries placed past 4 GiB, and the archive ends with the Zip64 end record whenever a
// classic field of the end record cannot hold its value (65,535 entries or more, for one).
class ZipArchive {
public:
    ZipArchive() = default;
    // Discards an archive still open for writing (an unfinished archive is never put in place) and
    // closes one open for reading.
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Writing. The archive is written to an unnamed file in the folder of `path` (where the file
    // system refuses one, a hidden named file beside it, noted as a pending temporary), which takes
    // the name `path`, replacing whatever is there, only when CloseZipFile2 succeeds;
    // discardZipFile() drops it instead.
    bool CreateZipFile2(const std::string& path);
    bool CreateZipFile2(const std::string& path, const std::string& password);
    // Adds the files below `path` (hidden ones too, links to folders followed) with entry names
    // `pathPrefix`/relative path; answers the number of files added. Folders get no entries.
    int32_t addFolderToZip(const std::string& path, const std::string& pathPrefix);
    // Adds one file as entry `newname`; YES when it was read whole, written and closed.
    bool addFileToZip(const std::string& path, const std::string& newname);
    // Writes the central directory and puts the archive in place; NO when none is open, an entry could
    // not be closed (its directory record may be missing), or writing fails.
    bool CloseZipFile2();
    // Closes the archive being written without putting it in place, and removes it.
    void discardZipFile();
    // Makes CreateZipFile2 take the named file, as where the file system refuses unnamed ones (tests).
    static void setUnnamedFilesUnsupportedForTesting(bool unsupported);
    // Files that could not be read or written since CreateZipFile2 (they have no complete entry).
    int failedEntries() const { return failedEntries_; }

    // Reading.
    bool UnzipOpenFile(const std::string& path);
    bool UnzipOpenFile(const std::string& path, const std::string& password);
    // Extracts every entry below `path`. The central directory is checked whole first: a record that
    // cannot be read (EntryUndescribable), or a walk that ends before the entries its end record
    // counts or before its end (DirectoryDamaged), answers NO with nothing written. Then NO at the
    // first entry that cannot be opened (also one whose data overlap an earlier entry's: records
    // sharing data are how zip bombs unpack far more than the archive holds) or read (a read failure,
    // also a check-value mismatch or content past the declared size, reports
    // ZipError::Kind::DataUnreadable and stops; another compression method or AES encryption reports
    // UnsupportedMethod and stops), and NO at the end when a file could not be created or written
    // whole. A stop flag that turns true stops the run between entries with NO.
    // With TargetFolder::ClaimedForThisRun the existing folder at `path` counts as made by the run.
    bool UnzipFileTo(const std::string& path, bool overWrite, TargetFolder folder = TargetFolder::MayExist);
    bool UnzipCloseFile();
    // A flag read before each entry is extracted or added (a quit sets it): a stopped extraction
    // answers NO, a stopped archive counts a failed entry and is not finished. None by default.
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    // What the last UnzipFileTo made, for the caller that must undo it after a read failure.
    ExtractionTarget* extractionTarget() const { return target_.get(); }
    // Whether the last UnzipFileTo failed to create or write something below its target (a full disk,
    // an I/O error), as opposed to an archive that could not be read.
    bool targetWriteFailed() const { return targetWriteFailed_; }

    // Logs the error's text and hands the error to the listener.
    void OutputErrorMessage(const ZipError& error);
    bool OverWrite(const std::string& path);

    std::weak_ptr<ZipArchiveDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ZipArchiveDelegate> delegate) { delegate_ = std::move(delegate); }

    // Whether an entry of `size` uncompressed bytes needs the Zip64 extension: when it, or its
    // deflated form in the worst case plus the encryption header, may reach 0xFFFFFFFF bytes.
    static bool needsZip64(uint64_t size);
    // The broken-down local time stored in an entry's DOS fields for a modification time: two-second
    // resolution, clamped to the range the fields can hold (1980-01-01 00:00:00 to 2107-12-31 23:59:58).
    struct DosTime {
        int year, month, day, hour, minute, second;
    }; // month 1-12
    static DosTime dosTimeFor(int64_t mtime);

private:
    bool passwordCounts() const { return password_ && !password_->empty(); }
    int32_t addFolder(const std::string& path, const std::string& prefix, std::vector<std::pair<dev_t, ino_t>>& chain);
    bool writeEntry(int fd, uint64_t size, int64_t mtime, mode_t mode, const std::string& newname);
    bool extractEntry(bool overWrite, bool& stop);
    // Records the bytes [begin, end) as one entry's data; NO when they overlap an earlier entry's.
    bool claimData(uint64_t begin, uint64_t end);

    void* writer_ = nullptr; // zipFile
    std::unique_ptr<ZipDirectory> reader_;
    std::optional<std::string> password_;
    std::weak_ptr<ZipArchiveDelegate> delegate_;
    const std::atomic<bool>* stop_ = nullptr;

    // Closes the archive's file and removes it, unless it was put in place.
    void dropArchiveFile();
    bool putArchiveInPlace();

    FileDescriptor archiveFd_; // the archive being written, unnamed unless tempPath_ is set
    int archiveFdNumber_ = -1; // what minizip's open function reads
    std::unique_ptr<PendingTemporary> pendingNote_; // for a named archive file
    std::string finalPath_, tempPath_;
    dev_t tempDev_ = 0;
    ino_t tempIno_ = 0;
    int failedEntries_ = 0;
    uint64_t entriesWritten_ = 0;
    bool entryCloseFailed_ = false;
    bool targetWriteFailed_ = false;
    std::unique_ptr<ExtractionTarget> target_;
    std::map<uint64_t, uint64_t> dataClaimed_; // the extraction's entries' data: begin -> end
    std::vector<char> buffer_;
    z_stream deflater_{};
    bool deflaterReady_ = false;
};

} // namespace morvelt
