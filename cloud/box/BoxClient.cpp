#include "cloud/box/BoxClient.h"

#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxChunkedUpload.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UUID.h"

namespace morvelt {

namespace {

constexpr int unauthorized = 401;

std::shared_ptr<BoxClient>& sharedClient()
{
    static std::shared_ptr<BoxClient> client;
    return client;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A token endpoint that refuses the refresh token, rather than failing on the way.
bool refusesGrant(const URLAnswer& answer)
{
    return answer.received && (answer.status() == 400 || answer.status() == unauthorized);
}

} // namespace

std::shared_ptr<BoxClient> BoxClient::create(BoxEndpoints endpoints, Credentials credentials)
{
    return std::shared_ptr<BoxClient>(new BoxClient(std::move(endpoints), std::move(credentials)));
}

std::shared_ptr<BoxClient> BoxClient::shared()
{
    if (!sharedClient()) {
        auto settings = Settings::current();
        sharedClient() = create(BoxEndpoints::fromSettings(),
                                {settings->string(setting::BoxAPIKey), settings->string(setting::BoxClientSecret)});
    }
    return sharedClient();
}

void BoxClient::setSharedForTesting(std::shared_ptr<BoxClient> client)
{
    sharedClient() = std::move(client);
}

int BoxClient::resultOf(const URLAnswer& answer)
{
    return answer.ok() ? success : answer.status();
}

void BoxClient::send(Build build, URLExchange::Callback done, bool retried)
{
    auto tokens = BoxAccount::tokens();
    if (!tokens) {
        mainQueue().async([done] {
            URLAnswer none;
            none.error.description = "Not signed in";
            done(none);
        });
        return;
    }
    const std::string used = tokens->accessToken;
    std::weak_ptr<BoxClient> weak = weak_from_this();
    URLExchange::send(build(BoxRequests(endpoints_, used)),
                      [weak, build, done, retried, used](const URLAnswer& answer) {
                          auto self = weak.lock();
                          if (!self || answer.status() != unauthorized) return done(answer);
                          if (retried) {
                              // Refused even after a refresh: the sign-in is dead.
                              BoxAccount::signOut();
                              return done(answer);
                          }
                          auto current = BoxAccount::tokens();
                          if (current && current->accessToken != used) return self->send(build, done, true);
                          self->whenRefreshed([weak, build, done, answer](bool ok) {
                              auto self = weak.lock();
                              if (!self || !ok) return done(answer);
                              self->send(build, done, true);
                          });
                      });
}

void BoxClient::whenRefreshed(std::function<void(bool ok)> then)
{
    waitingForRefresh_.push_back(std::move(then));
    if (refreshing_) return;
    refreshing_ = true;
    ++refreshCount_;
    std::weak_ptr<BoxClient> weak = weak_from_this();
    auto tokens = BoxAccount::tokens();
    if (!tokens) {
        mainQueue().async([weak] {
            if (auto self = weak.lock()) self->refreshed(false);
        });
        return;
    }
    URLExchange::send(
        BoxRequests(endpoints_, {}).refresh(tokens->refreshToken, credentials_.apiKey, credentials_.clientSecret),
        [weak](const URLAnswer& answer) {
            auto fresh = answer.ok() ? BoxAnswers::tokens(answer.body) : std::nullopt;
            // The rotated pair is stored before anything uses it.
            bool ok = fresh && BoxAccount::storeTokens(*fresh);
            if (!ok && refusesGrant(answer)) BoxAccount::signOut();
            if (auto self = weak.lock()) self->refreshed(ok);
        });
}

void BoxClient::refreshed(bool ok)
{
    refreshing_ = false;
    auto waiting = std::move(waitingForRefresh_);
    waitingForRefresh_.clear();
    for (auto& then : waiting) then(ok);
}

void BoxClient::listFolder(const std::string& folderID, Listed done)
{
    listPage(folderID, {}, std::make_shared<std::vector<BoxEntry>>(), std::move(done));
}

void BoxClient::listPage(const std::string& folderID, const std::string& marker,
                         std::shared_ptr<std::vector<BoxEntry>> entries, Listed done)
{
    std::weak_ptr<BoxClient> weak = weak_from_this();
    send([folderID, marker](const BoxRequests& box) { return box.listItems(folderID, marker); },
         [weak, folderID, entries, done](const URLAnswer& answer) {
             auto page = answer.ok() ? BoxAnswers::itemsPage(answer.body) : std::nullopt;
             if (!page) return done(std::nullopt, answer.ok() ? 0 : answer.status());
             entries->insert(entries->end(), page->entries.begin(), page->entries.end());
             auto self = weak.lock();
             if (page->nextMarker.empty() || !self) return done(*entries, success);
             self->listPage(folderID, page->nextMarker, entries, done);
         });
}

void BoxClient::download(const std::string& fileID, const std::string& localPath, Done done)
{
    send(
        [fileID, localPath](const BoxRequests& box) {
            URLRequest request = box.download(fileID);
            request.setDestinationFile(localPath, ReplaceExisting::Yes);
            return request;
        },
        [localPath, done](const URLAnswer& answer) {
            if (!answer.received || !isRedirect(answer.status())) return done(resultOf(answer));
            auto location = answer.response.value("Location");
            if (!location) return done(0);
            // The download host gets no token.
            URLRequest content(*location);
            content.setDestinationFile(localPath, ReplaceExisting::Yes);
            URLExchange::send(std::move(content), [done](const URLAnswer& fetched) { done(resultOf(fetched)); });
        });
}

void BoxClient::remove(const std::string& id, BoxItemType type, Done done)
{
    send([id, type](const BoxRequests& box) { return box.remove(id, type); },
         [done](const URLAnswer& answer) { done(resultOf(answer)); });
}

void BoxClient::createFolder(const std::string& name, const std::string& parentID, Done done)
{
    send([name, parentID](const BoxRequests& box) { return box.createFolder(name, parentID); },
         [done](const URLAnswer& answer) { done(resultOf(answer)); });
}

void BoxClient::rename(const std::string& id, BoxItemType type, const std::string& newName, Done done)
{
    send([id, type, newName](const BoxRequests& box) { return box.rename(id, type, newName); },
         [done](const URLAnswer& answer) { done(resultOf(answer)); });
}

void BoxClient::move(const std::string& id, BoxItemType type, const std::string& parentID, Done done)
{
    send([id, type, parentID](const BoxRequests& box) { return box.move(id, type, parentID); },
         [done](const URLAnswer& answer) { done(resultOf(answer)); });
}

void BoxClient::copy(const std::string& id, BoxItemType type, const std::string& parentID,
                     const std::optional<std::string>& name, Copied done)
{
    send([id, type, parentID, name](const BoxRequests& box) { return box.copy(id, type, parentID, name); },
         [done](const URLAnswer& answer) {
             done(resultOf(answer), answer.ok() ? BoxAnswers::item(answer.body) : std::nullopt);
         });
}

void BoxClient::item(const std::string& id, BoxItemType type, std::function<void(const std::optional<BoxEntry>&)> done)
{
    send([id, type](const BoxRequests& box) { return box.item(id, type); },
         [done](const URLAnswer& answer) { done(answer.ok() ? BoxAnswers::item(answer.body) : std::nullopt); });
}

void BoxClient::upload(const std::string& localPath, const std::string& name, const std::string& parentID,
                       const std::optional<std::string>& fileID, Done done)
{
    auto attributes = FileManager::attributesOfItem(localPath, FollowLinks::Yes);
    if (!attributes.ok()) {
        mainQueue().async([done] { done(0); });
        return;
    }
    const uint64_t size = attributes->size;
    if (size > chunkedUploadThreshold_) return uploadInParts(localPath, name, parentID, fileID, size, std::move(done));
    uploadWhole(localPath, name, parentID, fileID, std::move(done));
}

void BoxClient::uploadWhole(const std::string& localPath, const std::string& name, const std::string& parentID,
                            const std::optional<std::string>& fileID, Done done)
{
    (void)FileManager::createFolder(Container::current()->caches() + "/tmp");
    const std::string body = Container::current()->caches() + "/tmp/box-upload-" + UUID::random().UUIDString();
    const std::string boundary = "morvelt-" + UUID::random().UUIDString();
    if (!BoxRequests::writeMultipartBody(body, boundary, BoxRequests::uploadAttributes(name, fileID ? "" : parentID),
                                         localPath)) {
        (void)FileManager::removeItem(body);
        mainQueue().async([done] { done(0); });
        return;
    }
    send([body, boundary, fileID](const BoxRequests& box) { return box.upload(body, boundary, fileID); },
         [body, done](const URLAnswer& answer) {
             (void)FileManager::removeItem(body);
             done(resultOf(answer));
         });
}

void BoxClient::uploadInParts(const std::string& localPath, const std::string& name, const std::string& parentID,
                              const std::optional<std::string>& fileID, uint64_t size, Done done)
{
    BoxChunkedUpload::start(weak_from_this(), localPath, name, parentID, fileID, size, std::move(done));
}

} // namespace morvelt
