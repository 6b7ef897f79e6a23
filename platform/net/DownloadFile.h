#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/net/NetError.h"
#include "platform/net/URLRequest.h"

#include <memory>
#include <optional>
#include <string>

namespace morvelt {

// The file a download's body is written into until it is complete, then put at its destination.
//
// Where the destination's file system allows it the file is unnamed (O_TMPFILE in the destination's
// folder) and takes its name only when put in place, so a download cut off, even by a kill, leaves
// nothing behind. Elsewhere it is a named file in the container's folder for download leftovers
// (removed at the next launch), or beside the destination when that folder is on another file system
// or reached only through a link.
// Either way it gets the mode of any new file of the user: 0666 less the umask.
//
// Destroying it before putInPlace succeeded removes what it wrote. Any one thread at a time.
class DownloadFile {
public:
    // Opens the file for a body bound for `destination`; none with `error` set when it cannot.
    static std::unique_ptr<DownloadFile> open(const std::string& destination, NetError& error);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    int fd() const { return fd_.get(); }
    bool isUnnamed() const { return name_.empty(); }
    // Flushes what was written to the disk; NO with `error` set when that failed.
    bool flush(NetError& error);
    // Gives the complete file the name `destination`, replacing what is there or not as asked; NO
    // with `error` set otherwise. The file is then removed, unless the name was taken and not to be
    // replaced: it may then be put in place under another name.
    bool putInPlace(const std::string& destination, ReplaceExisting replace, NetError& error);

    // Where named download files wait: "downloads" in the container's temporary folder. It is used only
    // when reached from the container through real folders, never through a link.
    static std::string leftoverFolder();
    // Removes what earlier runs left in that folder (at launch, before any download starts), below the
    // real container only: a link on the way is not followed (the error says so). A missing folder is
    // success.
    static Result<void> removeLeftovers();

private:
    DownloadFile(FileDescriptor fd, FileDescriptor folder, std::string name) :
        fd_(std::move(fd)),
        folder_(std::move(folder)),
        name_(std::move(name))
    {
    }
    void discard();

    FileDescriptor fd_;
    // The folder (opened for walking only) and name of a named file until it is put in place; none for
    // an unnamed one.
    FileDescriptor folder_;
    std::string name_;
};

} // namespace morvelt
