/*
 * Carries out the Box client's operations. Each one builds its request with BoxRequests, sends it
 * through the shared TokenAuthorizer and turns the CloudAnswer into a result code. Listing follows
 * marker pages one request at a time, all appending to one shared vector. Download follows the
 * API's redirect itself with a second call that carries no token. Upload either writes a multipart
 * body to a temporary file or, above the client's threshold, hands the file to BoxChunkedUpload.
 * Continuations hold the client only weakly.
 */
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

// Holds the process-wide client as a function-local static; shared() fills it on first use and
// setSharedForTesting overwrites it for later shared() calls.
std::shared_ptr<BoxClient>& sharedClient()
{
    static std::shared_ptr<BoxClient> client;
    return client;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Uses new rather than make_shared because the constructor is private and make_shared cannot reach
// it.
std::shared_ptr<BoxClient> BoxClient::create(BoxEndpoints endpoints, Credentials credentials)
{
    return std::shared_ptr<BoxClient>(new BoxClient(std::move(endpoints), std::move(credentials)));
}

// requests_ holds no token of its own. The refresh closure captures its own BoxRequests and the
// credentials by value, not this, and BoxAccount::forgetUser is handed over as the sign-out step.
BoxClient::BoxClient(BoxEndpoints endpoints, Credentials credentials) :
    endpoints_(endpoints),
    requests_(endpoints, {}),
    authorizer_(std::make_shared<TokenAuthorizer>(
        BoxAccount::tokenStore(),
        [refresh = BoxRequests(endpoints, {}), credentials](const std::string& refreshToken) {
            return refresh.refresh(refreshToken, credentials.apiKey, credentials.clientSecret);
        },
        &BoxAccount::forgetUser))
{
}

std::shared_ptr<BoxClient> BoxClient::shared()
{
    // The API key and secret are read from the settings only on this first call; later changes do
    // not reach the existing client.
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

int BoxClient::resultOf(const CloudAnswer& answer)
{
    return answer.succeeded() ? success : answer.status();
}

void BoxClient::send(URLRequest request, CloudCall::Completion done)
{
    TokenAuthorizer::start(authorizer_, std::move(request), {endpoints_.api, endpoints_.upload}, std::move(done));
}

void BoxClient::listFolder(const std::string& folderID, Listed done)
{
    listPage(folderID, {}, std::make_shared<std::vector<BoxEntry>>(), std::move(done));
}

void BoxClient::listPage(const std::string& folderID, const std::string& marker,
                         std::shared_ptr<std::vector<BoxEntry>> entries, Listed done)
{
    std::weak_ptr<BoxClient> weak = weak_from_this();
    // entries is shared by every page's closure, so each page appends to the same vector, and the
    // client is held only weakly between pages.
    send(requests_.listItems(folderID, marker), [weak, folderID, entries, done](const CloudAnswer& answer) {
        auto page = answer.succeeded() ? BoxAnswers::itemsPage(answer.body) : std::nullopt;
        // A failed request gives its status; a successful answer whose body does not parse as a
        // page gives 0. Entries from earlier pages are dropped either way.
        if (!page) return done(std::nullopt, answer.succeeded() ? 0 : answer.status());
        entries->insert(entries->end(), page->entries.begin(), page->entries.end());
        auto self = weak.lock();
        // An empty next marker marks the last page; the same exit is taken once the client is
        // gone, answering with the pages gathered so far.
        if (page->nextMarker.empty() || !self) return done(*entries, success);
        self->listPage(folderID, page->nextMarker, entries, done);
    });
}

void BoxClient::download(const std::string& fileID, const std::string& localPath, Done done,
                         URLRequest::ClashNames keepExisting)
{
    URLRequest request = requests_.download(fileID);
    request.setDestinationFile(localPath, keepExisting ? ReplaceExisting::No : ReplaceExisting::Yes, keepExisting);
    send(std::move(request), [localPath, done, keepExisting](const CloudAnswer& answer) {
        // A transport error or any status outside isRedirect ends here through resultOf; only a
        // redirect goes on to fetch the content.
        if (answer.error || !isRedirect(answer.status())) return done(resultOf(answer));
        auto location = answer.response.value("Location");
        // A redirect without a Location header has nowhere to go and ends with 0.
        if (!location) return done(0);
        // The download host gets no token: a call without an authorizer.
        URLRequest content(*location);
        content.setDestinationFile(localPath, keepExisting ? ReplaceExisting::No : ReplaceExisting::Yes, keepExisting);
        CloudCall::start(std::move(content), {}, {}, [done](const CloudAnswer& fetched) { done(resultOf(fetched)); });
    });
}

void BoxClient::remove(const std::string& id, BoxItemType type, Done done)
{
    send(requests_.remove(id, type), [done](const CloudAnswer& answer) { done(resultOf(answer)); });
}

void BoxClient::createFolder(const std::string& name, const std::string& parentID, Done done)
{
    send(requests_.createFolder(name, parentID), [done](const CloudAnswer& answer) { done(resultOf(answer)); });
}

void BoxClient::rename(const std::string& id, BoxItemType type, const std::string& newName, Done done)
{
    send(requests_.rename(id, type, newName), [done](const CloudAnswer& answer) { done(resultOf(answer)); });
}

void BoxClient::move(const std::string& id, BoxItemType type, const std::string& parentID, Done done)
{
    send(requests_.move(id, type, parentID), [done](const CloudAnswer& answer) { done(resultOf(answer)); });
}

void BoxClient::copy(const std::string& id, BoxItemType type, const std::string& parentID,
                     const std::optional<std::string>& name, Copied done)
{
    send(requests_.copy(id, type, parentID, name), [done](const CloudAnswer& answer) {
        done(resultOf(answer), answer.succeeded() ? BoxAnswers::item(answer.body) : std::nullopt);
    });
}

void BoxClient::item(const std::string& id, BoxItemType type, std::function<void(const std::optional<BoxEntry>&)> done)
{
    send(requests_.item(id, type), [done](const CloudAnswer& answer) {
        done(answer.succeeded() ? BoxAnswers::item(answer.body) : std::nullopt);
    });
}

void BoxClient::upload(const std::string& localPath, const std::string& name, const std::string& parentID,
                       const std::optional<std::string>& fileID, Done done)
{
    auto attributes = FileManager::attributesOfItem(localPath, FollowLinks::Yes);
    if (!attributes.ok()) {
        // Posted rather than called directly, so done never runs inside the call to upload.
        mainQueue().async([done] { done(0); });
        return;
    }
    const uint64_t size = attributes->size;
    // Compares with the per-client threshold, not the constant, so tests can lower it. At the
    // default 50 MiB (52,428,800 bytes), a file of exactly that size goes whole and one byte more
    // goes in parts.
    if (size > chunkedUploadThreshold_) return uploadInParts(localPath, name, parentID, fileID, size, std::move(done));
    uploadWhole(localPath, name, parentID, fileID, std::move(done));
}

void BoxClient::uploadWhole(const std::string& localPath, const std::string& name, const std::string& parentID,
                            const std::optional<std::string>& fileID, Done done)
{
    (void)FileManager::createFolder(Container::current()->caches() + "/tmp");
    // The body gets its own randomly named caches file, so uploads running at once never share
    // one, and it is removed once the answer or the write failure is known.
    const std::string body = Container::current()->caches() + "/tmp/box-upload-" + UUID::random().UUIDString();
    const std::string boundary = "morvelt-" + UUID::random().UUIDString();
    // For a new version the parent is passed empty, which makes uploadAttributes leave the parent
    // out.
    if (!BoxRequests::writeMultipartBody(body, boundary, BoxRequests::uploadAttributes(name, fileID ? "" : parentID),
                                         localPath)) {
        (void)FileManager::removeItem(body);
        mainQueue().async([done] { done(0); });
        return;
    }
    send(requests_.upload(body, boundary, fileID), [body, done](const CloudAnswer& answer) {
        (void)FileManager::removeItem(body);
        done(resultOf(answer));
    });
}

void BoxClient::uploadInParts(const std::string& localPath, const std::string& name, const std::string& parentID,
                              const std::optional<std::string>& fileID, uint64_t size, Done done)
{
    // Passes only a weak reference, so a running chunked upload does not keep the client alive.
    BoxChunkedUpload::start(weak_from_this(), localPath, name, parentID, fileID, size, std::move(done));
}

} // namespace morvelt
