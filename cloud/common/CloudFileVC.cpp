/*
 * Shared behaviour of a cloud store's browser screen. Loading checks reachability and either
 * leaves through noConnection or hands over to the store's sign-in gate. While on screen, a
 * reachability observer held in observers_ calls reachabilityChanged, which also ends in
 * noConnection once the connection is gone. Sign-in notices registered with watchSignIn stay until
 * noConnection clears them, and awaitingSignIn_ and onScreen_ decide whether a notice runs its
 * action. Open, save and preview record their request and call the store's withLocalCopy, which
 * later comes back through handOver. mailGathered receives the answers of a mail's downloads.
 */
#include "cloud/common/CloudFileVC.h"

#include "cloud/common/BrowserFailureAlert.h"
#include "cloud/common/BrowserSignInFlow.h"
#include "cloud/common/BrowserSignInVC.h"
#include "shell/AppDelegate.h"
#include "shell/NavBar.h"
#include "shell/ToolBar.h"

#include "core/FileObject.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace morvelt {

namespace {
// Seconds noConnection waits before popping the screen.
constexpr double popDelay = 1.0;
} // namespace

// ---- Life cycle and the connection ----

void CloudFileVC::viewDidLoad()
{
    FileVC::viewDidLoad();
    customizeInterface();
    internetConnection_ = Reachability::reachabilityForInternetConnection();
    internetConnection_->startNotifier();
    // Without a connection the store's sign-in gate never runs; noConnection schedules the pop
    // instead.
    if (internetConnection_->currentReachabilityStatus() == Reachability::NotReachable) return noConnection();
    viewDidLoadConnected();
}

void CloudFileVC::viewDidAppear(bool animated)
{
    FileVC::viewDidAppear(animated);
    onScreen_ = true;
    // Clearing first keeps a second appearance without a disappearance in between from adding a
    // second observer, which would run reachabilityChanged twice for each notice.
    removeObservers();
    // The closure holds the screen weakly, so an observation never keeps a dropped screen alive.
    std::weak_ptr<CloudFileVC> weak = std::static_pointer_cast<CloudFileVC>(sharedController());
    observers_.push_back(
        NotificationCenter::defaultCenter().observe(Reachability::ChangedNotification, [weak](const Notification&) {
            if (auto self = weak.lock()) self->reachabilityChanged();
        }));
}

void CloudFileVC::viewDidDisappear(bool animated)
{
    FileVC::viewDidDisappear(animated);
    // From here a sign-in notice runs its action only if awaitSignIn was called.
    onScreen_ = false;
    removeObservers();
}

void CloudFileVC::watchSignIn(const char* name, std::function<void()> signedIn)
{
    std::weak_ptr<CloudFileVC> weak = std::static_pointer_cast<CloudFileVC>(sharedController());
    signInObservers_.push_back(
        NotificationCenter::defaultCenter().observe(name, [weak, signedIn = std::move(signedIn)](const Notification&) {
            auto self = weak.lock();
            // The awaiting flag is used up by the first notice. A second notice while off screen
            // is ignored, and so is any notice off screen when no sign-in was asked for.
            if (!self || !(self->awaitingSignIn_ || self->onScreen_)) return;
            self->awaitingSignIn_ = false;
            signedIn();
        }));
}

void CloudFileVC::removeObservers()
{
    observers_.clear();
}

void CloudFileVC::reachabilityChanged()
{
    // Only a change to NotReachable acts; a connection that comes back changes nothing.
    if (internetConnection_ && internetConnection_->currentReachabilityStatus() == Reachability::NotReachable)
        noConnection();
}

void CloudFileVC::noConnection()
{
    // A sign-in that completes after the connection is lost no longer lists.
    signInObservers_.clear();
    if (navBar_) navBar_->setUserInteractionEnabled(false);
    if (toolBar_) toolBar_->setUserInteractionEnabled(false);
    if (auto app = appDelegate_.lock()) {
        app->showQuickMesage(L("Morvelt could not connect to") + " " + Settings::current()->string(webDomainSetting()));
        app->hideProgressHUD(weak_from_this());
    }
    // The message and the disabled bars repeat on every call, but the pop is scheduled once, even
    // when load and a later notice both call this.
    if (leaving_) return;
    leaving_ = true;
    // The screen leaves once, and only while it is still the top of its stack.
    std::weak_ptr<CloudFileVC> weak = std::static_pointer_cast<CloudFileVC>(sharedController());
    RunLoop::main().performAfterDelay(popDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto stack = self->navigationController();
        // A screen pushed on top during the delay is not popped, and neither is this one.
        if (stack && stack->topViewController() == self) stack->popViewController(true);
    });
}

void CloudFileVC::noAuthorization()
{
    if (auto app = appDelegate_.lock()) app->showQuickMesage(L("Need authorization"));
    doneAction(false);
}

// ---- The browser sign-in screen ----

std::shared_ptr<BrowserSignInVC>
CloudFileVC::presentBrowserSignIn(const std::string& title,
                                  const std::function<std::shared_ptr<BrowserSignInFlow>()>& flow)
{
    auto app = appDelegate_.lock();
    // The overlay goes even when the presentation is refused below.
    if (app) app->hideProgressHUD(weak_from_this());
    auto window = app ? app->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    // Returning here skips `flow`, so no sign-in flow is made while another screen is presented.
    if (!root || root->presentedViewController()) return nullptr;
    auto screen =
        BrowserSignInVC::create(title, flow(), std::dynamic_pointer_cast<BrowserSignInVCDelegate>(sharedController()));
    root->presentViewController(screen, true);
    return screen;
}

void CloudFileVC::browserCouldNotStart(const std::string& store, std::function<void()> retry)
{
    if (auto app = appDelegate_.lock()) app->hideProgressHUD();
    // While the first alert is visible, a later failure's `retry` is dropped and the first alert's
    // retry stays.
    if (browserFailure_ && browserFailure_->alert()->isVisible()) return; // already said
    browserFailure_ = BrowserFailureAlert::show(store, std::move(retry));
}

bool CloudFileVC::dismissBrowserSignIn(BrowserSignInVC& screen, int result)
{
    if (auto cancel = screen.cancelButton()) cancel->setHidden(true);
    auto app = appDelegate_.lock();
    auto window = app ? app->window() : nullptr;
    if (auto root = window ? window->rootViewController() : nullptr) root->dismissViewController(true);
    // Every result other than signedIn counts as a failure.
    const bool signedIn = result == BrowserSignInVC::signedIn;
    // A cancelled sign-in leaves the list empty until the user leaves; say why rather than show a
    // blank list with no word.
    if (!signedIn && app) app->showQuickMesage(L("Need authorization"));
    return signedIn;
}

// ---- Local copies ----

void CloudFileVC::open(const std::shared_ptr<FileObject>& file, const Rect& cellRect)
{
    // A leaving screen starts no download.
    if (leaving_) return;
    // Kept for the copy that arrives later. A second open before the first copy arrives replaces
    // it.
    openFileCellRect_ = cellRect;
    withLocalCopy(file, LocalCopyUse::Open);
}

void CloudFileVC::saveToCameraRoll(const std::shared_ptr<FileObject>& file)
{
    if (leaving_) return;
    withLocalCopy(file, LocalCopyUse::Save);
}

void CloudFileVC::preview(const std::shared_ptr<FileObject>& file)
{
    if (leaving_ || file->isFolder()) return;
    withLocalCopy(file, LocalCopyUse::Preview);
}

void CloudFileVC::localCopyFailed()
{
    if (auto app = appDelegate_.lock()) {
        app->hideProgressHUD(weak_from_this());
        app->showQuickMesage(L("Could not open file"));
    }
}

void CloudFileVC::mailGathered(const FileSet& ready, size_t failed)
{
    // Example: with 3 files and 1 failure, the failure is told and the 2 ready copies are mailed.
    // With 2 failures and none ready, only the message appears.
    if (failed > 0) localCopyFailed();
    else if (auto app = appDelegate_.lock()) app->hideProgressHUD(weak_from_this());
    if (failed == 0 || !ready.empty()) mailLocalCopies(ready);
}

URLRequest::ClashNames CloudFileVC::pasteClashNames(const std::string& target, bool overWrite)
{
    if (overWrite) return {};
    // The last path component is captured by value, so clash attempt n is named
    // FileVC::copyName(name, n).
    return [name = Path::lastPathComponent(target)](int attempt) { return FileVC::copyName(name, attempt); };
}

void CloudFileVC::handOver(LocalCopyUse use, const std::string& localPath)
{
    auto copy = FileObject::fileWithPath(localPath);
    // Each of the three uses has a case.
    switch (use) {
    case LocalCopyUse::Open: return openLocalCopy(copy, openFileCellRect_);
    case LocalCopyUse::Save: return saveLocalCopy(copy);
    case LocalCopyUse::Preview: return previewLocalCopy(copy);
    }
}

} // namespace morvelt
