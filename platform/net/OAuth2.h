#pragma once

#include "platform/net/URLRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvelt {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Helpers of the OAuth 2 sign-ins. Main thread only (states are timed on the main run loop's clock).
class OAuth2 {
public:
    static constexpr double stateLifetime = 600; // seconds

    // A fresh random `state` value (URL-safe) to send with an authorization request.
    static std::string newState();
    // Whether `state` was handed out by newState, is not older than stateLifetime and was not consumed
    // before; a state is consumed by its first check, whatever the answer.
    static bool consumeState(const std::string& state);
    // A fresh PKCE code verifier (43 URL-safe characters) and its S256 challenge (base64url of the
    // verifier's SHA-256, unpadded).
    static std::string newCodeVerifier();
    static std::string codeChallengeS256(const std::string& verifier);
    // Forgets every state (tests).
    static void resetStatesForTesting();

    // The name=value pairs of a redirect's fragment (after "#") or query (after "?", before "#"),
    // percent-unescaped with "+" read as a blank; a pair without "=" has an empty value.
    static QueryPairs fragmentParameters(std::string_view url);
    static QueryPairs queryParameters(std::string_view url);
    static QueryPairs parsePairs(std::string_view text);
    static std::optional<std::string> value(const QueryPairs& pairs, std::string_view name);

    // The pairs as an application/x-www-form-urlencoded body: name=value joined by "&", each side
    // percent-escaped (only letters, digits and "-._~" stand as they are).
    static std::string formBody(const QueryPairs& pairs);
    // A POST of `form` (as formBody) to a token endpoint, with its Content-Type and no other header.
    static URLRequest tokenRequest(const std::string& endpoint, const QueryPairs& form);
};

} // namespace morvelt
