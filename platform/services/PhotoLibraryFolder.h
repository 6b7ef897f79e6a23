#pragma once

#include <string>

namespace morvelt {

// Where the photo library lives: the setting PHOTO_LIBRARY_FOLDER when set, else the user's Pictures
// folder (XDG_PICTURES_DIR of the user's user-dirs.dirs, when it exists and is not the home itself),
// else Media/Photos in the application's container. The one resolver for every reader of the library.
// Thread-safe.
class PhotoLibraryFolder {
public:
    static std::string path();
};

} // namespace morvelt
