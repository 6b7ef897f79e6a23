/*
 * Runs one authorized cloud request to its end. send attaches the bearer token only for the call's
 * own origins, a Receiver gathers the answer, and answered then retries after a delay, renews the
 * sign-in once after a 401, or ends. The receiver, retry timers and refresh callbacks each hold
 * the call by shared pointer, and finished_ makes each of them stop once cancel or end has run.
 * The completion runs at most once.
 */
#include "cloud/common/CloudCall.h"

#include "cloud/common/CloudAuthorizer.h"
#include "cloud/common/RetryPolicy.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLConnectionDelegate.h"

#include <cctype>
#include <string_view>

namespace morvelt {

namespace {

constexpr int unauthorized = 401;
// A failed answer's body stops growing once it reaches this size (the last piece may pass it); an
// answer that counts as succeeded is kept whole.
constexpr size_t errorBodyLimit = 64 * 1024;

constexpr std::string_view anySubdomain = "https://*.";

int portOf(const URL& url)
{
    return url.port().value_or(url.scheme() == "https" ? 443 : 80);
}

std::string lowercased(std::string text)
{
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Collects one exchange for its call. It holds the call while the exchange runs (the connection
// keeps itself and this receiver alive until it ends or is cancelled), so a call in flight does not
// depend on its starter keeping a reference.
class CloudCall::Receiver : public URLConnectionDelegate {
public:
    explicit Receiver(std::shared_ptr<CloudCall> call) : call_(std::move(call)) {}

    void connectionDidReceiveResponse(URLConnection&, const URLResponse& response) override
    {
        answer_.response = response;
    }
    void connectionDidReceiveData(URLConnection&, std::string_view data) override
    {
        if (answer_.body.size() < errorBodyLimit || answer_.succeeded()) answer_.body.append(data);
    }
    void connectionDidFailWithError(URLConnection&, const NetError& error) override
    {
        answer_.error = error;
        deliver();
    }
    void connectionDidFinishLoading(URLConnection&) override { deliver(); }

private:
    void deliver()
    {
        // call_ is taken once, so a second end notice finds nothing, and the receiver's hold on
        // the call ends here.
        if (auto call = std::exchange(call_, nullptr)) call->answered(std::move(answer_));
    }

    std::shared_ptr<CloudCall> call_;
    CloudAnswer answer_;
};

bool CloudCall::throttled(const CloudAnswer& answer)
{
    return !answer.error && RetryPolicy::throttled(answer.status());
}

std::shared_ptr<CloudCall> CloudCall::start(URLRequest request, std::vector<std::string> origins,
                                            std::weak_ptr<CloudAuthorizer> authorizer, Completion completion,
                                            Retryable retryable)
{
    std::shared_ptr<CloudCall> call(new CloudCall(std::move(request), std::move(origins), std::move(authorizer),
                                                  std::move(completion), std::move(retryable)));
    call->send();
    return call;
}

CloudCall::CloudCall(URLRequest request, std::vector<std::string> origins, std::weak_ptr<CloudAuthorizer> authorizer,
                     Completion completion, Retryable retryable) :
    request_(std::move(request)),
    origins_(std::move(origins)),
    authorizer_(std::move(authorizer)),
    completion_(std::move(completion)),
    retryable_(std::move(retryable))
{
}

void CloudCall::cancel()
{
    // A retry timer or refresh outcome still on its way then finds the call finished and does
    // nothing.
    finished_ = true;
    completion_ = nullptr;
    if (connection_) connection_->cancel(); // releases the receiver, and with it the hold on this call
    connection_.reset();
    receiver_.reset();
}

bool CloudCall::sameOriginAsOneOf(const std::string& url, const std::vector<std::string>& origins)
{
    auto target = URL::parse(url);
    if (!target || target->scheme() != "https" || !target->user().empty()) return false;
    const std::string host = lowercased(target->host());
    for (const auto& origin : origins) {
        if (origin.starts_with(anySubdomain)) {
            const std::string suffix = "." + lowercased(origin.substr(anySubdomain.size()));
            if (host.size() > suffix.size() && host.ends_with(suffix) && portOf(*target) == 443) return true;
            continue;
        }
        auto base = URL::parse(origin);
        if (base && base->scheme() == "https" && lowercased(base->host()) == host && portOf(*base) == portOf(*target))
            return true;
    }
    return false;
}

void CloudCall::send()
{
    if (finished_) return;
    // The stored request never keeps a token: each send asks the authorizer again, so a resend
    // carries the current token.
    URLRequest request = request_;
    request.removeValue("Authorization");
    // Remembered so that a 401 can tell whether the token has changed since this request went out.
    sentToken_.clear();
    if (auto authorizer = authorizer_.lock(); authorizer && sameOriginAsOneOf(request.url(), origins_)) {
        sentToken_ = authorizer->accessToken();
        if (!sentToken_.empty()) request.setValue("Bearer " + sentToken_, "Authorization");
    }
    receiver_ = std::make_shared<Receiver>(shared_from_this());
    connection_ = URLConnection::create(std::move(request), receiver_);
}

void CloudCall::answered(CloudAnswer answer)
{
    connection_.reset();
    receiver_.reset();
    if (finished_) return;
    // The policy decides from "Retry-After" and the retries so far; when it gives no delay, the
    // answer goes on to the 401 handling below.
    if (retryable_ && retryable_(answer)) {
        if (auto delay = RetryPolicy::delayBeforeRetry(answer.response.value("Retry-After"), retries_)) {
            ++retries_;
            RunLoop::main().performAfterDelay(*delay, [self = shared_from_this()] { self->send(); });
            return;
        }
    }
    auto authorizer = authorizer_.lock();
    // Errors, other statuses, and a 401 with no authorizer left end the call as answered.
    if (answer.error || answer.status() != unauthorized || !authorizer) return end(answer);
    // A second 401 after a renewal means the sign-in itself is dead.
    if (refreshed_) {
        authorizer->authorizationRefused();
        return end(answer);
    }
    refreshed_ = true;
    // Another call may have renewed the token while this one was out; then resending is enough and
    // no refresh is asked for.
    const std::string current = authorizer->accessToken();
    if (!current.empty() && current != sentToken_) return send(); // renewed meanwhile
    authorizer->refreshAccessToken(
        [self = shared_from_this(), answer](RefreshOutcome outcome) { self->refreshed(outcome, answer); });
}

void CloudCall::refreshed(RefreshOutcome outcome, const CloudAnswer& refused)
{
    if (finished_) return;
    switch (outcome) {
    case RefreshOutcome::Refreshed: return send();
    case RefreshOutcome::Refused:
        if (auto authorizer = authorizer_.lock()) authorizer->authorizationRefused();
        return end(refused);
    // A refresh that failed on the way ends the call with a network error rather than the 401, and
    // the sign-in is not dropped.
    case RefreshOutcome::Failed: {
        CloudAnswer failed;
        failed.error = NetError{errorDomain, 0, "The sign-in could not be renewed"};
        return end(failed);
    }
    }
}

void CloudCall::end(const CloudAnswer& answer)
{
    finished_ = true;
    // Taken out first, so the completion can run only once, even when it cancels or restarts
    // things.
    auto completion = std::exchange(completion_, nullptr);
    if (completion) completion(answer);
}

} // namespace morvelt
