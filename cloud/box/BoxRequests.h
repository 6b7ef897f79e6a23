#pragma once

#include "platform/net/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morvelt {

// Where the Box calls go: the 2.0 API, the upload host and the sign-in endpoints.
struct BoxEndpoints {
    std::string api; // BOX_API2_HOST
    std::string upload; // BOX_UPLOAD_HOST
    std::string authorize; // BOX_AUTHORIZE_ENDPOINT
    std::string token; // BOX_TOKEN_ENDPOINT

    static BoxEndpoints fromSettings();
};

// The Box item type of a record: "folder" or "file".
enum class BoxItemType { File, Folder };
const char* boxTypeName(BoxItemType type);

// Builds the requests of the Box 2.0 API. Identifiers and names go into paths and bodies escaped, so
// a name from a listing or the user never changes a path. The access token goes only to the API and
// upload hosts ("Authorization: Bearer"); a plain value, copy freely.
class BoxRequests {
public:
    BoxRequests(BoxEndpoints endpoints, std::string accessToken) :
        endpoints_(std::move(endpoints)),
        token_(std::move(accessToken))
    {
    }

    static constexpr int pageLimit = 1000;

    // GET /folders/{id}/items, marker paging; `marker` is the previous page's next_marker.
    URLRequest listItems(const std::string& folderID, const std::string& marker = {}) const;
    // GET /files/{id}/content; the answer is a 302 to the download host, fetched without the token.
    URLRequest download(const std::string& fileID) const;
    // DELETE /files/{id}, or /folders/{id}?recursive=true.
    URLRequest remove(const std::string& id, BoxItemType type) const;
    // POST /folders.
    URLRequest createFolder(const std::string& name, const std::string& parentID) const;
    // PUT /files|folders/{id} with a new name, or a new parent.
    URLRequest rename(const std::string& id, BoxItemType type, const std::string& newName) const;
    URLRequest move(const std::string& id, BoxItemType type, const std::string& parentID) const;
    // POST /files|folders/{id}/copy into `parentID`, named `name` when given.
    URLRequest copy(const std::string& id, BoxItemType type, const std::string& parentID,
                    const std::optional<std::string>& name) const;
    // GET /files|folders/{id} with its name, type and ancestors.
    URLRequest item(const std::string& id, BoxItemType type) const;
    // GET /users/me.
    URLRequest currentUser() const;

    // Multipart POST /files/content (a new file) or /files/{id}/content (a new version of `fileID`);
    // the body is `bodyFile`, written by writeMultipartBody with `boundary`.
    URLRequest upload(const std::string& bodyFile, const std::string& boundary,
                      const std::optional<std::string>& fileID) const;
    // The attributes part of an upload: the name and, for a new file, the parent.
    static std::string uploadAttributes(const std::string& name, const std::string& parentID);
    // Writes the multipart body of an upload to `bodyFile`, copying `sourceFile` through in pieces.
    static bool writeMultipartBody(const std::string& bodyFile, const std::string& boundary,
                                   const std::string& attributes, const std::string& sourceFile);

    // Chunked upload: POST /files/upload_sessions (or /files/{id}/upload_sessions for a new version),
    // PUT /files/upload_sessions/{sid} per part with its Content-Range and SHA-1 Digest, POST
    // /files/upload_sessions/{sid}/commit with the parts and the whole file's Digest.
    URLRequest createUploadSession(const std::string& parentID, const std::string& name, uint64_t size,
                                   const std::optional<std::string>& fileID) const;
    // A part is `length` bytes of `file` from `offset`, streamed from the file; `partSHA1` is their SHA-1.
    URLRequest uploadPart(const std::string& sessionID, const std::string& file, uint64_t offset, uint64_t length,
                          uint64_t totalSize, std::string_view partSHA1) const;
    URLRequest commitUploadSession(const std::string& sessionID, const std::string& partsJSON,
                                   const std::string& fileSHA1) const;

    // The token endpoint's requests (form bodies; the secret goes only there).
    URLRequest exchangeCode(const std::string& code, const std::string& clientID, const std::string& clientSecret,
                            const std::string& redirectURI) const;
    URLRequest refresh(const std::string& refreshToken, const std::string& clientID,
                       const std::string& clientSecret) const;
    // The page the browser opens to sign in.
    std::string authorizationURL(const std::string& clientID, const std::string& redirectURI,
                                 const std::string& state) const;

    static std::string base64(std::string_view bytes);

private:
    URLRequest authorized(const std::string& url, const std::string& method) const;
    URLRequest json(const std::string& url, const std::string& method, const std::string& body) const;
    static std::string itemPath(const std::string& id, BoxItemType type);

    BoxEndpoints endpoints_;
    std::string token_;
};

} // namespace morvelt
