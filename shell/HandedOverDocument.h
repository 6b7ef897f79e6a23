#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace morvelt {

class URL;

// A document another program handed over: the platform puts it into the hand-over folder
// (Documents/"Inbox") and passes its file URL; the application moves it into its own inbox.
class HandedOverDocument {
public:
    // The path of the entry `url` names when it is a file URL of a direct entry of `handOverFolder`
    // (its resolved parent is that folder and its name one safe component); otherwise an error.
    static Result<std::string> entryPath(const URL& url, const std::string& handOverFolder);

    // Moves the entry into `inboxFolder` under its name, or, when that is taken, the first free numbered
    // name ("report 1.pdf"); never replaces (a name taken meanwhile goes on to the next number). After
    // the move the hand-over folder is removed when it is empty and the platform made it; other entries
    // in it stay. Answers the new path; on failure the document stays where it was.
    static Result<std::string> moveIntoInbox(const std::string& entry, const std::string& handOverFolder,
                                             const std::string& inboxFolder);
};

} // namespace morvelt
