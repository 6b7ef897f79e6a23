/*
 * Implements the authorizer that cloud calls consult. The access token is read fresh from the
 * TokenStore on each use. A refresh sends the stored refresh token through the service's
 * RefreshRequest as a CloudCall of its own, run under refresh_. Its answer is merged over the old
 * tokens by tokensFromAnswer, written back to the keychain, and mapped to a RefreshOutcome by
 * outcomeOf. A refusal removes the stored item and then runs the signedOut callback.
 */
#include "cloud/common/TokenAuthorizer.h"

#include "cloud/common/JsonFields.h"

#include "platform/foundation/RunLoop.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace morvelt {

namespace {

// Wall-clock seconds with a fraction, on the same scale as StoredTokens::expiresAt.
double secondsSinceEpoch()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

TokenAuthorizer::TokenAuthorizer(TokenStore store, RefreshRequest refreshRequest, std::function<void()> signedOut) :
    store_(std::move(store)),
    refreshRequest_(std::move(refreshRequest)),
    signedOut_(std::move(signedOut))
{
}

void TokenAuthorizer::start(const std::shared_ptr<TokenAuthorizer>& authorizer, URLRequest request,
                            std::vector<std::string> origins, CloudCall::Completion done,
                            CloudCall::Retryable retryable)
{
    if (authorizer->accessToken().empty()) {
        // Posted rather than called here, so done never runs inside start itself; the error has
        // code 0 and no request is sent.
        RunLoop::main().post([done = std::move(done)] {
            CloudAnswer none;
            none.error = NetError{CloudCall::errorDomain, 0, "Not signed in"};
            done(none);
        });
        return;
    }
    CloudCall::start(std::move(request), std::move(origins), authorizer, std::move(done), std::move(retryable));
}

std::string TokenAuthorizer::accessToken()
{
    // Nothing is cached: each call reads the keychain, so a pair stored by a refresh is used by
    // the next request.
    auto tokens = store_.load();
    return tokens ? tokens->accessToken : std::string();
}

void TokenAuthorizer::refreshAccessToken(std::function<void(RefreshOutcome)> done)
{
    refresh_.request(
        [this](TokenRefresh::Done finish) {
            // The refresh token is read when the refresh work runs, not when refreshAccessToken
            // was called.
            auto tokens = store_.load();
            if (!tokens || tokens->refreshToken.empty()) return finish(RefreshOutcome::Refused); // nothing to renew
            // Counted before the request goes out, so a refresh that later fails still counts.
            ++*refreshCount_;
            // The answer is handled without this object: it may be gone by then, and the new pair
            // must be kept all the same.
            CloudCall::start(refreshRequest_(tokens->refreshToken), {}, {},
                             [store = store_, previous = *tokens, finish](const CloudAnswer& answer) {
                                 // A failed answer or an unusable body gives no tokens; stored is
                                 // true only when both the parse and the keychain write succeed.
                                 auto fresh =
                                     answer.succeeded() ? tokensFromAnswer(answer.body, previous) : std::nullopt;
                                 finish(outcomeOf(answer, fresh && store.store(*fresh)));
                             });
        },
        std::move(done));
}

void TokenAuthorizer::authorizationRefused()
{
    // With no item, or one that load cannot read, this returns: nothing is removed and signedOut_
    // does not run, so a second refusal reports nothing.
    if (!store_.load()) return; // told already
    store_.remove();
    if (signedOut_) signedOut_();
}

std::optional<StoredTokens> TokenAuthorizer::tokensFromAnswer(const std::string& body, const StoredTokens& previous)
{
    // Parsed without throwing; whether the body was usable is decided by fields.ok() below.
    auto json = nlohmann::json::parse(body, nullptr, false);
    JsonFields fields(json);
    StoredTokens tokens = previous;
    tokens.accessToken = fields.text("access_token");
    tokens.refreshToken = fields.text("refresh_token", previous.refreshToken);
    // The -1 default marks a missing expires_in, which keeps previous.expiresAt; for example,
    // expires_in 3600 read at 1000.5 gives 4600.5.
    if (const double expiresIn = fields.number("expires_in", -1); expiresIn >= 0)
        tokens.expiresAt = secondsSinceEpoch() + expiresIn;
    tokens.accountID = fields.text("account_id", previous.accountID);
    if (!fields.ok()) return std::nullopt;
    // Checked after merging, so an empty previous refresh token together with none in the answer
    // also gives none.
    if (tokens.accessToken.empty() || tokens.refreshToken.empty()) return std::nullopt;
    return tokens;
}

RefreshOutcome TokenAuthorizer::outcomeOf(const CloudAnswer& answer, bool stored)
{
    if (stored) return RefreshOutcome::Refreshed;
    // A 400 or 401 that arrived as an answer is a refusal; a transport error, a 500, or a 200
    // whose tokens could not be parsed or stored gives Failed.
    if (!answer.error && (answer.status() == 400 || answer.status() == 401)) return RefreshOutcome::Refused;
    return RefreshOutcome::Failed;
}

} // namespace morvelt
