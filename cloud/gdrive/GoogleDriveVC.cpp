// Set-up, the sign-in gate at load, sign-in and the listing with the free space.
#include "cloud/gdrive/GoogleDriveVC.h"

#include "cloud/gdrive/GoogleAuthorization.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "cloud/gdrive/GoogleSignInFlow.h"
#include "shell/AppDelegate.h"

#include "core/FileObject.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"

namespace morvelt {

std::shared_ptr<GoogleDriveVC> GoogleDriveVC::create(std::shared_ptr<FileObject> root, bool isMaster)
{
    auto controller = std::make_shared<GoogleDriveVC>();
    controller->setRootFolder(std::move(root));
    controller->setIsMaster(isMaster);
    return controller;
}

std::shared_ptr<GoogleDriveService> GoogleDriveVC::service() const
{
    return GoogleDriveService::shared();
}

std::string GoogleDriveVC::currentFolderID() const
{
    // With no current folder, or one without an ID, the listing falls back to Drive's "root".
    return currentFolder_ && currentFolder_->ID() ? *currentFolder_->ID() : "root";
}

void GoogleDriveVC::report(bool ok, bool isPaste)
{
    // Posted so the result reaches doneAction or finishPaste only after the caller returns; the
    // strong capture keeps the controller alive until then.
    RunLoop::main().post(
        [self = sharedDriveVC(), ok, isPaste] { isPaste ? self->finishPaste(ok) : self->doneAction(ok); });
}

// ---- Set-up ----

void GoogleDriveVC::customizeInterface()
{
    applyStoreLook(
        {"googleBorder",
         "googleNavBarIcon",
         "backBtnGoogle",
         "listBtnGoogle",
         "settingsBtnGoogle",
         "previewBtnGoogle",
         {"addBtnGoogle", "shareBtnGoogle", "ccpBtnGoogle", "archiveBtnGoogle", "deleteBtnGoogle", "helpBtnGoogle"}});
}

const char* GoogleDriveVC::webDomainSetting() const
{
    return setting::GoogleDriveWebDomain;
}

void GoogleDriveVC::viewDidLoadConnected()
{
    isAuthorized_ = false;
    // A stored authorization lists at once; otherwise the browser sign-in is shown first.
    if (GoogleAuthorization::canAuthorize()) finishAuthorization();
    else startAuthorization();
}

// ---- Sign-in ----

void GoogleDriveVC::startAuthorization()
{
    // Only a screen that was actually presented is remembered, and only weakly.
    if (auto screen = presentBrowserSignIn(L("Google Drive"), [] { return GoogleSignInFlow::fromSettings(); }))
        signInScreen_ = screen;
}

void GoogleDriveVC::browserSignInVCDidFinish(BrowserSignInVC& screen, int result)
{
    // dismissBrowserSignIn decides from the result whether sign-in succeeded; only then does
    // listing start.
    if (dismissBrowserSignIn(screen, result)) finishAuthorization();
}

void GoogleDriveVC::finishAuthorization()
{
    isAuthorized_ = true;
    reloadFiles();
}

void GoogleDriveVC::signInLost()
{
    isAuthorized_ = false;
    // The progress HUD is hidden before deciding whether to ask, so it never stays up after a lost
    // sign-in.
    if (auto app = appDelegate_.lock()) app->hideProgressHUD(weak_from_this());
    // askedToSignIn_ is never cleared in this code, so the sign-in screen comes up at most once
    // per controller.
    if (askedToSignIn_) return;
    askedToSignIn_ = true;
    startAuthorization();
}

// ---- Listing and free space ----

std::optional<FileVC::FileList> GoogleDriveVC::filesFromCurrentFolder()
{
    // Leaving for want of a connection: a pull to refresh meanwhile lists nothing rather than starting
    // a request whose "Loading" would outlive the screen (its answer dies with the screen's client).
    if (leaving_) return FileList{};
    // With no fetched list yet, this starts the quota-then-listing fetch and answers nothing.
    // getFreeSpace stores the result and calls reloadFiles.
    if (!googleFileList_) {
        getFreeSpace();
        return std::nullopt;
    }
    // A call with the list present turns it into FileObjects and clears it, so the following call
    // fetches anew.
    FileList files;
    for (const auto& item : *googleFileList_) {
        auto file = FileObject::fileWithID(item.id, item.displayName);
        file->setIsFolder(item.isFolder);
        file->setPath(item.url);
        files.push_back(std::move(file));
    }
    // The consumed items are kept for name-clash lookups and for the export types in local copy
    // keys.
    listedItems_ = std::move(*googleFileList_);
    googleFileList_.reset();
    return files;
}

void GoogleDriveVC::getFreeSpace()
{
    // Each fetch takes a new generation number. If listing 4 starts while 3 is pending, 3's
    // answers are ignored.
    const uint64_t listing = ++listing_;
    std::weak_ptr<GoogleDriveVC> weak = sharedDriveVC();
    service()->about([weak, listing](const std::optional<GoogleDriveQuota>& quota) {
        auto self = weak.lock();
        if (!self || listing != self->listing_) return;
        // With a stored authorization still present the failure is treated as no connection;
        // without one, the sign-in was lost.
        if (!quota) return GoogleAuthorization::canAuthorize() ? self->noConnection() : self->signInLost();
        self->spaceAmount_ = quota->total;
        self->spaceUsed_ = quota->used;
        // The folder is listed only after the quota arrives, so one failed "about" stops the
        // listing as well.
        self->service()->listFolder(self->currentFolderID(), [weak, listing](auto& items) {
            auto self = weak.lock();
            if (!self || listing != self->listing_) return;
            if (!items) return GoogleAuthorization::canAuthorize() ? self->noConnection() : self->signInLost();
            self->googleFileList_ = *items;
            self->reloadFiles();
        });
    });
}

} // namespace morvelt
