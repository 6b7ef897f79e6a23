/*
 * Builds the URLRequests for Drive API v2 file operations, uploads and the PKCE sign-in, from
 * endpoints read from settings and one access token. Every Drive call goes through authorized,
 * which adds the bearer token; json adds a JSON body on top of that. Only fetch takes a URL from
 * outside, and it checks that URL against the token origins first. An upload is either one
 * multipart request, whose body file writeMultipartBody writes beforehand, or a resumable session:
 * startResumable, then uploadChunk for each chunk, with askUploadStatus and confirmedBytes to find
 * where to resume.
 */
#include "cloud/gdrive/GoogleDriveRequests.h"

#include "cloud/common/CloudCall.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/URL.h"
#include "platform/net/MultipartBody.h"
#include "platform/net/OAuth2.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <sstream>

namespace morvelt {

GoogleDriveEndpoints GoogleDriveEndpoints::fromSettings()
{
    auto settings = Settings::current();
    GoogleDriveEndpoints endpoints{settings->string(setting::GoogleDriveAPIHost),
                                   settings->string(setting::GoogleAuthorizeEndpoint),
                                   settings->string(setting::GoogleTokenEndpoint),
                                   settings->string(setting::GoogleScopeHost),
                                   {}};
    // The content-origins setting is a whitespace-separated list; each word becomes one origin.
    std::istringstream origins(settings->string(setting::GoogleContentOrigins));
    for (std::string origin; origins >> origin;) endpoints.contentOrigins.push_back(origin);
    return endpoints;
}

std::string GoogleDriveRequests::parentsQuery(const std::string& folderID)
{
    std::string quoted;
    for (char c : folderID) {
        // Quotes and backslashes get a leading backslash, so the ID cannot end the quoted string:
        // a'b becomes 'a\'b' in parents.
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "'" + quoted + "' in parents";
}

URLRequest GoogleDriveRequests::authorized(const std::string& url, const std::string& method) const
{
    URLRequest request(url);
    request.setMethod(method);
    // Every request built here carries the token, so the URL it is built for decides where the
    // token goes.
    request.setValue("Bearer " + token_, "Authorization");
    return request;
}

URLRequest GoogleDriveRequests::json(const std::string& url, const std::string& method, const std::string& body) const
{
    URLRequest request = authorized(url, method);
    request.setValue("application/json; charset=UTF-8", "Content-Type");
    request.setBody(body);
    return request;
}

URLRequest GoogleDriveRequests::about() const
{
    return authorized(endpoints_.api + "/drive/v2/about?fields=quotaBytesTotal,quotaBytesUsed", "GET");
}

URLRequest GoogleDriveRequests::list(const std::string& q, const std::string& pageToken) const
{
    // The query is percent-escaped as a whole; maxResults asks for up to 1000 items per page.
    std::string url =
        endpoints_.api + "/drive/v2/files?q=" + URL::percentEscape(q) + "&maxResults=" + std::to_string(maxResults);
    // The first page sends no token; later pages pass the previous page's nextPageToken.
    if (!pageToken.empty()) url += "&pageToken=" + URL::percentEscape(pageToken);
    return authorized(url, "GET");
}

std::string GoogleDriveRequests::fileMetadata(const std::string& title, const std::string& parentID)
{
    nlohmann::json metadata = {{"title", title}};
    // An empty parentID leaves out the parents member.
    if (!parentID.empty()) metadata["parents"] = nlohmann::json::array({{{"id", parentID}}});
    return metadata.dump();
}

URLRequest GoogleDriveRequests::insertFolder(const std::string& title, const std::string& parentID) const
{
    // Reuses fileMetadata's title and parents and adds the folder type, which is the same string
    // as the listing's folderType.
    nlohmann::json metadata = nlohmann::json::parse(fileMetadata(title, parentID));
    metadata["mimeType"] = "application/vnd.google-apps.folder";
    return json(endpoints_.api + "/drive/v2/files", "POST", metadata.dump());
}

URLRequest GoogleDriveRequests::insertMultipart(const std::string& bodyFile, const std::string& boundary) const
{
    URLRequest request = authorized(endpoints_.api + "/upload/drive/v2/files?uploadType=multipart", "POST");
    // The boundary must match the one writeMultipartBody used when writing the body file.
    request.setValue("multipart/related; boundary=" + boundary, "Content-Type");
    request.setBodyFile(bodyFile);
    return request;
}

bool GoogleDriveRequests::writeMultipartBody(const std::string& bodyFile, const std::string& boundary,
                                             const std::string& metadata, const std::string& sourceFile)
{
    // The body has two parts: the JSON metadata, then the content streamed from sourceFile as
    // octet-stream.
    return MultipartBody::write(bodyFile, boundary,
                                {"Content-Type: application/json; charset=UTF-8\r\n\r\n" + metadata},
                                "Content-Type: application/octet-stream", sourceFile);
}

URLRequest GoogleDriveRequests::startResumable(const std::string& metadata, uint64_t size,
                                               const std::optional<std::string>& fileID) const
{
    // With fileID, the session replaces that file's content (PUT); without it, the session creates
    // a new file (POST).
    URLRequest request = fileID
        ? json(endpoints_.api + "/upload/drive/v2/files/" + URL::percentEscape(*fileID) + "?uploadType=resumable",
               "PUT", metadata)
        : json(endpoints_.api + "/upload/drive/v2/files?uploadType=resumable", "POST", metadata);
    // These headers announce the full size and type before any chunk is sent.
    request.setValue(std::to_string(size), "X-Upload-Content-Length");
    request.setValue("application/octet-stream", "X-Upload-Content-Type");
    return request;
}

URLRequest GoogleDriveRequests::uploadChunk(const std::string& sessionURL, const std::string& file, uint64_t offset,
                                            uint64_t length, uint64_t total) const
{
    URLRequest request = authorized(sessionURL, "PUT");
    // The range end is inclusive: offset 0 and length 8 MiB of a 20 MiB file give bytes
    // 0-8388607/20971520.
    request.setValue("bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) + "/" +
                         std::to_string(total),
                     "Content-Range");
    request.setBodyFile(file, offset, length);
    return request;
}

URLRequest GoogleDriveRequests::askUploadStatus(const std::string& sessionURL, uint64_t total) const
{
    URLRequest request = authorized(sessionURL, "PUT");
    // A PUT with no body and an unknown range asks how much has arrived; the Range header of the
    // answer goes to confirmedBytes.
    request.setValue("bytes */" + std::to_string(total), "Content-Range");
    return request;
}

URLRequest GoogleDriveRequests::updateMedia(const std::string& fileID, const std::string& contentFile) const
{
    URLRequest request = authorized(
        endpoints_.api + "/upload/drive/v2/files/" + URL::percentEscape(fileID) + "?uploadType=media", "PUT");
    request.setValue("application/octet-stream", "Content-Type");
    request.setBodyFile(contentFile);
    return request;
}

URLRequest GoogleDriveRequests::patchParents(const std::string& fileID, const std::string& parentID) const
{
    // Only the parents change, and to the target alone.
    return json(endpoints_.api + "/drive/v2/files/" + URL::percentEscape(fileID), "PATCH",
                nlohmann::json{{"parents", nlohmann::json::array({{{"id", parentID}}})}}.dump());
}

URLRequest GoogleDriveRequests::rename(const std::string& fileID, const std::string& title) const
{
    return json(endpoints_.api + "/drive/v2/files/" + URL::percentEscape(fileID), "PATCH",
                nlohmann::json{{"title", title}}.dump());
}

URLRequest GoogleDriveRequests::copy(const std::string& fileID, const std::string& title,
                                     const std::string& parentID) const
{
    // The copy's title and parent come from fileMetadata, so an empty parentID sends no parents.
    return json(endpoints_.api + "/drive/v2/files/" + URL::percentEscape(fileID) + "/copy", "POST",
                fileMetadata(title, parentID));
}

URLRequest GoogleDriveRequests::remove(const std::string& fileID) const
{
    return authorized(endpoints_.api + "/drive/v2/files/" + URL::percentEscape(fileID), "DELETE");
}

std::vector<std::string> GoogleDriveEndpoints::tokenOrigins() const
{
    // The API host comes first, then each content origin in settings order.
    std::vector<std::string> origins{api};
    origins.insert(origins.end(), contentOrigins.begin(), contentOrigins.end());
    return origins;
}

bool GoogleDriveRequests::mayCarryToken(const std::string& url) const
{
    // A URL whose origin matches none of these is refused, as CloudCall::sameOriginAsOneOf
    // decides.
    return CloudCall::sameOriginAsOneOf(url, endpoints_.tokenOrigins());
}

std::optional<URLRequest> GoogleDriveRequests::fetch(const std::string& url) const
{
    // A URL taken from a response gets the token only when its origin is allowed; otherwise no
    // request is built.
    if (!mayCarryToken(url)) return std::nullopt;
    return authorized(url, "GET");
}

std::string GoogleDriveRequests::authorizationURL(const std::string& clientID, const std::string& redirectURI,
                                                  const std::string& state, const std::string& challenge) const
{
    // access_type=offline asks for a refresh token. The challenge is the S256 form of the verifier
    // that is later passed to exchangeCode.
    return endpoints_.authorize + "?response_type=code&client_id=" + URL::percentEscape(clientID) +
        "&redirect_uri=" + URL::percentEscape(redirectURI) +
        "&scope=" + URL::percentEscape(endpoints_.scopeHost + "/auth/drive") + "&state=" + URL::percentEscape(state) +
        "&code_challenge=" + URL::percentEscape(challenge) + "&code_challenge_method=S256&access_type=offline";
}

URLRequest GoogleDriveRequests::exchangeCode(const std::string& code, const std::string& verifier,
                                             const std::string& clientID, const std::string& clientSecret,
                                             const std::string& redirectURI) const
{
    // The verifier must be the one whose challenge went into authorizationURL, and the redirect
    // URI must be the same one.
    return OAuth2::tokenRequest(endpoints_.token,
                                {{"grant_type", "authorization_code"},
                                 {"code", code},
                                 {"code_verifier", verifier},
                                 {"client_id", clientID},
                                 {"client_secret", clientSecret},
                                 {"redirect_uri", redirectURI}});
}

URLRequest GoogleDriveRequests::refresh(const std::string& refreshToken, const std::string& clientID,
                                        const std::string& clientSecret) const
{
    // Trades the stored refresh token for a new access token at the token endpoint.
    return OAuth2::tokenRequest(endpoints_.token,
                                {{"grant_type", "refresh_token"},
                                 {"refresh_token", refreshToken},
                                 {"client_id", clientID},
                                 {"client_secret", clientSecret}});
}

uint64_t GoogleDriveRequests::confirmedBytes(const std::optional<std::string>& range)
{
    // No Range header means nothing was stored, so the upload restarts at byte 0.
    if (!range) return 0;
    auto dash = range->rfind('-');
    // Only a range starting at byte 0 counts; any other form gives 0.
    if (!range->starts_with("bytes=0-") || dash == std::string::npos) return 0;
    uint64_t last = 0;
    auto [end, error] = std::from_chars(range->data() + dash + 1, range->data() + range->size(), last);
    // "bytes=0-1048575" gives 1048576. A missing or non-numeric end, as in "bytes=0-" or
    // "bytes=0-12x", gives 0.
    return error == std::errc() && end == range->data() + range->size() ? last + 1 : 0;
}

} // namespace morvelt
