#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// One item of a Box folder, as the 2.0 API lists it.
struct BoxEntry {
    std::string id;
    std::string name;
    std::string type; // "folder", "file" or "web_link"
    std::vector<std::string> pathCollection; // the identifiers of its ancestors, root first, when given
    bool isFolder() const { return type == "folder"; }
};

struct BoxItemsPage {
    std::vector<BoxEntry> entries;
    std::string nextMarker; // empty on the last page
};

struct BoxTokens {
    std::string accessToken;
    std::string refreshToken;
};

// The signed-in user as it is kept on disk: no token.
struct BoxUser {
    std::string id;
    std::string login;
    std::string name;
};

struct BoxUploadSession {
    std::string id;
    uint64_t partSize = 0;
    uint64_t totalParts = 0;
};

// Reads the JSON answers of the Box 2.0 API and its token endpoint. Each answers none when the body
// does not parse or lacks what the answer needs.
namespace BoxAnswers {
std::optional<BoxItemsPage> itemsPage(const std::string& body);
// An item answer (create, copy, rename, move) or the first entry of an upload answer.
std::optional<BoxEntry> item(const std::string& body);
std::optional<BoxTokens> tokens(const std::string& body);
std::optional<BoxUser> user(const std::string& body);
std::optional<BoxUploadSession> uploadSession(const std::string& body);
// The "part" object of an uploaded part's answer, as JSON text for the commit.
std::optional<std::string> uploadedPart(const std::string& body);
// The error's code: "code" of an API error ("item_name_in_use"), "error" of an OAuth error
// ("invalid_grant"); empty when the body says neither.
std::string errorCode(const std::string& body);

std::string userJSON(const BoxUser& user);
} // namespace BoxAnswers

} // namespace morvelt
