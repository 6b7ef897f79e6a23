#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace morvelt {

class Container;

// A hidden temporary that a copy, an extraction or a new archive is written into before it is renamed
// into place (named by FileManager::temporaryPathBeside with the tag "paste", "move", "extract" or "zip"). While it lives, a note of its
// path stays in the container's caches folder ("pending-paste-*"), so that the next launch removes what a
// crash left behind; a normal quit asks every running copy to stop (they remove their temporaries)
// and waits for them. Thread-safe.
class PendingTemporary {
public:
    // Notes `path` (a name made by FileManager::temporaryPathBeside) in the current container's caches folder.
    explicit PendingTemporary(std::string path);
    // Drops the note; the temporary itself is the owner's to place or remove.
    ~PendingTemporary();
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

    // True once the application is quitting: the copy stops and removes its temporary.
    static const std::atomic<bool>* stopFlag();
    // Stops every running copy and waits, at most `bound`, until each has dropped its note. Answers
    // whether none was left running.
    static bool stopAllAndWait(std::chrono::milliseconds bound);
    // Removes the temporaries a crashed run noted in `container`'s caches folder, and the notes. Answers how
    // many temporaries were removed. A note is trusted with nothing: only an item whose path lies below
    // the container's home, is reached through real folders (no link on the way) and is named as one of
    // our temporaries (isTemporaryName) is removed; a note that is not a short regular file, or names
    // anything else, is dropped and logged. A caches folder that is a link is left alone.
    static int removeLeftovers(const Container& container);

    // Whether `name` is one that FileManager::temporaryPathBeside makes with a tag of the noted kinds:
    // ".<name>.<tag>-<8 letters or digits>". A new kind of noted temporary adds its tag to the list in
    // PendingTemporary.cpp.
    static bool isTemporaryName(std::string_view name);

    // Lets copies run again (tests that quit more than once).
    static void resetForTesting();

private:
    std::string note_; // the note's path, empty when it could not be written
};

} // namespace morvelt
