#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <functional>
#include <optional>
#include <string>

namespace morvelt {

// A new file claimed under a random name, for writing what later replaces its target by a rename.
struct TemporaryFile {
    FileDescriptor fd; // open for writing
    std::string name; // as given to openat: relative to the folder, or `prefix`'s path
};

// Creates `prefix` + random digits + `suffix` in the folder open at `dirFd` (AT_FDCWD: `prefix` may
// hold a folder path) exclusively: never an existing file, never through a link; mode 0666 less the
// umask. A name that is taken is tried again with other digits; none when no name could be claimed.
std::optional<TemporaryFile> createTemporaryFile(int dirFd, const std::string& prefix, const std::string& suffix);

// Claims `prefix` + random digits + `suffix` with `claim`, which answers false with errno set when it
// fails and must never take a name that exists; a name that is taken (EEXIST) is tried again with
// other digits. The claimed name, or none.
std::optional<std::string> claimTemporaryName(const std::string& prefix, const std::string& suffix,
                                              const std::function<bool(const std::string& name)>& claim);

} // namespace morvelt
