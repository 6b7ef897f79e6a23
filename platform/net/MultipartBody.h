#pragma once

#include <string>
#include <vector>

namespace morvelt {

// Writes a multipart request body into a file (0600), so that an upload streams it from disk instead
// of holding the content in memory: each leading part is its header lines, a blank line and its
// content; the last part is `fileHeaders` followed by the bytes of `sourceFile`, copied in pieces.
// Answers NO when the source cannot be read or the body cannot be written whole.
class MultipartBody {
public:
    static bool write(const std::string& bodyFile, const std::string& boundary,
                      const std::vector<std::string>& leadingParts, const std::string& fileHeaders,
                      const std::string& sourceFile);
};

} // namespace morvelt
