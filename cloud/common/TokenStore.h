#pragma once

#include <optional>
#include <string>

namespace morvelt {

// A cloud service's sign-in, as kept between runs.
struct StoredTokens {
    std::string accessToken;
    std::string refreshToken;
    double expiresAt = 0; // seconds since the epoch; 0 when unknown
    std::string accountID;
};

// The one keychain item of a service ("Morvelt: <service>"), holding its tokens as JSON. Tokens live
// there and nowhere else: nothing here logs them or puts them into an error text. Main thread only.
class TokenStore {
public:
    explicit TokenStore(std::string service);

    const std::string& itemName() const { return itemName_; }
    // The stored tokens; none when there is no item or it cannot be read (not JSON, or members of other
    // types than stored), which reads as signed out.
    std::optional<StoredTokens> load() const;
    bool store(const StoredTokens& tokens) const;
    // The tokens of an item's text; none when it is not JSON or holds members of other types.
    static std::optional<StoredTokens> parse(const std::string& text);
    void remove() const;

private:
    std::string itemName_;
};

} // namespace morvelt
