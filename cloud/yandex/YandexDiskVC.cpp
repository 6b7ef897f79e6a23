// Set-up, the sign-in gate at load, sign-in and the listing with the free space.
#include "cloud/yandex/YandexDiskVC.h"

#include "cloud/webdav/WebDavClient.h"
#include "cloud/yandex/YandexAuthorization.h"
#include "shell/AppDelegate.h"
#include "shell/Notifications.h"
#include "shell/YandexSignIn.h"

#include "core/FileObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"
#include "platform/services/SystemBrowser.h"

namespace morvelt {

namespace {

// The status of a refused token; refusedAuthorization acts only on this code in the "WebDav"
// domain.
constexpr int httpUnauthorized = 401;
// A failure that still carries a 207 is logged as a multistatus body that could not be read.
constexpr int httpMultiStatus = 207;

// Why the browser gives up after an HTTP answer: the method, which of its two requests, and the
// status; never the token, the path or a query.
void logAnswerGivenUpOn(const char* which, int status, bool unparsable)
{
    // Only the request label and the status are logged, e.g. "PROPFIND (quota) answered 207 with a
    // body that does not parse".
    Log::line("YandexDiskVC",
              std::string("Could not connect: PROPFIND (") + which + ") answered " + std::to_string(status) +
                  (unparsable ? " with a body that does not parse" : ""));
}

} // namespace

std::shared_ptr<YandexDiskVC> YandexDiskVC::create(std::shared_ptr<FileObject> root, bool isMaster)
{
    auto controller = std::make_shared<YandexDiskVC>();
    controller->setRootFolder(std::move(root));
    controller->setIsMaster(isMaster);
    return controller;
}

const YandexLocalCopies& YandexDiskVC::localCopies() const
{
    // The copies are built on first use, inside a const method through the mutable member; once
    // built they keep the directory they got, even if a cache path appears later.
    if (!localCopies_) {
        auto app = appDelegate_.lock();
        auto cache = app ? app->cache() : nullptr;
        // A missing app delegate, cache or cache path gives an empty directory string.
        localCopies_.emplace(cache && cache->path() ? *cache->path() : std::string());
    }
    return *localCopies_;
}

// ---- Set-up ----

void YandexDiskVC::customizeInterface()
{
    applyStoreLook(
        {"yandexBorder",
         "yandexNavBarIcon",
         "backBtnYandex",
         "listBtnYandex",
         "settingsBtnYandex",
         "previewBtnYandex",
         {"addBtnYandex", "shareBtnYandex", "ccpBtnYandex", "archiveBtnYandex", "deleteBtnYandex", "helpBtnYandex"}});
}

const char* YandexDiskVC::webDomainSetting() const
{
    return setting::YandexWebDomain;
}

void YandexDiskVC::viewDidLoadConnected()
{
    // The callback holds a weak pointer, so a sign-in return after the screen is gone does
    // nothing.
    std::weak_ptr<YandexDiskVC> weak = sharedYandexDiskVC();
    watchSignIn(YANDEX_TOKEN_NOTIFICATION, [weak] {
        if (auto self = weak.lock()) self->finishGettingToken();
    });
    // With no stored value a sign-in starts at once; otherwise the listing starts with the value
    // just read.
    if (YandexAuthorization::load().empty()) getToken();
    else reloadFiles();
}

// ---- Sign-in ----

void YandexDiskVC::getToken()
{
    auto app = appDelegate_.lock();
    // Any progress HUD of this screen is hidden, since the wait moves to the system browser or
    // ends with the message below.
    if (app) app->hideProgressHUD(weak_from_this());
    const auto settings = Settings::current();
    const std::string clientID = settings->string(setting::YandexClientID);
    const std::string endpoint = settings->string(setting::YandexAuthorizeEndpoint);
    // Both settings are needed to build the authorize URL; the log names the client ID first when
    // both are empty.
    if (clientID.empty() || endpoint.empty()) {
        Log::line("YandexDiskVC",
                  clientID.empty() ? "Cannot sign in: the YANDEX_CLIENT_ID setting is empty"
                                   : "Cannot sign in: the YANDEX_AUTHORIZE_ENDPOINT setting is empty");
        if (app) app->showQuickMesage(L("Need authorization"));
        return;
    }
    awaitSignIn();
    const std::string state = YandexSignIn::begin();
    // For an endpoint E, client ID "abc" and state "s1" this gives
    // "E?response_type=token&client_id=abc&state=s1"; both values are percent-escaped so that
    // reserved characters cannot split the query.
    const std::string url = endpoint + "?response_type=token&client_id=" + WebDavClient::encodeString(clientID) +
        "&state=" + WebDavClient::encodeString(state);
    std::weak_ptr<YandexDiskVC> weak = sharedYandexDiskVC();
    // The completion treats its call as a failure to open the page, and keeps the state so it can
    // tell whether this sign-in is still the pending one.
    SystemBrowser::openURL(url, [weak, state] {
        auto self = weak.lock();
        // A sign-in that returned, expired or was replaced meanwhile is not this browser's any more.
        if (!self || !YandexSignIn::isPending(state)) return;
        Log::line("YandexDiskVC", "Could not open the sign-in page in the system browser");
        // The retry starts a whole new sign-in, with a fresh state, through a weak pointer.
        self->browserCouldNotStart(L("Yandex Disk"), [weak] {
            if (auto self = weak.lock()) self->getToken();
        });
    });
}

void YandexDiskVC::finishGettingToken()
{
    // The store is read again because the sign-in return has written a new keychain item; an
    // existing client gets the new token, and a client made later takes it from value().
    const std::string& value = YandexAuthorization::reload();
    if (wdClient_) wdClient_->setToken(value);
    reloadFiles();
}

std::shared_ptr<WebDavClient> YandexDiskVC::wdClient()
{
    // The token of this moment is fixed in the client, so later changes must go through setToken,
    // as finishGettingToken and refusedAuthorization do.
    if (!wdClient_) {
        wdClient_ = WebDavClient::create(Settings::current()->string(setting::YandexWebDavEndpoint),
                                         YandexAuthorization::value());
        wdClient_->setDelegate(std::static_pointer_cast<WebDavClientDelegate>(sharedYandexDiskVC()));
    }
    return wdClient_;
}

bool YandexDiskVC::refusedAuthorization(const NetError& error)
{
    // Any other error, including a 401 from another domain, is left to the caller; the answer
    // tells it whether the refusal was handled here.
    if (error.domain != "WebDav" || error.code != httpUnauthorized) return false;
    YandexAuthorization::clear();
    if (wdClient_) wdClient_->setToken({});
    // Every download client also gets an empty token, so none of them keeps the refused value.
    for (auto& [client, download] : downloads_) download.client->setToken({});
    // Local copies fetched under the refused value are dropped as well.
    localCopies().dropAll();
    if (auto app = appDelegate_.lock()) app->showQuickMesage(L("Need authorization"));
    return true;
}

// ---- Listing and free space ----

std::optional<FileVC::FileList> YandexDiskVC::filesFromCurrentFolder()
{
    // Leaving for want of a connection: a pull to refresh meanwhile lists nothing rather than starting
    // a request whose "Loading" would outlive the screen.
    if (leaving_) return FileList{};
    // With no list yet the quota request starts and its answer starts the folder listing; nullopt
    // tells the base class that the files come later, and reloadFiles calls back here once the
    // list is stored.
    if (!loadedFileList_) {
        getFreeSpace();
        return std::nullopt;
    }
    FileList files;
    for (const auto& entry : *loadedFileList_) {
        auto file = FileObject::fileWithPath(entry.path);
        file->setIsFolder(entry.isFolder);
        files.push_back(std::move(file));
    }
    // The list is used once, so the next call, such as a pull to refresh, starts a new quota and
    // listing round.
    loadedFileList_.reset();
    return files;
}

void YandexDiskVC::getFreeSpace()
{
    // Each round gets a new number, and quotaArrived drops any answer whose number is not the
    // latest: a late answer of round 2 is ignored once round 3 has started.
    const uint64_t listing = ++listing_;
    listingInFlight_ = true;
    std::weak_ptr<YandexDiskVC> weak = sharedYandexDiskVC();
    YandexQuotaRequest::start(Settings::current()->string(setting::YandexWebDavEndpoint), YandexAuthorization::value(),
                              [weak, weakApp = appDelegate_, listing](const YandexQuotaRequest::Answer& answer) {
                                  // Both this controller and the app delegate are held weakly, so
                                  // a pending answer keeps neither alive.
                                  if (auto self = weak.lock()) self->quotaArrived(listing, answer);
                                  // The browser left while it listed: its "Loading" ends here.
                                  else if (auto app = weakApp.lock()) app->hideProgressHUD(weak);
                              });
}

void YandexDiskVC::quotaArrived(uint64_t listing, const YandexQuotaRequest::Answer& answer)
{
    if (listing != listing_) return; // a newer listing is on its way
    listingInFlight_ = false;
    using Outcome = YandexQuotaRequest::Answer::Outcome;
    // A refused quota request clears the authorization like any 401, then asks for a sign-in at
    // most once per visit.
    if (answer.outcome == Outcome::Unauthorized) {
        refusedAuthorization(WebDavClient::errorWithCode(httpUnauthorized));
        listingUnauthorized();
        return;
    }
    if (answer.outcome == Outcome::Failed) {
        // Nothing is logged for a status of 0; a failed 207 is logged as a body that does not
        // parse.
        if (answer.status != 0) logAnswerGivenUpOn("quota", answer.status, answer.status == httpMultiStatus);
        noConnection();
        return;
    }
    spaceAmount_ = answer.spaceAmount;
    spaceUsed_ = answer.spaceUsed;
    // The flag is set again because the folder listing starts now; its answer or its error clears
    // it.
    listingInFlight_ = true;
    // The folder path is kept so that a listing answering after the user moved on can be told
    // apart; a folder without a path lists "/".
    listingFolder_ = currentFolder_ && currentFolder_->path() ? *currentFolder_->path() : "/";
    wdClient()->getFileListFrom(listingFolder_);
}

void YandexDiskVC::webDavClientDidFinishLoadingFileList(WebDavClient&, const std::vector<WebDavEntry>& list)
{
    // A listing of a folder no longer shown is left alone; the current one's is on its way.
    if (!currentFolder_ || currentFolder_->path() != listingFolder_) return;
    listingInFlight_ = false;
    // reloadFiles then reaches filesFromCurrentFolder, which turns this stored list into file
    // objects and clears it.
    loadedFileList_ = list;
    reloadFiles();
}

void YandexDiskVC::webDavClientLoadingFileListError(WebDavClient&, const NetError& error)
{
    listingInFlight_ = false;
    // After a 401 the listing ends there, without noConnection.
    if (refusedAuthorization(error)) return listingUnauthorized();
    // A WebDav error with a positive code carries an HTTP status; an XML parser error is logged as
    // a 207 whose body did not parse.
    if (error.domain == "WebDav" && error.code > 0) logAnswerGivenUpOn("folder", error.code, false);
    else if (error.domain == NetError::XMLParserDomain) logAnswerGivenUpOn("folder", httpMultiStatus, true);
    noConnection();
}

void YandexDiskVC::listingUnauthorized()
{
    // The first refusal of a visit asks for a sign-in; a later one does not loop back into the browser.
    if (!askedForToken_) {
        // The flag is set before getToken, so a refusal after this sign-in cannot start another
        // one.
        askedForToken_ = true;
        getToken();
    } else if (auto app = appDelegate_.lock()) {
        // A later refusal only hides the progress HUD and leaves the screen without a listing.
        app->hideProgressHUD(weak_from_this());
    }
}

} // namespace morvelt
