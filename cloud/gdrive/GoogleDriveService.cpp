/*
 * Builds the Drive service around one TokenAuthorizer and turns each Drive operation into a
 * request from requests_, sent through send, whose answer is reduced to a bool, an id, a quota or
 * an item list for the caller's callback. shared() creates one instance on first use from the
 * settings' endpoints and client credentials, and setSharedForTesting swaps it. The authorizer
 * refreshes tokens through its own GoogleDriveRequests copy and the captured credentials, so it
 * holds no reference to the service. Multi-page listings chain through a weak pointer, so a
 * dropped service asks for no further pages.
 */
#include "cloud/gdrive/GoogleDriveService.h"

#include "cloud/gdrive/GoogleAuthorization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <nlohmann/json.hpp>

namespace morvelt {

namespace {

std::shared_ptr<GoogleDriveService>& sharedService()
{
    // A function-local static, built on the first call, holds the one shared instance that
    // shared() and setSharedForTesting both read and replace.
    static std::shared_ptr<GoogleDriveService> service;
    return service;
}

} // namespace

std::shared_ptr<GoogleDriveService> GoogleDriveService::create(GoogleDriveEndpoints endpoints, Credentials credentials)
{
    // Uses new rather than make_shared because the constructor is private and make_shared cannot
    // reach it.
    return std::shared_ptr<GoogleDriveService>(new GoogleDriveService(std::move(endpoints), std::move(credentials)));
}

GoogleDriveService::GoogleDriveService(GoogleDriveEndpoints endpoints, Credentials credentials) :
    endpoints_(endpoints),
    requests_(endpoints, {}),
    authorizer_(std::make_shared<TokenAuthorizer>(
        GoogleAuthorization::tokenStore(),
        [refresh = GoogleDriveRequests(endpoints, {}), credentials](const std::string& refreshToken) {
            // The lambda owns its own requests object and a copy of the credentials, so refreshing
            // never touches the service object and keeps working after the service is dropped.
            return refresh.refresh(refreshToken, credentials.clientID, credentials.clientSecret);
        }))
{
}

std::shared_ptr<GoogleDriveService> GoogleDriveService::shared()
{
    // Built lazily; after setSharedForTesting(nullptr) the next call builds a fresh instance from
    // the current settings.
    if (!sharedService()) {
        auto settings = Settings::current();
        sharedService() =
            create(GoogleDriveEndpoints::fromSettings(),
                   {settings->string(setting::GoogleClientID), settings->string(setting::GoogleClientSecret)});
    }
    return sharedService();
}

void GoogleDriveService::setSharedForTesting(std::shared_ptr<GoogleDriveService> service)
{
    sharedService() = std::move(service);
}

std::optional<std::string> GoogleDriveService::idOf(const CloudAnswer& answer)
{
    if (!answer.succeeded()) return std::nullopt;
    // Parsing with exceptions off: a body that is not JSON comes back as a discarded value instead
    // of throwing.
    auto value = nlohmann::json::parse(answer.body, nullptr, false);
    // An answer such as {"id": 12} or an array body yields no id, just like a failed request.
    if (value.is_discarded() || !value.is_object() || !value.contains("id") || !value["id"].is_string())
        return std::nullopt;
    return value["id"].get<std::string>();
}

bool GoogleDriveService::retryable(const CloudAnswer& answer)
{
    // A transport error is never retried here; only HTTP statuses are considered. For example 503
    // or 429 retries, 404 does not, and 403 retries only when the body's reason is one of the two
    // rate limits.
    if (answer.error) return false;
    const int status = answer.status();
    if (status == 429 || status >= 500) return true;
    if (status != 403) return false;
    const std::string reason = GoogleDriveListing::errorReason(answer.body);
    return reason == "rateLimitExceeded" || reason == "userRateLimitExceeded";
}

void GoogleDriveService::send(URLRequest request, CloudCall::Completion done, CloudCall::Retryable retry)
{
    TokenAuthorizer::start(authorizer_, std::move(request), endpoints_.tokenOrigins(), std::move(done),
                           std::move(retry));
}

void GoogleDriveService::about(std::function<void(const std::optional<GoogleDriveQuota>&)> done)
{
    send(requests_.about(), [done](const CloudAnswer& answer) {
        // A failed request and an unparsable body both reach the caller as no quota.
        done(answer.succeeded() ? GoogleDriveListing::about(answer.body) : std::nullopt);
    });
}

void GoogleDriveService::listFolder(const std::string& folderID,
                                    std::function<void(const std::optional<std::vector<GoogleDriveItem>>&)> done)
{
    // The shared vector gathers the items of every page; it starts empty with no page token.
    listPage(GoogleDriveRequests::parentsQuery(folderID), {}, std::make_shared<std::vector<GoogleDriveItem>>(),
             std::move(done));
}

void GoogleDriveService::listPage(const std::string& q, const std::string& pageToken,
                                  std::shared_ptr<std::vector<GoogleDriveItem>> items,
                                  std::function<void(const std::optional<std::vector<GoogleDriveItem>>&)> done)
{
    // Held weakly so a pending page does not keep the service alive.
    std::weak_ptr<GoogleDriveService> weak = weak_from_this();
    send(requests_.list(q, pageToken), [weak, q, items, done](const CloudAnswer& answer) {
        auto page = answer.succeeded() ? GoogleDriveListing::filePage(answer.body) : std::nullopt;
        // A failure on any page answers none, dropping the pages already gathered.
        if (!page) return done(std::nullopt);
        items->insert(items->end(), page->items.begin(), page->items.end());
        auto self = weak.lock();
        // An empty next-page token ends the listing. For example, pages of 100 and 30 items answer
        // 130. If the service is gone, the items gathered so far are answered.
        if (page->nextPageToken.empty() || !self) return done(*items);
        self->listPage(q, page->nextPageToken, items, done);
    });
}

void GoogleDriveService::insertFolder(const std::string& title, const std::string& parentID, Made done)
{
    send(requests_.insertFolder(title, parentID), [done](const CloudAnswer& answer) { done(idOf(answer)); });
}

void GoogleDriveService::moveTo(const std::string& fileID, const std::string& parentID, Done done)
{
    send(requests_.patchParents(fileID, parentID), [done](const CloudAnswer& answer) { done(answer.succeeded()); });
}

void GoogleDriveService::rename(const std::string& fileID, const std::string& title, Done done)
{
    send(requests_.rename(fileID, title), [done](const CloudAnswer& answer) { done(answer.succeeded()); });
}

void GoogleDriveService::copy(const std::string& fileID, const std::string& title, const std::string& parentID,
                              Made done)
{
    send(requests_.copy(fileID, title, parentID), [done](const CloudAnswer& answer) { done(idOf(answer)); });
}

void GoogleDriveService::remove(const std::string& fileID, Done done)
{
    send(requests_.remove(fileID), [done](const CloudAnswer& answer) { done(answer.succeeded()); });
}

void GoogleDriveService::fetch(const std::string& url, const std::string& localPath, Done done,
                               URLRequest::ClashNames keepExisting)
{
    auto request = requests_.fetch(url);
    if (!request) {
        // Posted rather than called directly, so done still runs later on the main run loop and
        // never inside this call.
        RunLoop::main().post([done] { done(false); });
        return;
    }
    // When keepExisting is set, an existing file at localPath is not replaced and the clash names
    // are used; otherwise the finished download replaces it.
    request->setDestinationFile(localPath, keepExisting ? ReplaceExisting::No : ReplaceExisting::Yes, keepExisting);
    send(std::move(*request), [done](const CloudAnswer& answer) { done(answer.succeeded()); });
}

} // namespace morvelt
