// Set-up, the sign-in gate at load, sign-in and the listing with the free space.
#include "cloud/box/BoxVC.h"

#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxAccountInfoRequest.h"
#include "cloud/box/BoxClient.h"
#include "cloud/box/BoxSignInFlow.h"
#include "shell/AppDelegate.h"

#include "core/FileObject.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"

namespace morvelt {

std::shared_ptr<BoxVC> BoxVC::create(std::shared_ptr<FileObject> root, bool isMaster)
{
    // The root and master role are set before the controller is returned, so no caller sees it
    // without them.
    auto controller = std::make_shared<BoxVC>();
    controller->setRootFolder(std::move(root));
    controller->setIsMaster(isMaster);
    return controller;
}

BoxItemType BoxVC::typeOf(const FileObject& file)
{
    return file.isFolder() ? BoxItemType::Folder : BoxItemType::File;
}

std::shared_ptr<BoxClient> BoxVC::client() const
{
    return BoxClient::shared();
}

std::string BoxVC::currentFolderID() const
{
    // Falls back to "0" when there is no current folder or it has no identifier, which lists the
    // account's top folder.
    return currentFolder_ && currentFolder_->ID() ? *currentFolder_->ID() : "0";
}

// isPaste picks which of the two completions runs: finishPaste for pastes, doneAction for the
// other operations.
void BoxVC::report(bool ok, bool isPaste)
{
    // On a later turn, like every answer of the service.
    RunLoop::main().post(
        [self = sharedBoxVC(), ok, isPaste] { isPaste ? self->finishPaste(ok) : self->doneAction(ok); });
}

// ---- Set-up ----

void BoxVC::customizeInterface()
{
    applyStoreLook(
        {"boxnetBorder",
         "boxnetNavBarIcon",
         "backBtnBoxnet",
         "listBtnBoxnet",
         "settingsBtnBoxnet",
         "previewBtnBoxnet",
         {"addBtnBoxnet", "shareBtnBoxnet", "ccpBtnBoxnet", "archiveBtnBoxnet", "deleteBtnBoxnet", "helpBtnBoxnet"}});
}

const char* BoxVC::webDomainSetting() const
{
    return setting::BoxWebDomain;
}

void BoxVC::viewDidLoadConnected()
{
    // Signed out at load: the sign-in screen shows instead of a listing.
    if (BoxAccount::isSignedIn()) reloadFiles();
    else presentSignIn();
}

// ---- Sign-in ----

void BoxVC::presentSignIn()
{
    // signInScreen_ is only set when a screen was actually presented, and it is held weakly.
    if (auto screen = presentBrowserSignIn(L("Box"), [] { return BoxSignInFlow::fromSettings(); }))
        signInScreen_ = screen;
}

void BoxVC::browserSignInVCDidFinish(BrowserSignInVC& screen, int result)
{
    // The listing reloads only when dismissBrowserSignIn reports a completed sign-in.
    if (dismissBrowserSignIn(screen, result)) reloadFiles();
}

void BoxVC::signInLost()
{
    // The progress indicator is hidden on every call, even when the screen is not shown again.
    if (auto app = appDelegate_.lock()) app->hideProgressHUD(weak_from_this());
    // askedToSignIn_ is never reset here, so the sign-in screen shows at most once for this
    // controller.
    if (askedToSignIn_) return;
    askedToSignIn_ = true;
    presentSignIn();
}

// ---- Listing and free space ----

std::optional<FileVC::FileList> BoxVC::filesFromCurrentFolder()
{
    // Leaving for want of a connection: a pull to refresh meanwhile lists nothing rather than starting
    // a request whose "Loading" would outlive the screen (its answer dies with the screen's client).
    if (leaving_) return FileList{};
    // Two passes: the first call starts the request and lists nothing yet. listingArrived stores
    // the entries and calls reloadFiles, which calls this again; that second call builds the list
    // and consumes loadedBoxFolder_.
    if (!loadedBoxFolder_) {
        getFreeSpace();
        return std::nullopt;
    }
    FileList files;
    for (const auto& entry : *loadedBoxFolder_) {
        auto file = FileObject::fileWithID(entry.id, entry.name);
        file->setIsFolder(entry.isFolder());
        files.push_back(std::move(file));
    }
    // The entries on screen are kept with their types for the clash lookups of pastes.
    listedEntries_ = std::move(*loadedBoxFolder_);
    loadedBoxFolder_.reset();
    return files;
}

void BoxVC::getFreeSpace()
{
    // A new number makes any earlier listing's answers stale.
    const uint64_t listing = ++listing_;
    auto tokens = BoxAccount::tokens();
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    const auto settings = Settings::current();
    BoxAccountInfoRequest::start(
        settings->string(setting::BoxAPIHost), settings->string(setting::BoxAPIKey),
        tokens ? tokens->accessToken : std::string(), [weak, listing](const BoxAccountInfoRequest::Answer& answer) {
            auto self = weak.lock();
            if (!self || listing != self->listing_) return;
            // No answer: the folder listing is not attempted at all.
            if (!answer.received) return self->noConnection();
            self->spaceAmount_ = answer.spaceAmount;
            self->spaceUsed_ = answer.spaceUsed;
            // The folder identifier is read when the space answer arrives, not when the request
            // started.
            self->client()->listFolder(self->currentFolderID(), [weak, listing](auto& entries, int) {
                if (auto self = weak.lock()) self->listingArrived(listing, entries);
            });
        });
}

void BoxVC::listingArrived(uint64_t listing, const std::optional<std::vector<BoxEntry>>& entries)
{
    if (listing != listing_) return; // a newer listing is on its way
    if (!entries) {
        // A failed listing after the sign-in was dropped asks to sign in again; otherwise it is
        // treated as a lost connection.
        if (!BoxAccount::isSignedIn()) return signInLost();
        return noConnection();
    }
    loadedBoxFolder_ = *entries;
    reloadFiles();
}

} // namespace morvelt
