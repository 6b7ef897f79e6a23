#pragma once

namespace morvelt {

// Which request a DataURLConnection carries.
enum class WebDavRequestType {
    FileList = 0, // PROPFIND
    Move = 1, // MOVE
    Copy = 2, // COPY
    Delete = 3, // DELETE
    CreateFolder = 4, // MKCOL
    Upload = 5, // PUT
    Download = 6, // GET
};

enum class Overwrite { No, Yes };

} // namespace morvelt
