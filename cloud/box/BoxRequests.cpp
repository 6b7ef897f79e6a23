/*
 * Builds each Box request as a URLRequest. The path is the configured host plus escaped
 * identifiers, followed by the query or JSON body, with an Authorization header from the held
 * token added through authorized(). json() puts the JSON content type and body on top of that. The
 * upload-session requests carry a Digest header made by base64 over raw SHA-1 bytes. The
 * token-endpoint requests use OAuth2 form bodies instead, and the sign-in URL is built from
 * escaped query values.
 */
#include "cloud/box/BoxRequests.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/URL.h"
#include "platform/net/MultipartBody.h"
#include "platform/net/OAuth2.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace morvelt {

BoxEndpoints BoxEndpoints::fromSettings()
{
    auto settings = Settings::current();
    // The braces fill BoxEndpoints in field order, so the settings are listed as api, upload,
    // authorize, token.
    return {settings->string(setting::BoxAPI2Host), settings->string(setting::BoxUploadHost),
            settings->string(setting::BoxAuthorizeEndpoint), settings->string(setting::BoxTokenEndpoint)};
}

const char* boxTypeName(BoxItemType type)
{
    return type == BoxItemType::Folder ? "folder" : "file";
}

std::string BoxRequests::itemPath(const std::string& id, BoxItemType type)
{
    // Only the id is escaped; the type picks the folders or files collection.
    return std::string(type == BoxItemType::Folder ? "/folders/" : "/files/") + URL::percentEscape(id);
}

URLRequest BoxRequests::authorized(const std::string& url, const std::string& method) const
{
    URLRequest request(url);
    request.setMethod(method);
    request.setValue("Bearer " + token_, "Authorization");
    return request;
}

URLRequest BoxRequests::json(const std::string& url, const std::string& method, const std::string& body) const
{
    URLRequest request = authorized(url, method);
    request.setValue("application/json", "Content-Type");
    request.setBody(body);
    return request;
}

URLRequest BoxRequests::listItems(const std::string& folderID, const std::string& marker) const
{
    // usemarker=true asks for marker paging rather than offsets, with up to pageLimit (1000)
    // entries a page.
    std::string url = endpoints_.api + "/folders/" + URL::percentEscape(folderID) +
        "/items?fields=id,type,name&usemarker=true&limit=" + std::to_string(pageLimit);
    // The first page sends no marker; later pages pass the previous page's next_marker, escaped.
    if (!marker.empty()) url += "&marker=" + URL::percentEscape(marker);
    return authorized(url, "GET");
}

URLRequest BoxRequests::download(const std::string& fileID) const
{
    // The redirect is taken by hand so that the token never reaches the download host.
    return authorized(endpoints_.api + "/files/" + URL::percentEscape(fileID) + "/content", "GET");
}

URLRequest BoxRequests::remove(const std::string& id, BoxItemType type) const
{
    // Only folders get recursive=true, so a folder is deleted together with its contents.
    return authorized(endpoints_.api + itemPath(id, type) + (type == BoxItemType::Folder ? "?recursive=true" : ""),
                      "DELETE");
}

URLRequest BoxRequests::createFolder(const std::string& name, const std::string& parentID) const
{
    nlohmann::json body = {{"name", name}, {"parent", {{"id", parentID}}}};
    return json(endpoints_.api + "/folders", "POST", body.dump());
}

URLRequest BoxRequests::rename(const std::string& id, BoxItemType type, const std::string& newName) const
{
    nlohmann::json body = {{"name", newName}};
    return json(endpoints_.api + itemPath(id, type), "PUT", body.dump());
}

URLRequest BoxRequests::move(const std::string& id, BoxItemType type, const std::string& parentID) const
{
    nlohmann::json body = {{"parent", {{"id", parentID}}}};
    return json(endpoints_.api + itemPath(id, type), "PUT", body.dump());
}

URLRequest BoxRequests::copy(const std::string& id, BoxItemType type, const std::string& parentID,
                             const std::optional<std::string>& name) const
{
    nlohmann::json body = {{"parent", {{"id", parentID}}}};
    // Without a name the JSON has no name key at all, rather than an empty one.
    if (name) body["name"] = *name;
    return json(endpoints_.api + itemPath(id, type) + "/copy", "POST", body.dump());
}

URLRequest BoxRequests::item(const std::string& id, BoxItemType type) const
{
    return authorized(endpoints_.api + itemPath(id, type) + "?fields=id,type,name,path_collection", "GET");
}

URLRequest BoxRequests::currentUser() const
{
    return authorized(endpoints_.api + "/users/me?fields=id,login,name", "GET");
}

URLRequest BoxRequests::upload(const std::string& bodyFile, const std::string& boundary,
                               const std::optional<std::string>& fileID) const
{
    // With fileID the body becomes a new version of that file; without it, a new file whose parent
    // comes from the attributes part.
    URLRequest request = authorized(
        endpoints_.upload + (fileID ? "/files/" + URL::percentEscape(*fileID) + "/content" : "/files/content"), "POST");
    request.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
    request.setBodyFile(bodyFile);
    return request;
}

std::string BoxRequests::uploadAttributes(const std::string& name, const std::string& parentID)
{
    nlohmann::json attributes = {{"name", name}};
    // An empty parentID leaves out the parent object, which is how uploadWhole asks for a new
    // version.
    if (!parentID.empty()) attributes["parent"] = {{"id", parentID}};
    return attributes.dump();
}

bool BoxRequests::writeMultipartBody(const std::string& bodyFile, const std::string& boundary,
                                     const std::string& attributes, const std::string& sourceFile)
{
    // The attributes part comes before the file part; the file part names the form field file with
    // a fixed filename, the real name travelling in the attributes.
    return MultipartBody::write(bodyFile, boundary,
                                {"Content-Disposition: form-data; name=\"attributes\"\r\n\r\n" + attributes},
                                "Content-Disposition: form-data; name=\"file\"; filename=\"file\"\r\n"
                                "Content-Type: application/octet-stream",
                                sourceFile);
}

URLRequest BoxRequests::createUploadSession(const std::string& parentID, const std::string& name, uint64_t size,
                                            const std::optional<std::string>& fileID) const
{
    nlohmann::json body = {{"file_size", size}, {"file_name", name}};
    // A new version posts to the file's own sessions path and omits folder_id; a new file names
    // its folder in the body.
    if (fileID)
        return json(endpoints_.upload + "/files/" + URL::percentEscape(*fileID) + "/upload_sessions", "POST",
                    body.dump());
    body["folder_id"] = parentID;
    return json(endpoints_.upload + "/files/upload_sessions", "POST", body.dump());
}

URLRequest BoxRequests::uploadPart(const std::string& sessionID, const std::string& file, uint64_t offset,
                                   uint64_t length, uint64_t totalSize, std::string_view partSHA1) const
{
    URLRequest request =
        authorized(endpoints_.upload + "/files/upload_sessions/" + URL::percentEscape(sessionID), "PUT");
    request.setValue("application/octet-stream", "Content-Type");
    // The range end is inclusive: offset 0 and length 8,388,608 of a 20,000,000-byte file give
    // bytes 0-8388607/20000000.
    request.setValue("bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) + "/" +
                         std::to_string(totalSize),
                     "Content-Range");
    // partSHA1 is the raw digest, base64-encoded here: 20 bytes become 28 characters.
    request.setValue("sha=" + base64(partSHA1), "Digest");
    request.setBodyFile(file, offset, length);
    return request;
}

URLRequest BoxRequests::commitUploadSession(const std::string& sessionID, const std::string& partsJSON,
                                            const std::string& fileSHA1) const
{
    // partsJSON is spliced in verbatim, so it must already be a complete JSON array.
    URLRequest request = json(endpoints_.upload + "/files/upload_sessions/" + URL::percentEscape(sessionID) + "/commit",
                              "POST", "{\"parts\":" + partsJSON + "}");
    request.setValue("sha=" + base64(fileSHA1), "Digest");
    return request;
}

URLRequest BoxRequests::exchangeCode(const std::string& code, const std::string& clientID,
                                     const std::string& clientSecret, const std::string& redirectURI) const
{
    // Trades the sign-in code for the first token pair; the redirect URI has to be the one given
    // in authorizationURL.
    return OAuth2::tokenRequest(endpoints_.token,
                                {{"grant_type", "authorization_code"},
                                 {"code", code},
                                 {"client_id", clientID},
                                 {"client_secret", clientSecret},
                                 {"redirect_uri", redirectURI}});
}

URLRequest BoxRequests::refresh(const std::string& refreshToken, const std::string& clientID,
                                const std::string& clientSecret) const
{
    // The same form, sent with the current refresh token; BoxClient's authorizer calls this
    // through its own BoxRequests copy.
    return OAuth2::tokenRequest(endpoints_.token,
                                {{"grant_type", "refresh_token"},
                                 {"refresh_token", refreshToken},
                                 {"client_id", clientID},
                                 {"client_secret", clientSecret}});
}

std::string BoxRequests::authorizationURL(const std::string& clientID, const std::string& redirectURI,
                                          const std::string& state) const
{
    // Every value is escaped, so a redirect URI with its own query cannot add parameters to the
    // sign-in URL.
    return endpoints_.authorize + "?response_type=code&client_id=" + URL::percentEscape(clientID) +
        "&redirect_uri=" + URL::percentEscape(redirectURI) + "&state=" + URL::percentEscape(state);
}

std::string BoxRequests::base64(std::string_view bytes)
{
    // EVP_EncodeBlock writes 4 padded characters per 3 input bytes plus a terminating NUL, hence
    // the extra byte: 20 bytes need 4×7+1 = 29.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    // The returned count excludes the NUL, so the resize keeps exactly the encoded text, 28
    // characters in that example; empty input gives an empty string.
    out.resize(size_t(n));
    return out;
}

} // namespace morvelt
