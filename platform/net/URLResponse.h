#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvelt {

// The status line and header fields of an HTTP answer.
struct URLResponse {
    int statusCode = 0;
    std::string url; // the URL that answered (after redirects)
    std::vector<std::pair<std::string, std::string>> headers;

    // The first field of that name, any case.
    std::optional<std::string> value(const std::string& field) const;
};

// A server's request for credentials (a 401 with "WWW-Authenticate"), offered to the delegate.
struct AuthenticationChallenge {
    URLResponse response;
    std::string scheme; // the first scheme offered, as written ("Basic")
    std::string realm;
    std::string host;
    int port = 0;
    int previousFailureCount = 0; // credentials answered to this request and refused so far
};

struct Credential {
    std::string user;
    std::string password;
};

} // namespace morvelt
