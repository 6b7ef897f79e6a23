#include "core/ZipArchive.h"

#include "core/DosTime.h"
#include "core/TemporaryFile.h"
#include "core/ZipArchiveDelegate.h"
#include "core/ZipCrypto.h"
#include "core/ZipDirectory.h"
#include "core/Utf8.h"
#include "core/ZipEndRecords.h"
#include "core/ZipEntryDecoder.h"
#include "core/ZipEntryName.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PendingTemporary.h"

#include <ioapi.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

// Files stream through this much memory, whatever their size.
constexpr size_t kBufferSize = 256 * 1024;
// The host system in the high byte of "version made by" whose external attributes hold a Unix mode.
constexpr unsigned kUnixHost = 3;

ssize_t readSome(int fd, char* buffer, size_t size)
{
    for (;;) {
        ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

std::atomic<bool> unnamedFilesUnsupported{false};

// minizip's stdio functions on the archive's own descriptor (`opaque` points at it: the file may have
// no name), with each write counted by the file layer's fault seam so that one plan covers the
// archive's writes too.
zlib_filefunc64_def writerFileFunctions(const int* fd)
{
    static const zlib_filefunc64_def stdio = [] {
        zlib_filefunc64_def functions;
        fill_fopen64_filefunc(&functions);
        return functions;
    }();
    zlib_filefunc64_def functions = stdio;
    functions.opaque = const_cast<int*>(fd);
    functions.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf {
        int copy = fcntl(*static_cast<int*>(opaque), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return nullptr;
        FILE* file = fdopen(copy, "wb");
        if (!file) close(copy);
        return file;
    };
    functions.zwrite_file = [](voidpf opaque, voidpf stream, const void* buffer, uLong size) -> uLong {
        if (FileManager::faultInjected()) return 0;
        return stdio.zwrite_file(opaque, stream, buffer, size);
    };
    return functions;
}

} // namespace

ZipArchive::~ZipArchive()
{
    discardZipFile();
    UnzipCloseFile();
    if (deflaterReady_) deflateEnd(&deflater_);
}

// MARK: - Writing

bool ZipArchive::CreateZipFile2(const std::string& path, const std::string& password)
{
    // An archive still open is dropped first: dropping it clears the password.
    if (writer_) discardZipFile();
    password_ = password;
    return CreateZipFile2(path);
}

bool ZipArchive::CreateZipFile2(const std::string& path)
{
    if (writer_) discardZipFile();
    failedEntries_ = 0;
    entriesWritten_ = 0;
    entryCloseFailed_ = false;
    // The archive grows in an unnamed file in the folder of its place, linked in only when complete,
    // so that nothing at `path` is lost when the run fails and a run cut short, even by a kill, leaves
    // nothing. Where the file system cannot make one, a hidden named file beside the place, claimed
    // exclusively and noted as a pending temporary (removed at a quit or at the next launch).
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    static const bool canLinkUnnamed = access("/proc/self/fd", X_OK) == 0;
    if (FileManager::faultInjected()) return false;
    if (canLinkUnnamed && !unnamedFilesUnsupported)
        archiveFd_.reset(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    for (int attempt = 0; !archiveFd_.valid() && attempt < 100; attempt++) {
        std::string candidate = FileManager::temporaryPathBeside(path, "zip");
        archiveFd_.reset(open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (archiveFd_.valid()) tempPath_ = std::move(candidate);
        else if (errno != EEXIST) break;
    }
    if (!archiveFd_.valid()) return false;
    if (!tempPath_.empty() && Container::current()) pendingNote_ = std::make_unique<PendingTemporary>(tempPath_);
    struct stat st;
    if (fstat(archiveFd_.get(), &st) == 0) tempDev_ = st.st_dev, tempIno_ = st.st_ino;
    archiveFdNumber_ = archiveFd_.get();
    zlib_filefunc64_def functions = writerFileFunctions(&archiveFdNumber_);
    writer_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!writer_) {
        dropArchiveFile();
        return false;
    }
    finalPath_ = path;
    return true;
}

void ZipArchive::setUnnamedFilesUnsupportedForTesting(bool unsupported)
{
    unnamedFilesUnsupported = unsupported;
}

bool ZipArchive::needsZip64(uint64_t size)
{
    constexpr uint64_t limit = 0xFFFFFFFFULL;
    if (size >= limit) return true;
    // Deflate may grow incompressible data a little, and encryption adds a 12-byte header.
    return compressBound(static_cast<uLong>(size)) + 12 >= limit;
}

ZipArchive::DosTime ZipArchive::dosTimeFor(int64_t mtime)
{
    time_t t = static_cast<time_t>(mtime);
    struct tm local {};
    if (!localtime_r(&t, &local)) {
        t = time(nullptr);
        localtime_r(&t, &local);
    }
    int year = local.tm_year + 1900;
    if (year < 1980) return {1980, 1, 1, 0, 0, 0};
    if (year > 2107) return {2107, 12, 31, 23, 59, 58};
    return {year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59) / 2 * 2};
}

bool ZipArchive::addFileToZip(const std::string& path, const std::string& newname)
{
    if (!writer_) return false;
    if (stop_ && stop_->load()) {
        failedEntries_++; // a stopped run is never finished
        return false;
    }
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    bool ok = fd.valid() && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    // The archive being written is not packed into itself.
    if (ok && st.st_dev == tempDev_ && st.st_ino == tempIno_) return false;
    if (ok) ok = writeEntry(fd.get(), static_cast<uint64_t>(st.st_size), st.st_mtime, st.st_mode & 0777, newname);
    if (!ok) {
        failedEntries_++;
        Log::line("ZipArchive", "could not add " + newname);
    }
    return ok;
}

bool ZipArchive::writeEntry(int fd, uint64_t size, int64_t mtime, mode_t mode, const std::string& newname)
{
    buffer_.resize(2 * kBufferSize);
    zip_fileinfo info{};
    auto when = dosTimeFor(mtime);
    info.tmz_date.tm_year = static_cast<uInt>(when.year);
    info.tmz_date.tm_mon = static_cast<uInt>(when.month - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(when.day);
    info.tmz_date.tm_hour = static_cast<uInt>(when.hour);
    info.tmz_date.tm_min = static_cast<uInt>(when.minute);
    info.tmz_date.tm_sec = static_cast<uInt>(when.second);
    // Every entry comes from a Unix host (version 3.0) with the file's permission bits, which
    // extraction restores; a name that is not plain ASCII carries the format's UTF-8 flag
    // (general-purpose bit 11). (unzip converts the names of MS-DOS entries from code page 437
    // whatever the flag says.)
    const bool ascii = isPlainAscii(newname);
    const uLong versionMadeBy = (kUnixHost << 8) | 30;
    info.external_fa = static_cast<uLong>(S_IFREG | mode) << 16;
    const bool encrypt = passwordCounts();
    const uLong flag = (ascii ? 0 : (1u << 11)) | (encrypt ? 1u : 0u);

    // Traditional encryption puts the CRC-32 of the whole file into its header: a first pass over
    // the file computes it.
    uLong crc = crc32(0, nullptr, 0);
    if (encrypt) {
        for (;;) {
            ssize_t n = readSome(fd, buffer_.data(), kBufferSize);
            if (n < 0) return false;
            if (n == 0) break;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer_.data()), static_cast<uInt>(n));
        }
        if (lseek(fd, 0, SEEK_SET) != 0) return false;
    }

    // The entry is deflated here, with minizip's parameters and one stream reused for every entry
    // (minizip would make and free a deflate state of some 270 KiB per entry, which made packing
    // many small files slow), and handed to minizip as raw bytes; minizip writes the headers and
    // the central directory.
    if (!deflaterReady_) {
        if (deflateInit2(&deflater_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        deflaterReady_ = true;
    } else if (deflateReset(&deflater_) != Z_OK) {
        return false;
    }
    if (zipOpenNewFileInZip4_64(writer_, newname.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, versionMadeBy,
                                flag, needsZip64(size) ? 1 : 0) != ZIP_OK)
        return false;
    entriesWritten_++; // minizip counts every entry it opened

    bool ok = true;
    std::optional<ZipCrypto> crypto;
    if (encrypt) {
        crypto.emplace(*password_);
        static thread_local std::mt19937 random{std::random_device{}()};
        unsigned char seed[10], header[ZipCrypto::headerSize];
        for (auto& b : seed) b = static_cast<unsigned char>(random() >> 7);
        crypto->makeHeader(static_cast<uint32_t>(crc), seed, header);
        ok = zipWriteInFileInZip(writer_, header, sizeof header) == ZIP_OK;
    }

    auto* in = reinterpret_cast<unsigned char*>(buffer_.data());
    auto* out = in + kBufferSize;
    uLong read = crc32(0, nullptr, 0);
    uint64_t total = 0;
    bool atEnd = false;
    while (ok && !atEnd) {
        ssize_t n = readSome(fd, reinterpret_cast<char*>(in), kBufferSize);
        if (n < 0) {
            ok = false;
            break;
        }
        atEnd = n == 0;
        read = crc32(read, in, static_cast<uInt>(n));
        total += static_cast<uint64_t>(n);
        deflater_.next_in = in;
        deflater_.avail_in = static_cast<uInt>(n);
        int result;
        do {
            deflater_.next_out = out;
            deflater_.avail_out = static_cast<uInt>(kBufferSize);
            result = deflate(&deflater_, atEnd ? Z_FINISH : Z_NO_FLUSH);
            size_t produced = kBufferSize - deflater_.avail_out;
            if (crypto) crypto->encrypt(out, produced);
            if (produced && zipWriteInFileInZip(writer_, out, static_cast<unsigned>(produced)) != ZIP_OK) ok = false;
        } while (ok && result != Z_STREAM_ERROR && (deflater_.avail_out == 0 || (atEnd && result != Z_STREAM_END)));
        if (result == Z_STREAM_ERROR) ok = false;
    }
    // A file that changed between the two passes would not match its encryption header.
    if (encrypt && read != crc) ok = false;
    if (zipCloseFileInZipRaw64(writer_, total, read) != ZIP_OK) {
        // Its directory record may be missing: the archive can no longer be finished.
        entryCloseFailed_ = true;
        ok = false;
    }
    return ok;
}

int32_t ZipArchive::addFolderToZip(const std::string& path, const std::string& pathPrefix)
{
    if (!writer_) return 0;
    std::vector<std::pair<dev_t, ino_t>> chain;
    return addFolder(path, pathPrefix, chain);
}

int32_t ZipArchive::addFolder(const std::string& path, const std::string& prefix,
                              std::vector<std::pair<dev_t, ino_t>>& chain)
{
    const bool top = chain.empty();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Below the top, a link to a file or a broken link adds nothing; a top-level folder that
        // cannot be read is a failure.
        if (top) failedEntries_++;
        return 0;
    }
    std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(chain.begin(), chain.end(), id) != chain.end()) {
        Log::line("ZipArchive", "skipped a link back to an enclosing folder: " + prefix);
        return 0;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        failedEntries_++;
        Log::line("ZipArchive", "could not list " + prefix);
        return 0;
    }
    std::vector<std::string> names;
    while (auto* item = readdir(dir)) {
        std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(dir);

    chain.push_back(id);
    int32_t count = 0;
    for (auto& name : names) {
        std::string itemPath = path + "/" + name;
        std::string entryName = prefix.empty() ? name : prefix + "/" + name;
        struct stat item;
        if (lstat(itemPath.c_str(), &item) != 0) {
            failedEntries_++;
            continue;
        }
        if (S_ISDIR(item.st_mode) || S_ISLNK(item.st_mode)) {
            count += addFolder(itemPath, entryName, chain);
        } else if (S_ISREG(item.st_mode)) {
            if (item.st_dev == tempDev_ && item.st_ino == tempIno_) continue;
            if (addFileToZip(itemPath, entryName)) count++;
        } else {
            // Pipes, sockets and devices have no content to pack (and reading a pipe could block).
            Log::line("ZipArchive", "skipped a special file: " + entryName);
        }
    }
    chain.pop_back();
    return count;
}

bool ZipArchive::CloseZipFile2()
{
    password_.reset();
    if (!writer_) return false;
    bool ok = zipClose(writer_, nullptr) == ZIP_OK && !entryCloseFailed_;
    writer_ = nullptr;
    // On disk before its name shows it: a crash never leaves a named archive without its data.
    if (ok)
        ok = completeZipEndRecords(archiveFd_.get(), entriesWritten_) && !FileManager::faultInjected() &&
            fsync(archiveFd_.get()) == 0;
    if (ok) ok = !FileManager::faultInjected() && putArchiveInPlace();
    dropArchiveFile();
    return ok;
}

bool ZipArchive::putArchiveInPlace()
{
    if (!tempPath_.empty()) {
        if (!archiveFd_.close() || rename(tempPath_.c_str(), finalPath_.c_str()) != 0) return false;
        tempPath_.clear();
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(archiveFd_.get());
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, finalPath_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    // Something is at the place: the archive takes a hidden name beside it, then replaces it.
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string candidate = FileManager::temporaryPathBeside(finalPath_, "zip");
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (rename(candidate.c_str(), finalPath_.c_str()) == 0) return true;
            unlink(candidate.c_str());
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void ZipArchive::dropArchiveFile()
{
    archiveFd_.reset(); // an unnamed file goes with its descriptor
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    tempPath_.clear();
    pendingNote_.reset();
    tempDev_ = 0, tempIno_ = 0;
}

void ZipArchive::discardZipFile()
{
    password_.reset();
    if (!writer_) return;
    zipClose(writer_, nullptr);
    writer_ = nullptr;
    dropArchiveFile();
}

// MARK: - Reading

bool ZipArchive::UnzipOpenFile(const std::string& path, const std::string& password)
{
    password_ = password;
    return UnzipOpenFile(path);
}

bool ZipArchive::UnzipOpenFile(const std::string& path)
{
    reader_ = ZipDirectory::open(path);
    return reader_ != nullptr;
}

bool ZipArchive::UnzipFileTo(const std::string& path, bool overWrite, TargetFolder folder)
{
    if (!reader_) return false;
    target_ = std::make_unique<ExtractionTarget>(path, ExtractionTarget::RecordMade::Yes, folder);
    targetWriteFailed_ = false;
    dataClaimed_.clear();
    buffer_.resize(2 * kBufferSize);
    bool haveEntry = reader_->goToFirstEntry();
    if (!haveEntry) {
        OutputErrorMessage({ZipError::Kind::NoFirstEntry});
        OutputErrorMessage({ZipError::Kind::EntryUnopenable});
        return false;
    }
    // The whole directory is checked before the first entry is written: every record must be
    // describable, and the walk must end at the directory's end with the count its end record gives.
    // An archive refused for its directory writes nothing.
    for (bool more = true; more; more = reader_->goToNextEntry()) {
        auto entry = reader_->currentEntry();
        if (!entry) {
            OutputErrorMessage({ZipError::Kind::EntryUndescribable});
            return false;
        }
        if (!reader_->localHeaderBeforeDirectory(*entry)) {
            OutputErrorMessage({ZipError::Kind::DirectoryDamaged});
            return false;
        }
    }
    if (!reader_->walkedWhole() || !reader_->goToFirstEntry()) {
        OutputErrorMessage({ZipError::Kind::DirectoryDamaged});
        return false;
    }
    bool allWritten = true;
    do {
        if (stop_ && stop_->load()) return false;
        bool stop = false;
        if (!extractEntry(overWrite, stop)) {
            if (stop) return false;
            allWritten = false;
        }
    } while (reader_->goToNextEntry());
    return allWritten;
}

bool ZipArchive::extractEntry(bool overWrite, bool& stop)
{
    // The entry's information comes first: its encryption flag decides whether the password is used,
    // so that unencrypted entries beside encrypted ones read as they are.
    auto info = reader_->currentEntry();
    if (!info) {
        OutputErrorMessage({ZipError::Kind::EntryUndescribable});
        stop = true;
        return false;
    }
    // The Unicode Path field's name goes through the same guards as a raw name.
    auto name = ZipEntryName::parse(info->unicodeName ? *info->unicodeName : info->rawName);
    // Another method (bzip2, LZMA, AES encryption...) is not damage and not a password matter: it
    // stops the run with its own error, and what was extracted stays.
    if (info->method != 0 && info->method != Z_DEFLATED) {
        OutputErrorMessage({ZipError::Kind::UnsupportedMethod, name.text, info->method});
        stop = true;
        return false;
    }
    auto dataOffset = reader_->dataOffset(*info);
    // Empty data still take a byte, so that two records naming one local header overlap.
    if (!dataOffset || !claimData(*dataOffset, *dataOffset + std::max<uint64_t>(info->compressedSize, 1))) {
        OutputErrorMessage({ZipError::Kind::EntryUnopenable, name.text});
        stop = true;
        return false;
    }

    if (name.escapes) {
        Log::line("ZipArchive", "skipped an entry that leaves the target folder: " + name.text);
        return true;
    }
    if (name.components.empty()) return true; // an empty name writes nothing
    if (name.isFolder) {
        bool ok = target_->openFolder(name.components, name.components.size()) >= 0;
        if (!ok) {
            Log::line("ZipArchive", "could not create the folder " + name.text);
            targetWriteFailed_ = true;
        }
        return ok;
    }
    if (target_->openFolder(name.components, name.components.size() - 1) < 0) {
        Log::line("ZipArchive", "could not create the folder of " + name.text);
        targetWriteFailed_ = true;
        return false;
    }
    auto file = target_->beginFile(name.components);
    if (!file.valid()) {
        Log::line("ZipArchive", "could not create " + name.text);
        targetWriteFailed_ = true;
        return false;
    }

    auto readFailure = [&] {
        target_->abandonFile(file);
        OutputErrorMessage({ZipError::Kind::DataUnreadable, name.text});
        stop = true;
        return false;
    };
    auto* in = reinterpret_cast<unsigned char*>(buffer_.data());
    auto* out = in + kBufferSize;
    uint64_t position = *dataOffset;
    uint64_t remaining = info->compressedSize;
    // Output past the declared size stops the entry at once: a small archive could otherwise fill
    // the disk before the size check at the end.
    ZipEntryDecoder decoder(info->method == Z_DEFLATED, info->uncompressedSize);
    if (info->flag & 1) {
        if (!passwordCounts() || remaining < ZipCrypto::headerSize) return readFailure();
        // The 12-byte encryption header ends with a check byte: the high byte of the CRC, or of the
        // DOS time when the sizes follow the data.
        unsigned char header[ZipCrypto::headerSize];
        if (reader_->read(position, header, sizeof header) != static_cast<int64_t>(sizeof header)) return readFailure();
        position += sizeof header;
        remaining -= sizeof header;
        decoder.startDecryption(*password_);
        decoder.decrypt(header, sizeof header);
        unsigned expected = (info->flag & 8) ? (info->dosDate >> 8) & 0xFF : (info->crc >> 24) & 0xFF;
        if (header[11] != expected) return readFailure();
    }
    bool writeFailed = false;
    while (remaining > 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, kBufferSize));
        int64_t n = reader_->read(position, in, want);
        if (n <= 0) return readFailure();
        position += static_cast<uint64_t>(n);
        remaining -= static_cast<uint64_t>(n);
        bool ok =
            decoder.feed(in, static_cast<size_t>(n), out, kBufferSize, [&](const unsigned char* data, size_t size) {
                if (!writeFailed && !file.write(data, size)) writeFailed = true;
            });
        if (!ok) {
            if (decoder.overlong()) Log::line("ZipArchive", name.text + " runs past its declared size");
            return readFailure();
        }
        if (writeFailed) break;
    }
    if (writeFailed) {
        Log::line("ZipArchive", "could not write " + name.text);
        target_->abandonFile(file);
        targetWriteFailed_ = true;
        return false;
    }
    // Data that end early, or whose check value does not match (damaged data, a stored entry read
    // with a wrong password), are read failures too: nothing corrupt is kept.
    if (!decoder.complete() || decoder.total() != info->uncompressedSize || decoder.crc() != info->crc)
        return readFailure();

    ExtractionTarget::FileMetadata metadata;
    metadata.mtime = timeFromDosDateTime(info->dosDate);
    // Permission bits are recorded by Unix hosts in the high half of the external attributes.
    mode_t recorded = static_cast<mode_t>(info->externalAttributes >> 16);
    if ((info->versionMadeBy >> 8) == kUnixHost && (S_ISREG(recorded) || (recorded & S_IFMT) == 0))
        metadata.mode = recorded & 07777;
    // Without overwrite the listener decides over a file that is at the place already.
    std::function<bool()> mayReplace;
    if (!overWrite)
        mayReplace = [&] {
            return OverWrite(target_->root() + "/" +
                             ExtractionTarget::joinComponents(name.components, name.components.size()));
        };
    if (!target_->commitFile(file, metadata, mayReplace)) {
        Log::line("ZipArchive", "could not write " + name.text);
        targetWriteFailed_ = true;
        return false;
    }
    return true;
}

bool ZipArchive::claimData(uint64_t begin, uint64_t end)
{
    auto next = dataClaimed_.lower_bound(begin);
    if (next != dataClaimed_.end() && next->first < end) return false;
    if (next != dataClaimed_.begin() && std::prev(next)->second > begin) return false;
    dataClaimed_.emplace(begin, end);
    return true;
}

bool ZipArchive::UnzipCloseFile()
{
    password_.reset();
    reader_.reset();
    return true;
}

// MARK: - Listener

void ZipArchive::OutputErrorMessage(const ZipError& error)
{
    Log::line("ZipArchive", error.text());
    if (auto delegate = delegate_.lock()) delegate->ErrorMessage(error);
}

bool ZipArchive::OverWrite(const std::string& path)
{
    if (auto delegate = delegate_.lock()) return delegate->OverWriteOperation(path);
    return true;
}

} // namespace morvelt
