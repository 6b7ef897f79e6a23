#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace morvelt {

// Whether the target folder of an extraction may hold things from before the run, or was claimed
// (created empty, exclusively) by the caller for this run and so counts as made by it. A private one
// is also hidden from the user until the run succeeded and removed whole otherwise (the caller sees
// to both): its files are written under their own names at once, since no one sees them cut short.
enum class TargetFolder { MayExist, ClaimedForThisRun, PrivateToThisRun };

// Creates folders and files below one target folder for an extraction run. No symbolic link below
// the target is ever followed (a link met on the way makes that entry fail), so nothing is written
// outside it. Files are written into a temporary file beside their place and take their name, with
// the recorded mode and time, only when complete: an unnamed file (O_TMPFILE, where the file system
// has it) is linked in, or renamed over what is there under a temporary name, so an existing file is
// never left half-written. In a private target a new file is written under its name at once (an
// abandoned one is removed); only a place that is taken goes through a temporary file. Unless told otherwise it remembers what the run
// made, so that a failed run can remove exactly that. One thread; not copyable.
class ExtractionTarget {
public:
    enum class RecordMade { Yes, No };
    // With RecordMade::No nothing is remembered and removeWhatThisRunMade() removes nothing.
    explicit ExtractionTarget(std::string root, RecordMade record = RecordMade::Yes,
                              TargetFolder folder = TargetFolder::MayExist);
    ~ExtractionTarget();
    ExtractionTarget(const ExtractionTarget&) = delete;
    ExtractionTarget& operator=(const ExtractionTarget&) = delete;

    const std::string& root() const { return root_; }

    // An entry name's components below the target: empty ones (a leading "/", "//") and "." add
    // nothing, ".." removes the previous one. None when the name climbs out of the target.
    static std::optional<std::vector<std::string>> componentsOf(std::string_view name);

    // Creates the target folder with its missing intermediates when nothing is there, then opens it.
    // Later calls answer the first one's result.
    bool prepare();

    // Opens, creating as needed, the folder made of the first `count` components; -1 on failure.
    // The descriptor belongs to this object and stays valid until the next call.
    int openFolder(const std::vector<std::string>& components, size_t count);

    // A file being written at the place of `components`: a temporary file beside it, unnamed or named,
    // until commitFile puts it there. Abandoned (closed, and removed when named) by abandonFile or
    // when it goes unfinished. It uses the target's descriptor of its folder: it is committed or
    // abandoned before the target opens another folder. Movable, not copyable.
    class PendingFile {
    public:
        PendingFile() = default;
        PendingFile(PendingFile&& other) noexcept;
        PendingFile& operator=(PendingFile&& other) noexcept;
        ~PendingFile();

        int fd() const { return fd_.get(); }
        bool valid() const { return fd_.valid(); }
        // Writes all of `data`, going on after interrupted writes; false when the file takes no more.
        bool write(const void* data, size_t size);

    private:
        friend class ExtractionTarget;
        enum class Linked { Yes, Refused, Failed };
        void discard();
        // Links an unnamed file in under its name or, where something is there and `mayReplace`
        // allows it, under a temporary name to be renamed over it.
        Linked linkIn(const std::function<bool()>& mayReplace);

        FileDescriptor fd_;
        int dirFd_ = -1; // the target's descriptor of the folder it is written in; -1 once placed or discarded
        bool existed_ = false; // something was at the place (known once it is placed, or for a named file)
        std::string name_, relativePath_;
        std::string tempName_; // empty while the file is unnamed
        bool underItsName_ = false; // created under its own name in a private target
    };
    PendingFile beginFile(const std::vector<std::string>& components);
    // Opens the regular file at the place of `components` for reading, following no link; invalid
    // when there is none.
    FileDescriptor openFile(const std::vector<std::string>& components);
    // What an archive recorded of a file, applied when the file is committed.
    struct FileMetadata {
        // Permission bits; only 0777 of them count, masked by the process's umask (set-id and sticky
        // bits are never set). None: the file keeps 0666 masked by the umask.
        std::optional<mode_t> mode;
        std::optional<int64_t> mtime; // seconds since the epoch
    };
    // Closes the file and puts it in its place, with what `metadata` gives. Where something is at the
    // place already it is replaced, unless `mayReplace` answers NO: then the file is abandoned, what
    // is there stays, and the answer is still YES.
    bool commitFile(PendingFile& file, const FileMetadata& metadata, const std::function<bool()>& mayReplace = {});
    // Closes and removes the temporary file.
    void abandonFile(PendingFile& file);

    // The topmost folder created for the target itself (when the target did not exist, or was claimed
    // for this run).
    const std::optional<std::string>& createdRoot() const { return createdRoot_; }
    // Removes what this run made: the files it created, then the folders it created (below the target,
    // the target when claimed for the run, and those made above it) that this leaves empty. Whatever
    // someone else saved meanwhile stays, with the folders that hold it. Later calls to the target
    // prepare it again.
    void removeWhatThisRunMade();

    // The first `count` components joined with "/".
    static std::string joinComponents(const std::vector<std::string>& components, size_t count);

private:
    // The folder holding `relative` (below the root, following no link), with the last component in
    // `name`; -1 when it is gone. A descriptor opened on the way is held by `held`.
    int openExistingParent(const std::string& relative, FileDescriptor& held, std::string& name);

    std::string root_;
    RecordMade record_;
    mode_t umask_;
    TargetFolder folder_;
    FileDescriptor rootFd_;
    std::optional<bool> prepared_;
    bool creationModeKnown_ = false; // new files get 0666 less the umask, exactly
    std::optional<std::string> createdRoot_;
    std::vector<std::string> createdAbove_; // the target and its ancestors that prepare made, outermost first
    std::vector<std::string> createdFolders_; // relative, parents before children
    std::vector<std::string> createdFiles_; // relative
    std::vector<std::string> cachedComponents_;
    FileDescriptor cachedFd_;
};

} // namespace morvelt
