#pragma once

#include "platform/net/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// Where the Drive calls go and who may receive the token.
struct GoogleDriveEndpoints {
    std::string api; // GOOGLE_DRIVE_API_HOST ("https://www.googleapis.com")
    std::string authorize; // GOOGLE_AUTHORIZE_ENDPOINT
    std::string token; // GOOGLE_TOKEN_ENDPOINT
    std::string scopeHost; // GOOGLE_SCOPE_HOST
    std::vector<std::string> contentOrigins; // GOOGLE_CONTENT_ORIGINS, "*." for any subdomain

    static GoogleDriveEndpoints fromSettings();
    // Where the token may go: the API host and the content origins.
    std::vector<std::string> tokenOrigins() const;
};

// Builds the requests of the Drive API v2 and of the installed-app sign-in (PKCE). The token is sent
// only over https to the API host or one of the content origins. A plain value; copy freely.
class GoogleDriveRequests {
public:
    GoogleDriveRequests(GoogleDriveEndpoints endpoints, std::string accessToken) :
        endpoints_(std::move(endpoints)),
        token_(std::move(accessToken))
    {
    }

    static constexpr int maxResults = 1000;
    static constexpr uint64_t multipartLimit = uint64_t(5) << 20; // larger uploads are resumable
    static constexpr uint64_t chunkSize = uint64_t(8) << 20;

    // "'ID' in parents", the identifier quoted for the query language.
    static std::string parentsQuery(const std::string& folderID);

    URLRequest about() const;
    URLRequest list(const std::string& q, const std::string& pageToken = {}) const;
    URLRequest insertFolder(const std::string& title, const std::string& parentID) const;
    // Multipart insert (metadata and content), the body written by writeMultipartBody.
    URLRequest insertMultipart(const std::string& bodyFile, const std::string& boundary) const;
    static std::string fileMetadata(const std::string& title, const std::string& parentID);
    static bool writeMultipartBody(const std::string& bodyFile, const std::string& boundary,
                                   const std::string& metadata, const std::string& sourceFile);
    // Resumable upload: the session (a new file, or new content of `fileID`), each chunk (`length` bytes
    // of `file` from `offset`, streamed from the file), and the question how much arrived.
    URLRequest startResumable(const std::string& metadata, uint64_t size,
                              const std::optional<std::string>& fileID) const;
    URLRequest uploadChunk(const std::string& sessionURL, const std::string& file, uint64_t offset, uint64_t length,
                           uint64_t total) const;
    URLRequest askUploadStatus(const std::string& sessionURL, uint64_t total) const;
    // "files.update" with new content, small enough for one request.
    URLRequest updateMedia(const std::string& fileID, const std::string& contentFile) const;
    // "files.patch" of the parents alone: the item then has `parentID` as its one parent (a move).
    URLRequest patchParents(const std::string& fileID, const std::string& parentID) const;
    URLRequest rename(const std::string& fileID, const std::string& title) const;
    URLRequest copy(const std::string& fileID, const std::string& title, const std::string& parentID) const;
    URLRequest remove(const std::string& fileID) const;
    // An authorized fetch of a listed URL; none when that URL may not receive the token.
    std::optional<URLRequest> fetch(const std::string& url) const;
    bool mayCarryToken(const std::string& url) const;

    // Sign-in: the page to open (scope GOOGLE_SCOPE_HOST + "/auth/drive"), the code exchange with its
    // verifier, the refresh.
    std::string authorizationURL(const std::string& clientID, const std::string& redirectURI, const std::string& state,
                                 const std::string& codeChallenge) const;
    URLRequest exchangeCode(const std::string& code, const std::string& verifier, const std::string& clientID,
                            const std::string& clientSecret, const std::string& redirectURI) const;
    URLRequest refresh(const std::string& refreshToken, const std::string& clientID,
                       const std::string& clientSecret) const;

    // The first byte not yet stored, read from a 308's "Range: bytes=0-N" (0 without one).
    static uint64_t confirmedBytes(const std::optional<std::string>& range);

private:
    URLRequest authorized(const std::string& url, const std::string& method) const;
    URLRequest json(const std::string& url, const std::string& method, const std::string& body) const;

    GoogleDriveEndpoints endpoints_;
    std::string token_;
};

} // namespace morvelt
