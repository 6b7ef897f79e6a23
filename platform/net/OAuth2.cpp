/*
 * Helpers for an OAuth 2 authorization flow with PKCE: random verifiers and their SHA-256
 * challenges in unpadded base64url, and random states kept with their creation time and accepted
 * once. They also parse form-encoded query and fragment pairs and build a form-encoded POST token
 * request. All states live in one process-wide map; newState prunes expired entries, and
 * consumeState removes the one it checks.
 */
#include "platform/net/OAuth2.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>

#include "platform/foundation/RandomBytes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"

#include <map>

namespace morvelt {

namespace {

// Handed-out states and when they were made.
std::map<std::string, double>& states()
{
    static std::map<std::string, double> issued;
    return issued;
}

std::string unescapeFormText(std::string_view text)
{
    // Form encoding writes spaces as '+', so '+' becomes a space before percent-unescaping, while
    // a literal plus arrives as %2B. When unescaping fails, the text keeps only the '+'
    // replacement.
    std::string plus(text);
    for (auto& c : plus)
        if (c == '+') c = ' ';
    return URL::percentUnescape(plus).value_or(plus);
}

} // namespace

namespace {

std::string base64url(const unsigned char* bytes, size_t length)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (size_t i = 0; i < length; i += 3) {
        // Three bytes form a 24-bit chunk, with missing bytes as zero, and 6-bit groups are taken
        // from the top. characters is the remaining bytes times 4/3 rounded up, capped at 4, with
        // no '=' padding: 1 byte left gives 2 characters, 2 give 3.
        const uint32_t chunk = uint32_t(bytes[i]) << 16 | (i + 1 < length ? uint32_t(bytes[i + 1]) << 8 : 0) |
            (i + 2 < length ? uint32_t(bytes[i + 2]) : 0);
        const size_t characters = std::min<size_t>(4, (length - i) * 4 / 3 + ((length - i) * 4 % 3 != 0));
        for (size_t c = 0; c < characters; ++c) out += alphabet[(chunk >> (18 - 6 * c)) & 63];
    }
    return out;
}

} // namespace

std::string OAuth2::newCodeVerifier()
{
    unsigned char bytes[32];
    randomBytes(bytes, sizeof bytes);
    // 32 bytes come out as 43 characters: ten full groups make 40, and the last 2 bytes make 3.
    return base64url(bytes, sizeof bytes);
}

std::string OAuth2::codeChallengeS256(const std::string& verifier)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-256 gives 32 bytes, so the challenge is 43 characters long too.
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return base64url(digest, length);
}

std::string OAuth2::newState()
{
    unsigned char bytes[24];
    randomBytes(bytes, sizeof bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string state;
    // 24 random bytes become 48 lowercase hex digits, high nibble first.
    for (unsigned char b : bytes) {
        state += digits[b >> 4];
        state += digits[b & 15];
    }
    double now = RunLoop::main().now();
    // States older than stateLifetime are dropped here, so ones never consumed do not pile up.
    std::erase_if(states(), [now](auto& entry) { return now - entry.second > stateLifetime; });
    states()[state] = now;
    return state;
}

bool OAuth2::consumeState(const std::string& state)
{
    auto it = states().find(state);
    if (it == states().end()) return false;
    // A found state is erased whether fresh or not, so each is accepted at most once; a stale one
    // answers false.
    bool fresh = RunLoop::main().now() - it->second <= stateLifetime;
    states().erase(it);
    return fresh;
}

void OAuth2::resetStatesForTesting()
{
    states().clear();
}

QueryPairs OAuth2::parsePairs(std::string_view text)
{
    QueryPairs pairs;
    while (!text.empty()) {
        // Pieces between '&' are split at their first '='. Empty pieces are skipped, and a piece
        // without '=' gets an empty value: "a=1&&b" gives (a, 1) and (b, "").
        auto end = text.find('&');
        std::string_view pair = text.substr(0, end);
        if (!pair.empty()) {
            auto equals = pair.find('=');
            if (equals == std::string_view::npos) pairs.emplace_back(unescapeFormText(pair), "");
            else
                pairs.emplace_back(unescapeFormText(pair.substr(0, equals)), unescapeFormText(pair.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pairs;
}

QueryPairs OAuth2::fragmentParameters(std::string_view url)
{
    auto hash = url.find('#');
    return hash == std::string_view::npos ? QueryPairs{} : parsePairs(url.substr(hash + 1));
}

QueryPairs OAuth2::queryParameters(std::string_view url)
{
    // The fragment is cut off first so that a '?' inside it is not taken for the query.
    url = url.substr(0, url.find('#'));
    auto question = url.find('?');
    return question == std::string_view::npos ? QueryPairs{} : parsePairs(url.substr(question + 1));
}

std::optional<std::string> OAuth2::value(const QueryPairs& pairs, std::string_view name)
{
    // With duplicate names the first pair wins.
    for (auto& [key, value] : pairs)
        if (key == name) return value;
    return std::nullopt;
}

std::string OAuth2::formBody(const QueryPairs& pairs)
{
    std::string body;
    for (const auto& [name, value] : pairs) {
        if (!body.empty()) body += '&';
        // Both names and values are percent-escaped, and pairs are joined by '&' in their given
        // order.
        body += URL::percentEscape(name) + '=' + URL::percentEscape(value);
    }
    return body;
}

URLRequest OAuth2::tokenRequest(const std::string& endpoint, const QueryPairs& form)
{
    URLRequest request(endpoint);
    request.setMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setBody(formBody(form));
    return request;
}

} // namespace morvelt
