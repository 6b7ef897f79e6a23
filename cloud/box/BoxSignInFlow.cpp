/*
 * Runs one browser sign-in attempt at a time. begin checks the credentials and the account
 * record's name, then starts a loopback listener whose callback feeds codeArrived; that step
 * exchanges the code for tokens, and tokensArrived reads the current user and saves the account.
 * Every step carries the attempt number taken in begin and drops its work once attempt_ has moved
 * on, which abandon and each new begin cause. Callbacks hold the flow only weakly, so a destroyed
 * flow reports nothing, and end clears done_ so it runs at most once per attempt.
 */
#include "cloud/box/BoxSignInFlow.h"

#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxAnswers.h"
#include "platform/net/URLExchange.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URL.h"
#include "platform/net/OAuth2.h"
#include "platform/net/OAuthLoopback.h"

namespace morvelt {

namespace {

// Token endpoint statuses that count as a refusal of the code; any other failed status is a plain
// failure.
constexpr int badRequest = 400;
constexpr int unauthorized = 401;

// A token endpoint's refusal of the code (rather than a failure on the way).
bool refusesCode(const URLAnswer& answer)
{
    // received is checked first, so a transport failure with no status is never taken for a
    // refusal.
    return answer.received && (answer.status() == badRequest || answer.status() == unauthorized);
}

// Box cannot sign in here: its API key, client secret or loopback redirect setting is missing or unusable.
SignInOutcome notSetUp()
{
    return {SignInOutcome::Kind::Failed, L("Box is not set up on this installation.")};
}

// An item of the user's holds the name of the account record, which a sign-in never writes over.
SignInOutcome recordInTheWay()
{
    std::string text = L("An item named “%@” in Documents is in the way of the Box account. Move or rename it, "
                         "then try again.");
    // Only the first "%@" is replaced; a translation without it is shown unchanged.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, BoxAccount::userFileName);
    return {SignInOutcome::Kind::Failed, text};
}

SignInOutcome failure(const URLAnswer& answer)
{
    // No answer at all: the transport's own error text is shown.
    if (!answer.received) return {SignInOutcome::Kind::Failed, answer.error.description};
    std::string text = L("Server returned status code %d");
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(answer.status()));
    return {SignInOutcome::Kind::Failed, text};
}

} // namespace

std::shared_ptr<BoxSignInFlow> BoxSignInFlow::create(BoxEndpoints endpoints, Credentials credentials)
{
    // The constructor is private, so make_shared cannot reach it. The flow must live in a
    // shared_ptr for weak_from_this to work in begin and in the later steps.
    return std::shared_ptr<BoxSignInFlow>(new BoxSignInFlow(std::move(endpoints), std::move(credentials)));
}

std::shared_ptr<BoxSignInFlow> BoxSignInFlow::fromSettings()
{
    // The settings are read on each call; empty or unusable values are caught by begin, not here.
    auto settings = Settings::current();
    return create(BoxEndpoints::fromSettings(),
                  {settings->string(setting::BoxAPIKey), settings->string(setting::BoxClientSecret),
                   settings->string(setting::BoxRedirectURI)});
}

std::string BoxSignInFlow::begin(Done done)
{
    // abandon bumps attempt_ and cancels any earlier loopback, and this attempt then takes the
    // next number. For example, attempt_ 4 becomes 5 in abandon and this attempt is 6, so answers
    // tagged 4 or 5 are dropped.
    abandon();
    const uint64_t attempt = ++attempt_;
    done_ = std::move(done);
    std::weak_ptr<BoxSignInFlow> weak = weak_from_this();

    auto redirect = URL::parse(credentials_.redirectURI);
    std::optional<SignInOutcome> cannotBegin;
    if (!redirect || redirect->scheme() != "http" || redirect->host() != "127.0.0.1" ||
        redirect->port().value_or(0) < 0 || redirect->port().value_or(0) > 65535 || credentials_.apiKey.empty() ||
        credentials_.clientSecret.empty()) {
        Log::line("BoxSignInFlow",
                  "Cannot sign in: BOX_API_KEY or BOX_CLIENT_SECRET is empty, or BOX_REDIRECT_URI is "
                  "not an http://127.0.0.1 address");
        cannotBegin = notSetUp();
    } else if (!BoxAccount::userFileIsOursOrAbsent()) {
        Log::line("BoxSignInFlow", "Cannot sign in: an item of the user's holds the account record's name");
        cannotBegin = recordInTheWay();
    }
    if (cannotBegin) {
        // The failure is delivered on a later main-queue turn, so done never runs before begin
        // returns; if the attempt is abandoned meanwhile, end drops it.
        mainQueue().async([weak, attempt, outcome = *cannotBegin] {
            if (auto self = weak.lock()) self->end(attempt, outcome);
        });
        return {};
    }
    // A redirect with no path listens on "/".
    const std::string path = redirect->percentEncodedPath().empty() ? "/" : redirect->percentEncodedPath();
    const std::string state = OAuth2::newState();
    // The redirect URI is filled in only after the loopback is created, from the loopback itself.
    // The callback shares the string, so the code exchange sends the same redirect URI that the
    // authorization URL carried.
    auto shared = std::make_shared<std::string>();
    loopback_ = OAuthLoopback::create(
        uint16_t(redirect->port().value_or(0)), state, [weak, attempt, shared](const OAuthLoopback::Result& result) {
            auto self = weak.lock();
            if (!self) return;
            switch (result.kind) {
            case OAuthLoopback::Result::Kind::Code: return self->codeArrived(attempt, result.code, *shared);
            // An error returned to the redirect is a refusal with no message.
            case OAuthLoopback::Result::Kind::Error: return self->end(attempt, {SignInOutcome::Kind::Refused, {}});
            // A cancelled loopback ends nothing and reports nothing.
            case OAuthLoopback::Result::Kind::Cancelled: return;
            case OAuthLoopback::Result::Kind::TimedOut:
            case OAuthLoopback::Result::Kind::ListenFailed:
                return self->end(attempt,
                                 loopbackEndedWithoutReturn(result.kind == OAuthLoopback::Result::Kind::TimedOut));
            }
        });
    *shared = loopback_->redirectURI(path);
    // With no port bound there is no redirect to give the browser, so no authorization URL is
    // returned.
    if (loopback_->port() == 0) return {};
    return BoxRequests(endpoints_, {}).authorizationURL(credentials_.apiKey, *shared, state);
}

void BoxSignInFlow::abandon()
{
    // Every pending callback still holds the old number, so all of them are dropped from here on.
    ++attempt_;
    done_ = nullptr;
    // loopback_ is cleared before cancel runs, so nothing reached through cancel sees the old
    // loopback as current.
    if (auto loopback = std::exchange(loopback_, nullptr)) loopback->cancel();
}

void BoxSignInFlow::codeArrived(uint64_t attempt, const std::string& code, const std::string& redirectURI)
{
    if (attempt != attempt_) return;
    std::weak_ptr<BoxSignInFlow> weak = weak_from_this();
    URLExchange::send(
        BoxRequests(endpoints_, {}).exchangeCode(code, credentials_.apiKey, credentials_.clientSecret, redirectURI),
        [weak, attempt](const URLAnswer& answer) {
            auto self = weak.lock();
            if (!self) return;
            // A 400 or 401 answer is Refused before the ok check would turn it into a generic
            // failure.
            if (refusesCode(answer)) return self->end(attempt, {SignInOutcome::Kind::Refused, {}});
            // A successful answer whose body does not yield tokens is still a failure, reported by
            // its status.
            auto tokens = answer.ok() ? BoxAnswers::tokens(answer.body) : std::nullopt;
            if (!tokens) return self->end(attempt, failure(answer));
            self->tokensArrived(attempt, *tokens);
        });
}

void BoxSignInFlow::tokensArrived(uint64_t attempt, const BoxTokens& tokens)
{
    if (attempt != attempt_) return;
    std::weak_ptr<BoxSignInFlow> weak = weak_from_this();
    URLExchange::send(
        BoxRequests(endpoints_, tokens.accessToken).currentUser(), [weak, attempt, tokens](const URLAnswer& answer) {
            auto self = weak.lock();
            if (!self) return;
            auto user = answer.ok() ? BoxAnswers::user(answer.body) : std::nullopt;
            if (!user) return self->end(attempt, failure(answer));
            // The record's name is checked again because an item of the user's may have appeared
            // while the browser was open.
            if (!BoxAccount::userFileIsOursOrAbsent()) return self->end(attempt, recordInTheWay());
            if (!BoxAccount::save(*user, tokens))
                return self->end(attempt, {SignInOutcome::Kind::Failed, L("The Box account could not be saved.")});
            self->end(attempt, {SignInOutcome::Kind::SignedIn, {}});
        });
}

void BoxSignInFlow::end(uint64_t attempt, SignInOutcome outcome)
{
    if (attempt != attempt_) return;
    // The loopback is released as soon as the attempt ends, whatever the outcome.
    loopback_ = nullptr;
    // done_ is cleared before it is called, so a begin started from inside done keeps its own new
    // callback.
    if (auto done = std::exchange(done_, nullptr)) done(outcome);
}

} // namespace morvelt
