#include "cloud/dropbox/DropboxSession.h"

#include "shell/AppDelegate.h"
#include "shell/Notifications.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/URL.h"
#include "platform/net/OAuth2.h"
#include "platform/services/SystemBrowser.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace morvelt {

namespace {

std::shared_ptr<DropboxSession>& sharedSession()
{
    static std::shared_ptr<DropboxSession> session;
    return session;
}

std::string form(const QueryPairs& pairs)
{
    std::string body;
    for (const auto& [name, value] : pairs) {
        if (!body.empty()) body += '&';
        body += URL::percentEscape(name) + '=' + URL::percentEscape(value);
    }
    return body;
}

double secondsSinceEpoch()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::shared_ptr<DropboxSession> DropboxSession::create(std::string appKey, std::string appSecret, bool wholeDropbox)
{
    return std::shared_ptr<DropboxSession>(new DropboxSession(std::move(appKey), std::move(appSecret), wholeDropbox));
}

DropboxSession::DropboxSession(std::string appKey, std::string appSecret, bool wholeDropbox) :
    appKey_(std::move(appKey)),
    appSecret_(std::move(appSecret)),
    wholeDropbox_(wholeDropbox)
{
}

std::shared_ptr<DropboxSession> DropboxSession::shared()
{
    auto& session = sharedSession();
    if (!session) {
        const auto settings = Settings::current();
        setShared(create(settings->string(setting::DropboxAppKey), settings->string(setting::DropboxAppSecret), true));
    }
    return session;
}

void DropboxSession::setShared(std::shared_ptr<DropboxSession> session)
{
    sharedSession() = session;
    DropboxSignIn::setShared(session);
}

std::vector<std::string> DropboxSession::origins() const
{
    const auto settings = Settings::current();
    return {settings->string(setting::DropboxAPIHost), settings->string(setting::DropboxContentHost),
            settings->string(setting::DropboxTokenEndpoint)};
}

bool DropboxSession::isLinked() const
{
    if (exchange_) return false;
    auto tokens = store_.load();
    return tokens && !tokens->refreshToken.empty();
}

bool DropboxSession::link()
{
    const std::string endpoint = Settings::current()->string(setting::DropboxAuthorizeEndpoint);
    if (appKey_.empty() || endpoint.empty()) {
        Log::line("DropboxSession", "Cannot sign in: the Dropbox app key or authorize endpoint setting is empty");
        return false;
    }
    const std::string verifier = OAuth2::newCodeVerifier();
    const std::string state = OAuth2::newState();
    // One pending sign-in: a newer link replaces the verifier and state of an older one.
    pendingVerifier_ = verifier;
    pendingState_ = state;
    lastAuthorizeURL_ = endpoint + "?" +
        form({{"client_id", appKey_},
              {"response_type", "code"},
              {"code_challenge", OAuth2::codeChallengeS256(verifier)},
              {"code_challenge_method", "S256"},
              {"token_access_type", "offline"},
              {"redirect_uri", redirectURI()},
              {"state", state}});
    if (!SystemBrowser::openURL(lastAuthorizeURL_)) {
        Log::line("DropboxSession", "Could not open the sign-in page in the system browser");
        return false;
    }
    return true;
}

void DropboxSession::unlink()
{
    store_.remove();
}

bool DropboxSession::handleOpenURL(const URL& url)
{
    if (url.scheme() != "db-" + appKey_ || appKey_.empty()) return false;
    const auto parameters = OAuth2::queryParameters(url.absoluteString());
    const auto state = OAuth2::value(parameters, "state");
    const auto code = OAuth2::value(parameters, "code");
    // Only the pending sign-in's state counts, once; anything else leaves an earlier sign-in alone.
    if (!pendingState_ || !state || *state != *pendingState_ || !OAuth2::consumeState(*state)) {
        Log::line("DropboxSession", "A Dropbox return without the pending sign-in's state");
        return false;
    }
    const std::string verifier = *pendingVerifier_;
    pendingState_.reset();
    pendingVerifier_.reset();
    if (OAuth2::value(parameters, "error") || !code || code->empty()) {
        Log::line("DropboxSession", "The Dropbox sign-in was not granted");
        return false;
    }
    exchangeCode(*code, verifier);
    return true;
}

void DropboxSession::exchangeCode(const std::string& code, const std::string& verifier)
{
    URLRequest request(Settings::current()->string(setting::DropboxTokenEndpoint));
    request.setMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setBody(form({{"code", code},
                          {"grant_type", "authorization_code"},
                          {"code_verifier", verifier},
                          {"client_id", appKey_},
                          {"redirect_uri", redirectURI()}}));
    std::weak_ptr<DropboxSession> weak = weak_from_this();
    exchange_ = CloudCall::start(std::move(request), origins(), {}, [weak](const CloudAnswer& answer) {
        auto self = weak.lock();
        if (!self) return;
        self->exchange_.reset();
        if (!answer.succeeded() || !self->storeTokenAnswer(answer.body, {})) {
            Log::line("DropboxSession", "The Dropbox sign-in code was refused");
            return;
        }
        std::shared_ptr<void> app = AppDelegate::shared();
        NotificationCenter::defaultCenter().post(DB_LINK_NOTIFICATION, app.get());
    });
}

bool DropboxSession::storeTokenAnswer(const std::string& body, const std::string& keptRefreshToken)
{
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains("access_token") || !json["access_token"].is_string()) return false;
    StoredTokens tokens;
    tokens.accessToken = json["access_token"].get<std::string>();
    tokens.refreshToken = json.value("refresh_token", keptRefreshToken);
    if (tokens.refreshToken.empty()) return false;
    if (json.contains("expires_in") && json["expires_in"].is_number())
        tokens.expiresAt = secondsSinceEpoch() + json["expires_in"].get<double>();
    tokens.accountID = json.value("account_id", std::string());
    if (tokens.accountID.empty())
        if (auto old = store_.load()) tokens.accountID = old->accountID;
    return store_.store(tokens);
}

std::string DropboxSession::accessToken()
{
    auto tokens = store_.load();
    return tokens ? tokens->accessToken : std::string();
}

void DropboxSession::refreshAccessToken(std::function<void(bool)> done)
{
    std::weak_ptr<DropboxSession> weak = weak_from_this();
    refresh_.request(
        [weak](std::function<void(bool)> finish) {
            auto self = weak.lock();
            auto tokens = self ? self->store_.load() : std::nullopt;
            if (!tokens || tokens->refreshToken.empty()) return finish(false);
            URLRequest request(Settings::current()->string(setting::DropboxTokenEndpoint));
            request.setMethod("POST");
            request.setValue("application/x-www-form-urlencoded", "Content-Type");
            request.setBody(form({{"grant_type", "refresh_token"},
                                  {"refresh_token", tokens->refreshToken},
                                  {"client_id", self->appKey_}}));
            const std::string kept = tokens->refreshToken;
            self->refreshCall_ = CloudCall::start(
                std::move(request), self->origins(), {}, [weak, finish, kept](const CloudAnswer& answer) {
                    auto self = weak.lock();
                    if (!self) return finish(false);
                    self->refreshCall_.reset();
                    finish(answer.succeeded() && self->storeTokenAnswer(answer.body, kept));
                });
        },
        std::move(done));
}

void DropboxSession::authorizationRefused()
{
    if (!store_.load()) return; // told already
    Log::line("DropboxSession", "Dropbox refused the sign-in; it is forgotten");
    store_.remove();
    if (auto delegate = delegate_.lock()) delegate->sessionDidReceiveAuthorizationFailure(*this);
}

} // namespace morvelt
