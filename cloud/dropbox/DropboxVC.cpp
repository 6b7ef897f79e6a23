// Set-up, the sign-in gate at load, sign-in and the listing with the free space.
#include "cloud/dropbox/DropboxVC.h"

#include "cloud/common/FreeSpace.h"
#include "cloud/dropbox/DropboxSession.h"
#include "shell/AppDelegate.h"
#include "shell/Notifications.h"

#include "core/FileObject.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"

#include <algorithm>
#include <cctype>

namespace morvelt {

namespace {

// Dropbox compares paths and names with ASCII letters in either case as equal.
std::string lowerCased(std::string text)
{
    // Each byte goes through unsigned char so std::tolower never sees a negative value; in the "C"
    // locale only A–Z change, and bytes above 127, such as those of UTF-8 names, come back as they
    // were.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// Built with make_shared so that the weak_from_this and sharedDropboxVC calls in the callbacks
// below have an owner to point at.
std::shared_ptr<DropboxVC> DropboxVC::create(std::shared_ptr<FileObject> root, bool isMaster)
{
    auto controller = std::make_shared<DropboxVC>();
    controller->setRootFolder(std::move(root));
    controller->setIsMaster(isMaster);
    return controller;
}

const LocalCopy& DropboxVC::localCopies() const
{
    // Built on first use from the app delegate's cache path, or an empty base when the delegate or
    // its path is missing. localCopies_ is mutable so this const accessor can fill it; later calls
    // reuse it even if a cache path appears afterwards.
    if (!localCopies_) {
        auto app = appDelegate_.lock();
        auto cache = app ? app->cache() : nullptr;
        localCopies_.emplace(cache && cache->path() ? *cache->path() : std::string(), "dropbox");
    }
    return *localCopies_;
}

std::string DropboxVC::localCopyPath(const FileObject& file) const
{
    // The key is the lower-cased path: one copy per remote file, whatever case a path names it in.
    return localCopies().pathFor(lowerCased(file.path().value_or("")), file.displayName());
}

void DropboxVC::dropCopy(const std::string& remotePath) const
{
    // Uses the same lower-cased key as localCopyPath, so the copy goes whatever case `remotePath`
    // is written in.
    localCopies().drop(lowerCased(remotePath));
}

bool DropboxVC::isFileNameInCurrentFolder(const std::string& name) const
{
    const auto& listing = currentFileList();
    // No listing yet means no name is taken. Example: with "Report.PDF" listed, "report.pdf"
    // lowers to the same text and answers true; null entries are skipped.
    if (!listing) return false;
    const std::string wanted = lowerCased(name);
    return std::any_of(listing->begin(), listing->end(),
                       [&](const auto& file) { return file && lowerCased(file->displayName()) == wanted; });
}

// ---- Set-up ----

void DropboxVC::customizeInterface()
{
    applyStoreLook({"dropboxBorder",
                    "dropboxNavBarIcon",
                    "backBtnDropbox",
                    "listBtnDropbox",
                    "settingsBtnDropbox",
                    "previewBtnDropbox",
                    {"addBtnDropbox", "shareBtnDropbox", "ccpBtnDropBox", "archiveBtnDropbox", "deleteBtnDropbox",
                     "helpBtnDropbox"}});
}

const char* DropboxVC::webDomainSetting() const
{
    return setting::DropboxWebDomain;
}

void DropboxVC::viewDidLoadConnected()
{
    // The observer holds only a weak pointer, so it does not keep the browser alive; once the
    // browser is gone the notification does nothing.
    std::weak_ptr<DropboxVC> weak = sharedDropboxVC();
    watchSignIn(DB_LINK_NOTIFICATION, [weak] {
        if (auto self = weak.lock()) self->dropboxLinkNotification();
    });
    if (DropboxSession::shared()->isLinked()) {
        reloadFiles();
    } else {
        // Set before signing in, so a refused listing later in this visit only hides the HUD
        // instead of opening the browser again.
        askedForSignIn_ = true;
        signIn();
    }
}

void DropboxVC::clean()
{
    removeObservers();
    // The cached account answer and metadata are dropped too, so the next listing starts again
    // from the space usage request.
    internetConnection_.reset();
    filesToSend_ = {};
    accauntInfo_.reset();
    loadedMetadata_.reset();
}

// ---- Reachability and the no-connection path ----

void DropboxVC::noConnection()
{
    // Leaving: neither the connection nor a sign-in is watched any more.
    removeObservers();
    CloudFileVC::noConnection();
}

// ---- Sign-in ----

void DropboxVC::signIn()
{
    awaitSignIn();
    std::weak_ptr<DropboxVC> weak = sharedDropboxVC();
    // link answers false when the app key or authorize endpoint is empty. The callback runs only
    // when the browser could not show the page, and offers a retry that calls signIn again.
    const bool started = DropboxSession::shared()->link([weak] {
        if (auto self = weak.lock())
            self->browserCouldNotStart(L("Dropbox"), [weak] {
                if (auto self = weak.lock()) self->signIn();
            });
    });
    if (started) return;
    // No page to finish the sign-in on: the list stays empty, so say why.
    if (auto app = appDelegate_.lock()) app->showQuickMesage(L("Need authorization"));
}

void DropboxVC::dropboxLinkNotification()
{
    // The old client and its tracked requests are dropped, so its late answers find no record in
    // pending_ and are ignored. restClient() makes a new client on the shared session for the
    // reload.
    restClient_.reset();
    pending_.clear();
    reloadFiles();
}

std::shared_ptr<DropboxRestClient> DropboxVC::restClient()
{
    if (!restClient_) {
        restClient_ = DropboxRestClient::create(DropboxSession::shared());
        restClient_->setDelegate(std::static_pointer_cast<DropboxRestClientDelegate>(sharedDropboxVC()));
    }
    return restClient_;
}

// ---- Listing and free space ----

std::optional<FileVC::FileList> DropboxVC::filesFromCurrentFolder()
{
    // Leaving for want of a connection: a pull to refresh meanwhile lists nothing rather than starting
    // a request whose "Loading" would outlive the screen (its answer dies with the screen's client).
    if (leaving_) return FileList{};
    // This is a two-step fetch. Without metadata it asks for the space usage and answers nullopt.
    // The Account answer then asks for the metadata, and the Listing answer stores the entries and
    // calls reloadFiles, which comes back here to build the list.
    if (!loadedMetadata_) {
        listing_ = restClient()->loadSpaceUsage();
        track(listing_, {Purpose::Account, currentFolder_, {}, {}, {}, {}, {}});
        return std::nullopt;
    }
    FileList files;
    for (const auto& entry : *loadedMetadata_) {
        auto file = FileObject::fileWithPath(entry.path);
        file->setIsFolder(entry.isFolder);
        files.push_back(std::move(file));
    }
    // Cleared once used, so the next refresh asks the service again instead of showing this
    // listing twice.
    loadedMetadata_.reset();
    return files;
}

std::optional<int64_t> DropboxVC::freeSpace()
{
    // No account answer gives 0 and an answer without an allocation gives nullopt; otherwise the
    // free space comes from the allocated and used counts.
    if (!accauntInfo_) return 0;
    if (!accauntInfo_->allocated) return std::nullopt;
    return FreeSpace::fromQuota(FreeSpace::count(*accauntInfo_->allocated), FreeSpace::count(accauntInfo_->used));
}

void DropboxVC::listingFailed(const DropboxError& error)
{
    // Any refusal other than an unauthorized one is handled as a lost connection.
    if (!error.unauthorized()) return noConnection();
    // The sign-in is gone: the first refusal of a visit signs in again, a later one only ends the wait.
    if (!askedForSignIn_) {
        askedForSignIn_ = true;
        if (auto app = appDelegate_.lock()) app->hideProgressHUD(weak_from_this());
        signIn();
    } else if (auto app = appDelegate_.lock()) {
        app->hideProgressHUD(weak_from_this());
    }
}

void DropboxVC::restClientDidFinish(DropboxRestClient&, const DropboxRequest& request, const DropboxResult& result)
{
    auto it = pending_.find(request.id);
    // A missing record is either an abandoned mail download or a request of a client dropped at
    // sign-in.
    if (it == pending_.end()) return; // abandoned
    const Pending pending = std::move(it->second);
    pending_.erase(it);
    switch (pending.purpose) {
    case Purpose::Account: {
        // Only the newest listing request counts. Example: two refreshes track ids 5 and 7, so
        // listing_ is 7 and the answer to 5 is erased from pending_ but goes no further.
        if (request.id != listing_) return;
        accauntInfo_ = result;
        // A folder without a path is listed as the root "/".
        const std::string folder = currentFolder_ && currentFolder_->path() ? *currentFolder_->path() : "/";
        listing_ = restClient()->loadMetadata(folder);
        track(listing_, {Purpose::Listing, currentFolder_, {}, {}, {}, {}, {}});
        return;
    }
    case Purpose::Listing:
        // A listing started for a folder the user has since left is dropped.
        if (request.id != listing_ || pending.file != currentFolder_) return;
        loadedMetadata_ = result.entries;
        reloadFiles();
        return;
    case Purpose::LocalCopy:
    case Purpose::Mail:
    case Purpose::ToCache:
    case Purpose::ToFolder: return downloadFinished(pending, request.localPath);
    case Purpose::Remove: return doneAction(true);
    case Purpose::CreateFolder: return doneAction(true);
    // The staged upload file is removed here on success, as in the failure handler.
    case Purpose::NewFile: (void)FileManager::removeItem(pending.staged); return doneAction(true);
    case Purpose::Rename: return doneAction(true);
    case Purpose::Paste: return pasteEnded(pending, true);
    case Purpose::Aside:
    case Purpose::AsideEnd:
        // For Aside, the old item now waits aside and `then` starts the paste's own request; for
        // AsideEnd, the old item is deleted and `then` completes the paste.
        if (pending.then) pending.then();
        return;
    }
}

void DropboxVC::restClientDidFail(DropboxRestClient&, const DropboxRequest& request, const DropboxError& error)
{
    auto it = pending_.find(request.id);
    if (it == pending_.end()) return;
    const Pending pending = std::move(it->second);
    pending_.erase(it);
    switch (pending.purpose) {
    case Purpose::Account:
    case Purpose::Listing:
        // A failed account or metadata request counts only when it is the current listing.
        if (request.id == listing_) listingFailed(error);
        return;
    case Purpose::LocalCopy:
    case Purpose::Mail:
    case Purpose::ToCache:
    case Purpose::ToFolder: return downloadFailed(pending);
    case Purpose::Remove:
    case Purpose::CreateFolder:
    case Purpose::Rename: return doneAction(false);
    case Purpose::NewFile: (void)FileManager::removeItem(pending.staged); return doneAction(false);
    case Purpose::Paste: return pasteEnded(pending, false);
    // The paste's own request was never started, because `then` runs only after a successful move
    // aside.
    case Purpose::Aside: return finishPaste(false); // the old item stays where it was
    case Purpose::AsideEnd:
        Log::line("DropboxVC", "Could not clear away an item moved aside: " + pending.aside);
        // The replacement already exists, so the paste still completes even though the old item
        // stays aside.
        if (pending.then) pending.then();
        return;
    }
}

} // namespace morvelt
