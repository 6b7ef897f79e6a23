/*
 * Signs in to Dropbox with OAuth2 PKCE and hands out its tokens. link opens the authorize page
 * with a fresh verifier and state. handleOpenURL takes the browser's return only when it carries
 * the pending state, and exchangeCode trades the code for tokens, stores them and posts the link
 * notification. The TokenAuthorizer member keeps the tokens in the "Dropbox" TokenStore and
 * refreshes them with refreshRequest; when the sign-in is refused, it logs and tells the delegate.
 * sharedSession holds one process-wide session, which shared() creates on first use from settings.
 */
#include "cloud/dropbox/DropboxSession.h"

#include "shell/AppDelegate.h"
#include "shell/Notifications.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URL.h"
#include "platform/net/OAuth2.h"
#include "platform/services/SystemBrowser.h"

#include <algorithm>
#include <cctype>

namespace morvelt {

namespace {

// An `error` code as it may go into the log: the service's codes are lower-case letters and "_".
std::string logSafe(const std::string& error)
{
    // Anything longer than 64 characters, empty, or containing other characters is logged as a
    // fixed placeholder instead of the service's text.
    const bool plain = !error.empty() && error.size() <= 64 &&
        std::all_of(error.begin(), error.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
    return plain ? error : "(unexpected)";
}

std::shared_ptr<DropboxSession>& sharedSession()
{
    static std::shared_ptr<DropboxSession> session;
    return session;
}

} // namespace

std::shared_ptr<DropboxSession> DropboxSession::create(std::string appKey, std::string appSecret, bool wholeDropbox)
{
    return std::shared_ptr<DropboxSession>(new DropboxSession(std::move(appKey), std::move(appSecret), wholeDropbox));
}

DropboxSession::DropboxSession(std::string appKey, std::string appSecret, bool wholeDropbox) :
    appKey_(std::move(appKey)),
    appSecret_(std::move(appSecret)),
    wholeDropbox_(wholeDropbox),
    authorizer_(
        TokenStore("Dropbox"), [this](const std::string& refreshToken) { return refreshRequest(refreshToken); },
        [this] {
            Log::line("DropboxSession", "Dropbox refused the sign-in; it is forgotten");
            if (auto delegate = delegate_.lock()) delegate->sessionDidReceiveAuthorizationFailure(*this);
        })
{
}

std::shared_ptr<DropboxSession> DropboxSession::shared()
{
    auto& session = sharedSession();
    if (!session) {
        const auto settings = Settings::current();
        // setShared also hands the new session to DropboxSignIn.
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
    // CloudCall is given these origins as the hosts the session's requests may go to.
    return {settings->string(setting::DropboxAPIHost), settings->string(setting::DropboxContentHost),
            settings->string(setting::DropboxTokenEndpoint)};
}

bool DropboxSession::isLinked() const
{
    // A code exchange still out means not linked, even while an older pair is stored.
    if (exchange_) return false;
    auto tokens = authorizer_.store().load();
    // Being linked needs a non-empty refresh token; an access token alone does not count.
    return tokens && !tokens->refreshToken.empty();
}

bool DropboxSession::link(std::function<void()> browserFailed)
{
    const std::string endpoint = Settings::current()->string(setting::DropboxAuthorizeEndpoint);
    // Without an app key or an endpoint, nothing is opened and the caller gets false.
    if (appKey_.empty() || endpoint.empty()) {
        Log::line("DropboxSession", "Cannot sign in: the Dropbox app key or authorize endpoint setting is empty");
        return false;
    }
    const std::string verifier = OAuth2::newCodeVerifier();
    const std::string state = OAuth2::newState();
    // One pending sign-in: a newer link replaces the verifier and state of an older one.
    pendingVerifier_ = verifier;
    pendingState_ = state;
    // The URL asks for an authorization code with the S256 challenge of the verifier, offline
    // access and the state; it is kept in lastAuthorizeURL_.
    lastAuthorizeURL_ = endpoint + "?" +
        OAuth2::formBody({{"client_id", appKey_},
                          {"response_type", "code"},
                          {"code_challenge", OAuth2::codeChallengeS256(verifier)},
                          {"code_challenge_method", "S256"},
                          {"token_access_type", "offline"},
                          {"redirect_uri", redirectURI()},
                          {"state", state}});
    std::weak_ptr<DropboxSession> weak = weak_from_this();
    SystemBrowser::openURL(lastAuthorizeURL_, [weak, state, browserFailed = std::move(browserFailed)] {
        auto self = weak.lock();
        // A sign-in that returned or was replaced meanwhile is not this browser's any more.
        if (!self || self->pendingState_ != state) return;
        Log::line("DropboxSession", "Could not open the sign-in page in the system browser");
        if (browserFailed) browserFailed();
    });
    return true;
}

bool DropboxSession::isReturnScheme(const std::string& scheme) const
{
    // The scheme must equal "db-" plus the app key, ignoring case; an empty app key never matches.
    const std::string expected = "db-" + appKey_;
    return !appKey_.empty() && scheme.size() == expected.size() &&
        std::equal(scheme.begin(), scheme.end(), expected.begin(),
                   [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

void DropboxSession::unlink()
{
    // Unlinking only removes the stored tokens.
    authorizer_.store().remove();
}

bool DropboxSession::handleOpenURL(const URL& url)
{
    // false leaves a URL of another scheme to other handlers.
    if (!isReturnScheme(url.scheme())) return false;
    const auto parameters = OAuth2::queryParameters(url.absoluteString());
    const auto state = OAuth2::value(parameters, "state");
    const auto code = OAuth2::value(parameters, "code");
    // Only the pending sign-in's state counts; anything else leaves an earlier sign-in alone.
    if (!pendingState_ || !state || *state != *pendingState_) {
        Log::line("DropboxSession", "A Dropbox return without the pending sign-in's state");
        return false;
    }
    // The return of the pending sign-in ends it, whatever it carries: its state is used up.
    const std::string verifier = *pendingVerifier_;
    pendingState_.reset();
    pendingVerifier_.reset();
    // OAuth2 keeps its own record of the states it issued; one it no longer accepts ends the
    // sign-in as expired.
    if (!OAuth2::consumeState(*state)) {
        Log::line("DropboxSession", "A Dropbox return for a sign-in that had expired");
        return signInEnded();
    }
    // An error parameter ends the sign-in even when a code is present.
    if (auto error = OAuth2::value(parameters, "error")) {
        Log::line("DropboxSession", "The Dropbox sign-in was not granted: " + logSafe(*error));
        return signInEnded();
    }
    if (!code || code->empty()) {
        Log::line("DropboxSession", "A Dropbox sign-in return without a code");
        return signInEnded();
    }
    // true means the URL was handled while the exchange is still out.
    exchangeCode(*code, verifier);
    return true;
}

bool DropboxSession::signInEnded()
{
    // Each way a sign-in ends without tokens shows this message and reports the URL as handled.
    if (auto app = AppDelegate::shared()) app->showQuickMesage(L("Need authorization"));
    return true;
}

void DropboxSession::exchangeCode(const std::string& code, const std::string& verifier)
{
    URLRequest request = OAuth2::tokenRequest(Settings::current()->string(setting::DropboxTokenEndpoint),
                                              {{"code", code},
                                               {"grant_type", "authorization_code"},
                                               {"code_verifier", verifier},
                                               {"client_id", appKey_},
                                               {"redirect_uri", redirectURI()}});
    std::weak_ptr<DropboxSession> weak = weak_from_this();
    // The exchange goes without an authorizer, since there are no tokens yet; while exchange_ is
    // set, isLinked answers false.
    exchange_ = CloudCall::start(std::move(request), origins(), {}, [weak](const CloudAnswer& answer) {
        auto self = weak.lock();
        if (!self) return;
        // exchange_ is cleared first, so isLinked already reflects the stored tokens when the
        // notification is posted.
        self->exchange_.reset();
        if (!answer.succeeded() || !self->storeTokenAnswer(answer.body)) {
            Log::line("DropboxSession", "The Dropbox sign-in code was refused");
            self->signInEnded();
            return;
        }
        std::shared_ptr<void> app = AppDelegate::shared();
        NotificationCenter::defaultCenter().post(DB_LINK_NOTIFICATION, app.get());
    });
}

bool DropboxSession::storeTokenAnswer(const std::string& body)
{
    // Only the account id of a stored sign-in is passed on; the old tokens are not handed to the
    // new answer.
    StoredTokens previous; // a new sign-in: only the account id of an earlier one carries over
    if (auto old = authorizer_.store().load()) previous.accountID = old->accountID;
    auto tokens = TokenAuthorizer::tokensFromAnswer(body, previous);
    // An answer that gives no tokens, or a store that fails, returns false, and exchangeCode then
    // ends the sign-in.
    return tokens && authorizer_.store().store(*tokens);
}

URLRequest DropboxSession::refreshRequest(const std::string& refreshToken) const
{
    // The refresh asks with grant_type refresh_token and the app key as client_id.
    return OAuth2::tokenRequest(
        Settings::current()->string(setting::DropboxTokenEndpoint),
        {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", appKey_}});
}

std::string DropboxSession::accessToken()
{
    return authorizer_.accessToken();
}

void DropboxSession::refreshAccessToken(std::function<void(RefreshOutcome)> done)
{
    authorizer_.refreshAccessToken(std::move(done));
}

void DropboxSession::authorizationRefused()
{
    authorizer_.authorizationRefused();
}

} // namespace morvelt
