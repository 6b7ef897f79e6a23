#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace morvelt {

// How a local item reaches its paste destination, on any thread.
//
// Nothing is ever written under the destination name until it is complete: a copy (also the copy of a
// move across file systems) is written to a hidden temporary beside `to`, noted as pending (the next
// launch removes it after a crash; a quit stops it), synced, and only then renamed into place. Without
// overwrite `to` must be free: nothing is replaced or merged into. With overwrite (`to` is a listed name
// the user chose to replace) FileManager::replaceItem swaps the complete item in and removes the old
// one whole, read-only folders included (an old item this user could not remove whole fails the paste
// before anything is touched), so nothing of either stays hidden beside `to`. A move across file
// systems removes nothing of its source until its copy is in place; when the source then cannot go
// entirely, the paste is complete and says that part of the source was left. On a failure before that
// point the source and the old target stay as they were and no temporary is left. A folder never goes
// into itself or its sub-folder, and a target that is the source or holds it is refused before anything
// is touched.
class LocalPaste {
public:
    enum class Mode { Copy, Move };
    enum class Outcome {
        Complete,
        // Moved: the item is complete at `to`, but some of the source could not be removed.
        SourceLeft,
    };
    static Result<Outcome> paste(const std::string& from, const std::string& to, Mode mode, bool overwrite);

private:
    static Result<Outcome> copyThenPlace(const std::string& from, const std::string& to, Mode mode, bool replacing);
};

} // namespace morvelt
