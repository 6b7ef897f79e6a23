#include "cloud/common/CloudCall.h"

#include "cloud/common/CloudAuthorizer.h"
#include "cloud/common/RetryPolicy.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLConnectionDelegate.h"

namespace morvelt {

namespace {

constexpr int unauthorized = 401;
constexpr size_t errorBodyLimit = 64 * 1024;

int portOf(const URL& url)
{
    return url.port().value_or(url.scheme() == "https" ? 443 : 80);
}

} // namespace

// Collects one exchange for its call; holds the call only weakly, so that dropping the call stops it.
class CloudCall::Receiver : public URLConnectionDelegate {
public:
    explicit Receiver(std::weak_ptr<CloudCall> call) : call_(std::move(call)) {}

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
        if (auto call = call_.lock()) call->answered(std::move(answer_));
    }

    std::weak_ptr<CloudCall> call_;
    CloudAnswer answer_;
};

std::shared_ptr<CloudCall> CloudCall::start(URLRequest request, std::vector<std::string> origins,
                                            std::weak_ptr<CloudAuthorizer> authorizer, Completion completion)
{
    std::shared_ptr<CloudCall> call(
        new CloudCall(std::move(request), std::move(origins), std::move(authorizer), std::move(completion)));
    call->send();
    return call;
}

CloudCall::CloudCall(URLRequest request, std::vector<std::string> origins, std::weak_ptr<CloudAuthorizer> authorizer,
                     Completion completion) :
    request_(std::move(request)),
    origins_(std::move(origins)),
    authorizer_(std::move(authorizer)),
    completion_(std::move(completion))
{
}

CloudCall::~CloudCall()
{
    if (connection_) connection_->cancel();
}

void CloudCall::cancel()
{
    finished_ = true;
    completion_ = nullptr;
    if (connection_) connection_->cancel();
    connection_.reset();
}

bool CloudCall::sameOriginAsOneOf(const std::string& url, const std::vector<std::string>& origins)
{
    auto target = URL::parse(url);
    if (!target || target->scheme() != "https") return false;
    for (const auto& origin : origins) {
        auto base = URL::parse(origin);
        if (base && base->scheme() == "https" && base->host() == target->host() && portOf(*base) == portOf(*target))
            return true;
    }
    return false;
}

void CloudCall::send()
{
    if (finished_) return;
    URLRequest request = request_;
    request.removeValue("Authorization");
    if (auto authorizer = authorizer_.lock(); authorizer && sameOriginAsOneOf(request.url(), origins_)) {
        const std::string token = authorizer->accessToken();
        if (!token.empty()) request.setValue("Bearer " + token, "Authorization");
    }
    receiver_ = std::make_shared<Receiver>(weak_from_this());
    connection_ = URLConnection::create(std::move(request), receiver_);
}

void CloudCall::answered(CloudAnswer answer)
{
    connection_.reset();
    receiver_.reset();
    if (finished_) return;
    if (!answer.error) {
        if (auto delay =
                RetryPolicy::delayBeforeRetry(answer.status(), answer.response.value("Retry-After"), retries_)) {
            ++retries_;
            std::weak_ptr<CloudCall> weak = weak_from_this();
            RunLoop::main().performAfterDelay(*delay, [weak] {
                if (auto self = weak.lock()) self->send();
            });
            return;
        }
        if (answer.status() == unauthorized) {
            auto authorizer = authorizer_.lock();
            if (authorizer && !refreshed_) {
                refreshed_ = true;
                std::weak_ptr<CloudCall> weak = weak_from_this();
                authorizer->refreshAccessToken([weak, answer](bool refreshed) {
                    auto self = weak.lock();
                    if (!self || self->finished_) return;
                    if (refreshed) return self->send();
                    if (auto authorizer = self->authorizer_.lock()) authorizer->authorizationRefused();
                    self->end(answer);
                });
                return;
            }
            if (authorizer) authorizer->authorizationRefused();
        }
    }
    end(answer);
}

void CloudCall::end(const CloudAnswer& answer)
{
    finished_ = true;
    auto completion = std::exchange(completion_, nullptr);
    if (completion) completion(answer);
}

} // namespace morvelt
