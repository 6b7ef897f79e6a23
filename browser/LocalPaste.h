#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace morvelt {

// How a local item reaches its paste destination, on any thread.
//
// Without overwrite the item is copied or moved to `to`, which must be free: nothing is ever replaced
// or merged into. With overwrite (`to` is a listed name the user chose to replace) nothing is deleted
// first: the copy, or the moved source, goes to a temporary beside `to`, and FileManager::replaceItem
// puts it in place once complete; a move across file systems removes its source only after its copy is
// in place. On a failure before that point the source and the old target stay as they were and no
// temporary is left. A folder never goes into itself or its sub-folder, and a target that is the source
// or holds it is refused before anything is touched.
class LocalPaste {
public:
    enum class Mode { Copy, Move };
    static Result<void> paste(const std::string& from, const std::string& to, Mode mode, bool overwrite);

private:
    static Result<void> replace(const std::string& from, const std::string& to, Mode mode);
};

} // namespace morvelt
