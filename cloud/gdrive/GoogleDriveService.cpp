#include "cloud/gdrive/GoogleDriveService.h"

#include "cloud/gdrive/GoogleAuthorization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <nlohmann/json.hpp>

namespace morvelt {

namespace {

constexpr int unauthorized = 401;

std::shared_ptr<GoogleDriveService>& sharedService()
{
    static std::shared_ptr<GoogleDriveService> service;
    return service;
}

bool retryable(const URLAnswer& answer)
{
    if (!answer.received) return false;
    const int status = answer.status();
    return status == 429 || status >= 500 ||
        (status == 403 && GoogleDriveListing::errorReason(answer.body).find("ateLimitExceeded") != std::string::npos);
}

} // namespace

std::shared_ptr<GoogleDriveService> GoogleDriveService::create(GoogleDriveEndpoints endpoints, Credentials credentials)
{
    return std::shared_ptr<GoogleDriveService>(new GoogleDriveService(std::move(endpoints), std::move(credentials)));
}

std::shared_ptr<GoogleDriveService> GoogleDriveService::shared()
{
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

std::optional<std::string> GoogleDriveService::idOf(const URLAnswer& answer)
{
    if (!answer.ok()) return std::nullopt;
    auto value = nlohmann::json::parse(answer.body, nullptr, false);
    if (value.is_discarded() || !value.is_object() || !value.contains("id") || !value["id"].is_string())
        return std::nullopt;
    return value["id"].get<std::string>();
}

void GoogleDriveService::later(int attempt, std::function<void()> block)
{
    if (immediateRetries_) return RunLoop::main().post(std::move(block));
    RunLoop::main().performAfterDelay(double(1 << attempt), std::move(block));
}

void GoogleDriveService::send(Build build, URLExchange::Callback done, bool refreshed, int attempt)
{
    auto tokens = GoogleAuthorization::tokens();
    auto request = tokens ? build(GoogleDriveRequests(endpoints_, tokens->accessToken)) : std::nullopt;
    if (!request) {
        RunLoop::main().post([done] { done(URLAnswer{}); });
        return;
    }
    const std::string used = tokens->accessToken;
    std::weak_ptr<GoogleDriveService> weak = weak_from_this();
    URLExchange::send(std::move(*request), [weak, build, done, refreshed, attempt, used](const URLAnswer& answer) {
        auto self = weak.lock();
        if (!self) return done(answer);
        if (retryable(answer) && attempt < retries)
            return self->later(attempt, [weak, build, done, refreshed, attempt] {
                if (auto self = weak.lock()) self->send(build, done, refreshed, attempt + 1);
            });
        if (answer.status() != unauthorized) return done(answer);
        if (refreshed) {
            // Refused even after a refresh: the sign-in is dead.
            GoogleAuthorization::signOut();
            return done(answer);
        }
        auto current = GoogleAuthorization::tokens();
        if (current && current->accessToken != used) return self->send(build, done, true, attempt);
        self->whenRefreshed([weak, build, done, answer, attempt](bool ok) {
            auto self = weak.lock();
            if (!self || !ok) return done(answer);
            self->send(build, done, true, attempt);
        });
    });
}

void GoogleDriveService::whenRefreshed(std::function<void(bool ok)> then)
{
    waitingForRefresh_.push_back(std::move(then));
    if (refreshing_) return;
    refreshing_ = true;
    ++refreshCount_;
    std::weak_ptr<GoogleDriveService> weak = weak_from_this();
    auto tokens = GoogleAuthorization::tokens();
    if (!tokens) {
        RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->refreshed(false);
        });
        return;
    }
    const std::string previous = tokens->refreshToken;
    URLExchange::send(
        GoogleDriveRequests(endpoints_, {}).refresh(previous, credentials_.clientID, credentials_.clientSecret),
        [weak, previous](const URLAnswer& answer) {
            auto fresh = answer.ok() ? GoogleAuthorization::parse(answer.body, previous) : std::nullopt;
            bool ok = fresh && GoogleAuthorization::store(*fresh);
            if (!ok && answer.received && (answer.status() == 400 || answer.status() == unauthorized))
                GoogleAuthorization::signOut(); // invalid_grant: the sign-in is dead
            if (auto self = weak.lock()) self->refreshed(ok);
        });
}

void GoogleDriveService::refreshed(bool ok)
{
    refreshing_ = false;
    auto waiting = std::move(waitingForRefresh_);
    waitingForRefresh_.clear();
    for (auto& then : waiting) then(ok);
}

void GoogleDriveService::about(std::function<void(const std::optional<GoogleDriveQuota>&)> done)
{
    send(
        [](const GoogleDriveRequests& drive) { return drive.about(); },
        [done](const URLAnswer& answer) { done(answer.ok() ? GoogleDriveListing::about(answer.body) : std::nullopt); });
}

void GoogleDriveService::listFolder(const std::string& folderID,
                                    std::function<void(const std::optional<std::vector<GoogleDriveItem>>&)> done)
{
    listPage(GoogleDriveRequests::parentsQuery(folderID), {}, std::make_shared<std::vector<GoogleDriveItem>>(),
             std::move(done));
}

void GoogleDriveService::listPage(const std::string& q, const std::string& pageToken,
                                  std::shared_ptr<std::vector<GoogleDriveItem>> items,
                                  std::function<void(const std::optional<std::vector<GoogleDriveItem>>&)> done)
{
    std::weak_ptr<GoogleDriveService> weak = weak_from_this();
    send([q, pageToken](const GoogleDriveRequests& drive) { return drive.list(q, pageToken); },
         [weak, q, items, done](const URLAnswer& answer) {
             auto page = answer.ok() ? GoogleDriveListing::filePage(answer.body) : std::nullopt;
             if (!page) return done(std::nullopt);
             items->insert(items->end(), page->items.begin(), page->items.end());
             auto self = weak.lock();
             if (page->nextPageToken.empty() || !self) return done(*items);
             self->listPage(q, page->nextPageToken, items, done);
         });
}

void GoogleDriveService::insertFolder(const std::string& title, const std::string& parentID, Made done)
{
    send([title, parentID](const GoogleDriveRequests& drive) { return drive.insertFolder(title, parentID); },
         [done](const URLAnswer& answer) { done(idOf(answer)); });
}

void GoogleDriveService::moveTo(const std::string& fileID, const std::string& parentID, Done done)
{
    send([fileID, parentID](const GoogleDriveRequests& drive) { return drive.patchParents(fileID, parentID); },
         [done](const URLAnswer& answer) { done(answer.ok()); });
}

void GoogleDriveService::rename(const std::string& fileID, const std::string& title, Done done)
{
    send([fileID, title](const GoogleDriveRequests& drive) { return drive.rename(fileID, title); },
         [done](const URLAnswer& answer) { done(answer.ok()); });
}

void GoogleDriveService::copy(const std::string& fileID, const std::string& title, const std::string& parentID,
                              Made done)
{
    send([fileID, title, parentID](const GoogleDriveRequests& drive) { return drive.copy(fileID, title, parentID); },
         [done](const URLAnswer& answer) { done(idOf(answer)); });
}

void GoogleDriveService::remove(const std::string& fileID, Done done)
{
    send([fileID](const GoogleDriveRequests& drive) { return drive.remove(fileID); },
         [done](const URLAnswer& answer) { done(answer.ok()); });
}

void GoogleDriveService::fetch(const std::string& url, const std::string& localPath, Done done)
{
    send(
        [url, localPath](const GoogleDriveRequests& drive) {
            auto request = drive.fetch(url);
            if (request) request->setDestinationFile(localPath, ReplaceExisting::Yes);
            return request;
        },
        [done](const URLAnswer& answer) { done(answer.ok()); });
}

} // namespace morvelt
