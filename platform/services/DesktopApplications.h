#pragma once

#include "platform/services/DesktopEntry.h"

#include <string>
#include <vector>

namespace morvelt {

// The desktop's file types and the applications that open them, read from the XDG folders at each call
// ($XDG_DATA_HOME, else ~/.local/share, then $XDG_DATA_DIRS, else /usr/local/share:/usr/share; the
// mimeapps.list files of $XDG_CONFIG_HOME and those data folders). Any thread.
class DesktopApplications {
public:
    // The file's type by its name from shared-mime-info's globs (mime/globs2 of the data folders:
    // highest weight first, then the longest pattern; case-insensitive unless marked "cs"), else by its
    // extension from Mime, else "application/octet-stream".
    static std::string mimeTypeForFile(const std::string& path);

    // The applications whose entries list `mimeType`: the mimeapps.list defaults for it first (in their
    // order), then the others in data-folder order, then by id. An id found in an earlier folder hides
    // later ones; hidden entries, entries that need a terminal (Terminal=true), entries whose TryExec
    // program is not installed, the associations mimeapps.list removes and `excludedId` (our own entry)
    // are left out. Each applications folder is walked once per folder (no link loops, a depth bound);
    // an entry larger than a desktop entry can sensibly be is skipped.
    static std::vector<DesktopEntry> handlersForType(const std::string& mimeType,
                                                     const std::string& excludedId = "morvelt.desktop");

    // The data folders in order of precedence.
    static std::vector<std::string> dataFolders();
};

} // namespace morvelt
