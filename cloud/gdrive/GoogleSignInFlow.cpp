/*
 * Runs one browser sign-in to Google Drive at a time. begin opens a loopback listener and returns
 * an authorization URL carrying a PKCE challenge and a fresh state. The listener's result either
 * ends the attempt or passes the code to codeArrived, which trades it for tokens over URLExchange
 * and stores them. Every asynchronous callback holds a weak reference and the attempt number it
 * started with. end and codeArrived drop any callback whose number no longer matches attempt_, so
 * abandon or a later begin silences older attempts.
 */
#include "cloud/gdrive/GoogleSignInFlow.h"

#include "cloud/common/TokenAuthorizer.h"
#include "cloud/gdrive/GoogleAuthorization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"
#include "platform/net/OAuth2.h"
#include "platform/net/OAuthLoopback.h"
#include "platform/net/URLExchange.h"

namespace morvelt {

std::shared_ptr<GoogleSignInFlow> GoogleSignInFlow::create(GoogleDriveEndpoints endpoints, Credentials credentials)
{
    return std::shared_ptr<GoogleSignInFlow>(new GoogleSignInFlow(std::move(endpoints), std::move(credentials)));
}

std::shared_ptr<GoogleSignInFlow> GoogleSignInFlow::fromSettings()
{
    auto settings = Settings::current();
    return create(GoogleDriveEndpoints::fromSettings(),
                  {settings->string(setting::GoogleClientID), settings->string(setting::GoogleClientSecret)});
}

std::string GoogleSignInFlow::begin(Done done)
{
    // Cancels any running attempt first, which also bumps attempt_ so its late callbacks are
    // ignored; the increment below then gives this attempt its own number.
    abandon();
    const uint64_t attempt = ++attempt_;
    done_ = std::move(done);
    std::weak_ptr<GoogleSignInFlow> weak = weak_from_this();
    if (credentials_.clientID.empty()) {
        Log::line("GoogleSignInFlow", "Cannot sign in: GOOGLE_CLIENT_ID is empty");
        // The failure is posted rather than reported at once, so done runs only after begin has
        // returned its empty URL.
        RunLoop::main().post([weak, attempt] {
            if (auto self = weak.lock())
                self->end(attempt,
                          {SignInOutcome::Kind::Failed, L("Google Drive is not set up on this installation.")});
        });
        return {};
    }
    const std::string state = OAuth2::newState();
    // The verifier stays here for codeArrived; only its S256 challenge goes into the URL.
    verifier_ = OAuth2::newCodeVerifier();
    loopback_ = OAuthLoopback::create(0, state, [weak, attempt](const OAuthLoopback::Result& result) {
        auto self = weak.lock();
        if (!self) return;
        switch (result.kind) {
        case OAuthLoopback::Result::Kind::Code: return self->codeArrived(attempt, result.code);
        case OAuthLoopback::Result::Kind::Error: return self->end(attempt, {SignInOutcome::Kind::Refused, {}});
        // A cancelled listener reports nothing: abandon, which cancels it, has already cleared
        // done_.
        case OAuthLoopback::Result::Kind::Cancelled: return;
        case OAuthLoopback::Result::Kind::TimedOut:
        case OAuthLoopback::Result::Kind::ListenFailed:
            return self->end(attempt, loopbackEndedWithoutReturn(result.kind == OAuthLoopback::Result::Kind::TimedOut));
        }
    });
    // Port 0 asked for any free port, so a port still 0 means no listener is bound and no URL is
    // returned.
    if (loopback_->port() == 0) return {};
    redirectURI_ = loopback_->redirectURI("/");
    return GoogleDriveRequests(endpoints_, {})
        .authorizationURL(credentials_.clientID, redirectURI_, state, OAuth2::codeChallengeS256(verifier_));
}

void GoogleSignInFlow::abandon()
{
    ++attempt_;
    done_ = nullptr;
    if (auto loopback = std::exchange(loopback_, nullptr)) loopback->cancel();
}

void GoogleSignInFlow::codeArrived(uint64_t attempt, const std::string& code)
{
    // A code from a superseded attempt is dropped before any token request goes out.
    if (attempt != attempt_) return;
    std::weak_ptr<GoogleSignInFlow> weak = weak_from_this();
    URLExchange::send(
        GoogleDriveRequests(endpoints_, {})
            .exchangeCode(code, verifier_, credentials_.clientID, credentials_.clientSecret, redirectURI_),
        [weak, attempt](const URLAnswer& answer) {
            auto self = weak.lock();
            if (!self) return;
            // A 400 or 401 from the token endpoint means the code or client was refused, so it
            // ends as Refused rather than Failed.
            if (answer.received && (answer.status() == 400 || answer.status() == 401))
                return self->end(attempt, {SignInOutcome::Kind::Refused, {}});
            auto tokens = answer.ok() ? TokenAuthorizer::tokensFromAnswer(answer.body, {}) : std::nullopt;
            if (!tokens || !GoogleAuthorization::tokenStore().store(*tokens)) {
                // With an answer, %d becomes the status, e.g. 500 gives "Server returned status
                // code 500"; without one, the transport error's description is shown. A failed
                // store also lands here.
                std::string text = answer.received ? L("Server returned status code %d") : answer.error.description;
                if (auto at = text.find("%d"); at != std::string::npos)
                    text.replace(at, 2, std::to_string(answer.status()));
                return self->end(attempt, {SignInOutcome::Kind::Failed, text});
            }
            self->end(attempt, {SignInOutcome::Kind::SignedIn, {}});
        });
}

void GoogleSignInFlow::end(uint64_t attempt, SignInOutcome outcome)
{
    // Stale attempts end nothing, and the exchange of done_ means done runs at most once per
    // attempt.
    if (attempt != attempt_) return;
    loopback_ = nullptr;
    if (auto done = std::exchange(done_, nullptr)) done(outcome);
}

} // namespace morvelt
