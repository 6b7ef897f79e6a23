/*
 * Runs the application's launch and its URL hand-over, and serves the state and helpers that the
 * screens share. The launch builds the window, a split view over two stacks on a pad or a single
 * stack otherwise, and creates the inbox, cache and hidden folders. It then lays the progress
 * overlay and the quick-message bar over them and pushes the home screens. An incoming URL goes to
 * handleOpenURLNow, which chooses Dropbox, Yandex, a maker sign-in or a document by the URL's
 * scheme. While the overlay shows, the URL is queued in waitingURLs_, and runWaitingURLs replays
 * the queue once the last overlay user hides it.
 */
#include "shell/AppDelegate.h"

#include "shell/BasicVC.h"
#include "shell/DropboxSignIn.h"
#include "shell/HandedOverDocument.h"
#include "shell/Notifications.h"
#include "shell/QuickMessage.h"
#include "shell/ScreenMaker.h"
#include "shell/TQRSplitViewController.h"
#include "shell/YandexSignIn.h"

#include "core/FileObject.h"
#include "core/FileSet.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace morvelt {

namespace {

// A record without a path is skipped, and anything already at the path is left as it is. The
// result of creating the folder is dropped.
void createFolderIfNeeded(const FileObject& folder)
{
    const auto& path = folder.path();
    if (!path || FileManager::fileExists(*path)) return;
    (void)FileManager::createFolder(*path, Intermediates::Yes);
}

} // namespace

// ---- Launch ----

bool AppDelegate::applicationDidFinishLaunchingWithOptions(Application&, const UserInfo&)
{
    // No monitoring agent or crash reporter is started: nothing leaves the machine, and no credential
    // is read or logged here.
    const bool pad = Device::current().isPad();
    // A window or stack given through its setter before launch is kept; only a missing one is made
    // here.
    if (!window_) window_ = Window::create();
    if (!masterNC_) masterNC_ = NavigationController::create();
    masterNC_->setNavigationBarHidden(true);
    if (pad) {
        if (!detailNC_) detailNC_ = NavigationController::create();
        detailNC_->setNavigationBarHidden(true);
        if (!splitVC_) splitVC_ = TQRSplitViewController::create();
        // shared_from_this needs the delegate to be owned by a shared_ptr, as create() makes it.
        // The split view then calls back into this object.
        splitVC_->setDelegate(std::static_pointer_cast<AppDelegate>(shared_from_this()));
        splitVC_->setViewControllers({masterNC_, detailNC_});
        window_->setRootViewController(splitVC_);
    } else {
        window_->setRootViewController(masterNC_);
    }

    // The folders are created before the home screens are pushed below.
    createInboxIfNeeded();
    createCacheIfNeeded();
    createXFilesIfNeeded();

    // The overlay is added after the root view controller is set, so it lies above the screens and
    // covers the window's bounds as they are at launch.
    progressHUD_ = ProgressOverlay::create(window_->bounds());
    window_->addSubview(progressHUD_);

    // Asks the maker for a home screen and marks it as master or detail. With no maker or no
    // screen it yields null, and nothing is pushed on that stack.
    auto homeScreen = [this](bool master) {
        auto home = screenMaker_ ? screenMaker_->home(master) : nullptr;
        if (home) home->setIsMaster(master);
        return home;
    };
    if (pad) {
        initPopoverBgViews();
        splitVC_->setDividerStyle(DividerStyles::Button, true);
        splitVC_->setShowsMasterInLandscape(true);
        splitVC_->setShowsMasterInPortrait(true);
        splitVC_->toggleMasterView();
        if (auto home = homeScreen(true)) masterNC_->pushViewController(home, false);
        if (auto home = homeScreen(false)) detailNC_->pushViewController(home, false);
        // Only a pad sets the detail pane to list mode; on a phone the mode stays None.
        detailViewMode_ = DetailViewMode::List;
        splitVC_->setShowsMasterInLandscape(true);
        splitVC_->setShowsMasterInPortrait(true);
        auto host = splitVC_->view();
        // The bar starts with the host view's frame; showQuickMesage moves it into its bottom
        // strip each time it shows.
        quickMessage_ = QuickMessage::create(host->frame());
        host->addSubview(quickMessage_);
    } else {
        if (auto home = homeScreen(true)) masterNC_->pushViewController(home, false);
        auto host = masterNC_->view();
        quickMessage_ = QuickMessage::create(host->frame());
        host->addSubview(quickMessage_);
    }
    window_->makeKeyAndVisible();
    return true;
}

// ---- URL hand-over ----

bool AppDelegate::applicationHandleOpenURL(Application&, const std::string& url)
{
    if (progressHUD_ && progressHUD_->isShowing()) {
        // A batch runs; taking the inbox's stack away now would leave its overlay up for good.
        waitingURLs_.push_back(url);
        return true;
    }
    return handleOpenURLNow(url);
}

bool AppDelegate::handleOpenURLNow(const std::string& text)
{
    auto url = URL::parse(text);
    if (!url) {
        Log::line("AppDelegate", "Refused a URL that does not parse");
        return false;
    }
    // rfind at position 0 tests only for a prefix: "db-abc" matches and "xdb-abc" does not. Both
    // sign-in schemes are tested before the maker, and a file URL never reaches the maker's
    // sign-in.
    if (url->scheme().rfind("db-", 0) == 0) return handleDropboxReturn(*url);
    if (url->scheme().rfind("yandex-", 0) == 0) return handleYandexReturn(*url);
    if (!url->isFileURL() && screenMaker_ && screenMaker_->handleSignInURL(*url)) return true;
    return handleDocument(*url);
}

bool AppDelegate::handleDropboxReturn(const URL& url)
{
    auto signIn = DropboxSignIn::shared();
    if (!signIn || !signIn->handleOpenURL(url)) {
        Log::line("AppDelegate", "A Dropbox sign-in return no client took");
        return false;
    }
    // A return the client handled answers true even when no link resulted; the link notification
    // is posted only when the client is linked.
    if (signIn->isLinked()) NotificationCenter::defaultCenter().post(DB_LINK_NOTIFICATION, this);
    return true;
}

bool AppDelegate::handleYandexReturn(const URL& url)
{
    if (!YandexSignIn::isSignInReturn(url)) {
        Log::line("AppDelegate", "A Yandex return of another client identifier");
        return false;
    }
    // takeReturn sorts the return into three kinds, and only a Token goes on to be stored.
    const auto taken = YandexSignIn::takeReturn(url);
    switch (taken.kind) {
    case YandexSignIn::Return::Kind::NotTaken:
        Log::line("AppDelegate", "A Yandex return without a pending sign-in or its state");
        return false;
    case YandexSignIn::Return::Kind::Ended:
        // The sign-in is over without a token; the browser stays without a listing.
        Log::line("AppDelegate",
                  taken.error.empty() ? std::string("A Yandex sign-in return without a token")
                                      : "The Yandex sign-in was not granted: " + taken.error);
        showQuickMesage(L("Need authorization"));
        return true;
    case YandexSignIn::Return::Kind::Token: break;
    }
    // A failed store shows the same message as a refused sign-in and answers false, so no token
    // notification is posted.
    if (auto stored = YandexSignIn::storeToken(taken.accessToken); !stored) {
        Log::line("AppDelegate", "Could not store the Yandex token: " + stored.error().message);
        showQuickMesage(L("Need authorization"));
        return false;
    }
    NotificationCenter::defaultCenter().post(YANDEX_TOKEN_NOTIFICATION, this);
    return true;
}

bool AppDelegate::handleDocument(const URL& url)
{
    const std::string folder = handOverFolder();
    // entryPath gives the document's path inside the hand-over folder or an error; on an error the
    // URL is refused before anything moves.
    auto entry = HandedOverDocument::entryPath(url, folder);
    if (!entry) {
        Log::line("AppDelegate", "Refused a handed-over URL: " + entry.error().message);
        return false;
    }
    auto moved = HandedOverDocument::moveIntoInbox(*entry, folder, *inbox()->path());
    // The inbox is shown whether or not the move worked, and once the entry was accepted the
    // method answers true either way.
    showInbox();
    if (!moved) {
        // The document stays in the hand-over folder; the user is told it did not arrive.
        Log::line("AppDelegate", "Could not move a handed-over document: " + moved.error().message);
        showQuickMesage(L("Failed to copy some files"));
    }
    return true;
}

void AppDelegate::showInbox()
{
    if (!masterNC_ || !screenMaker_) return;
    auto browser = screenMaker_->browser(FileSourceKind::LocalFolders, inbox());
    // The stack is popped to its root even when no browser is made, so the user is left on the
    // home screen.
    masterNC_->popToRootViewController(false);
    if (!browser) return;
    browser->setIsMaster(true);
    masterNC_->pushViewController(browser, false);
}

void AppDelegate::runWaitingURLs()
{
    if (waitingURLs_.empty()) return;
    // The weak capture makes the queued block do nothing if the delegate is gone when it runs.
    mainQueue().async([weak = std::weak_ptr<AppDelegate>(std::static_pointer_cast<AppDelegate>(shared_from_this()))] {
        auto self = weak.lock();
        if (!self) return;
        // The queue is taken out before any URL runs, because a URL may start a new batch that
        // queues more. Example: with three URLs and the overlay showing again after the first, the
        // second and third are appended back to the queue.
        auto urls = std::move(self->waitingURLs_);
        self->waitingURLs_.clear();
        for (size_t i = 0; i < urls.size(); ++i) {
            if (self->progressHUD_ && self->progressHUD_->isShowing()) {
                // Another batch began meanwhile: the rest waits for it.
                self->waitingURLs_.insert(self->waitingURLs_.end(), urls.begin() + long(i), urls.end());
                return;
            }
            self->handleOpenURLNow(urls[i]);
        }
    });
}

std::string AppDelegate::handOverFolder()
{
    // Uses the same documents path as inbox(), but the name has no trailing blank.
    return Path::stringByAppendingPathComponent(*documents()->path(), "Inbox");
}

// ---- Services ----

std::shared_ptr<AppDelegate> AppDelegate::shared()
{
    return std::dynamic_pointer_cast<AppDelegate>(Application::shared().delegate());
}

void AppDelegate::initPopoverBgViews()
{
    PopoverBackgroundStyles::setup();
    // The tool bar popovers differ only in their images and how far the content stays off the bottom.
    auto toolbarStyle = [](const char* arrowImage, const char* backgroundImage, double contentBottomInset) {
        PopoverBackgroundStyle style;
        style.arrowImageName = arrowImage;
        style.backgroundImageName = backgroundImage;
        style.capInsets = {10, 20, 20, 20};
        style.contentViewInsets = {3, 5, contentBottomInset, 5};
        style.shadowInsets = {0, 4, 13, 4};
        return style;
    };
    PopoverBackgroundStyles::registerStyle(PopoverBgViewToolbarDark,
                                           toolbarStyle("ToolbarDarkPopoverArrow", "ToolbarDarkPopoverBg", 18));
    PopoverBackgroundStyles::registerStyle(PopoverBgViewToolbarRed,
                                           toolbarStyle("ToolbarRedPopoverArrow", "ToolbarRedPopoverBg", 15));
}

bool AppDelegate::isImage(const FileObject& file)
{
    static const std::array<const char*, 10> imageExtensions = {"tiff", "tif",  "jpg", "jpeg", "png",
                                                                "bmp",  "bmpf", "ico", "cur",  "xbm"};
    std::string ext = Path::pathExtension(file.displayName());
    // Each byte goes through unsigned char so that tolower stays defined for bytes above 127.
    // Example: "Photo.JPG" gives "JPG", which is lowered to "jpg" and found in the list.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(imageExtensions.begin(), imageExtensions.end(), ext) != imageExtensions.end();
}

std::shared_ptr<FileObject> AppDelegate::cache()
{
    if (!cache_) cache_ = FileObject::folderWithPath(Container::current()->caches());
    return cache_;
}

std::shared_ptr<FileObject> AppDelegate::documents()
{
    if (!documents_) documents_ = FileObject::folderWithPath(Container::current()->documents());
    return documents_;
}

std::shared_ptr<FileObject> AppDelegate::inbox()
{
    // "Inbox " with its trailing blank: the application's own inbox, not the hand-over folder "Inbox".
    if (!inbox_)
        inbox_ = FileObject::folderWithPath(Path::stringByAppendingPathComponent(*documents()->path(), "Inbox "));
    return inbox_;
}

std::shared_ptr<FileObject> AppDelegate::xFolder()
{
    if (!xFolder_)
        xFolder_ = FileObject::folderWithPath(Path::stringByAppendingPathComponent(*documents()->path(), ".XFolder"));
    return xFolder_;
}

void AppDelegate::createInboxIfNeeded()
{
    createFolderIfNeeded(*inbox());
}

void AppDelegate::createCacheIfNeeded()
{
    createFolderIfNeeded(*cache());
}

void AppDelegate::createXFilesIfNeeded()
{
    createFolderIfNeeded(*xFolder());
}

bool AppDelegate::stringIsOK(const std::string& text)
{
    // Only ' ' counts as a blank, so a tab counts as text. Example: "   " and an empty string
    // fail, while " a" passes.
    return text.find_first_not_of(' ') != std::string::npos;
}

std::optional<std::string> AppDelegate::zipNameForFiles(const FileSet* files)
{
    if (!files || files->empty()) return std::nullopt;
    // Example: a single record named "Report.pdf" gives "Report.zip".
    if (files->size() == 1)
        return Path::stringByDeletingPathExtension(files->records().front()->displayName()) + ".zip";
    return L("Archive") + ".zip";
}

std::string AppDelegate::uniqString()
{
    return UUID::random().UUIDString();
}

void AppDelegate::showProgressHUDWithText(const std::string& text, const std::weak_ptr<const void>& user)
{
    if (!progressHUD_) return;
    // owner_less orders the weak references by their owner, so a second show by the same user
    // finds its existing entry and the entries stay comparable after they expire.
    progressUsers_.insert(user);
    if (!progressHUD_->isShowing()) progressHUD_->show(true);
    progressHUD_->setLabelText(text);
}

void AppDelegate::hideProgressHUD(const std::weak_ptr<const void>& user)
{
    progressUsers_.erase(user);
    // Users whose objects are gone are swept here, so a user that never called hide cannot keep
    // the overlay up past its own lifetime.
    std::erase_if(progressUsers_, [](const std::weak_ptr<const void>& u) { return u.expired(); });
    if (!progressUsers_.empty()) return;
    if (progressHUD_) progressHUD_->hide(true);
    // Queued URLs run only after the last user has left, and runWaitingURLs defers them to a later
    // turn.
    runWaitingURLs();
}

void AppDelegate::showQuickMesage(const std::string& text)
{
    if (!quickMessage_) return;
    // Without a parent the frame is left unchanged and the text is still shown.
    if (auto parent = quickMessage_->superview()) {
        parent->bringSubviewToFront(quickMessage_);
        Size size = parent->bounds().size;
        // Example: a 768 by 1024 parent gives a bar at y 975 that is 768 wide and 44 high, ending
        // 5 points above the bottom.
        quickMessage_->setFrame({0, size.height - 49, size.width, 44});
        // Made over the whole parent with a flexible height, the bar would take all of a turn's
        // change of height; at 44 points it keeps its height and its place above the bottom edge.
        quickMessage_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    }
    quickMessage_->showWithText(text);
}

} // namespace morvelt
