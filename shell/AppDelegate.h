#pragma once

#include "shell/DetailViewMode.h"
#include "shell/TQRSplitViewControllerDelegate.h"

#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvelt {

class FileObject;
class FileSet;
class NavigationController;
class ProgressOverlay;
class QuickMessage;
class ScreenMaker;
class TQRSplitViewController;
class URL;
class Window;

// The names of the two popover background styles: dark for the menus of the browsers and the navigation
// bar, red for the file browser's delete menu.
inline constexpr const char* PopoverBgViewToolbarDark = "PopoverBgViewToolbarDark";
inline constexpr const char* PopoverBgViewToolbarRed = "PopoverBgViewToolbarRed";

// The application delegate: owns what every screen shares (the window, the split view and its two
// navigation stacks, the detail pane's mode, the progress overlay, the quick-message bar, the four
// folder records and the screen maker) and offers the services the screens use. Screens reach it
// through the application object (`shared()`) and make other screens through its `screenMaker()`.
// Main thread only; other threads hand their results to the main queue before they call the overlay or
// the quick message.
//
// The launch makes the window (unless one is set), the split view and the stacks, the overlay and the
// quick-message bar, and puts a home list on each stack. The URL hand-over routes a URL to the Dropbox
// sign-in, the Yandex sign-in, another store's sign-in (through the maker) or, for a document in the
// hand-over folder, into the application inbox.
class AppDelegate : public Responder, public ApplicationDelegate, public TQRSplitViewControllerDelegate {
public:
    static std::shared_ptr<AppDelegate> create(std::shared_ptr<ScreenMaker> maker)
    {
        auto app = std::make_shared<AppDelegate>();
        app->screenMaker_ = std::move(maker);
        return app;
    }
    // The application object's delegate, when it is an AppDelegate.
    static std::shared_ptr<AppDelegate> shared();

    // ApplicationDelegate
    bool applicationDidFinishLaunchingWithOptions(Application& application, const UserInfo& options) override;
    // Answers YES when the URL was taken: a sign-in return of a linked client or with a stored token, a
    // moved document. While the progress overlay shows (a batch runs), the URL waits until it hides.
    bool applicationHandleOpenURL(Application& application, const std::string& url) override;

    std::shared_ptr<ScreenMaker> screenMaker() const { return screenMaker_; }
    // The platform's hand-over folder, Documents/"Inbox" (not the application inbox "Inbox ").
    std::string handOverFolder();

    // Configures the two popover background styles, PopoverBgViewToolbarDark and PopoverBgViewToolbarRed
    // (iPad only; called at launch).
    void initPopoverBgViews();

    // YES when the lower-cased extension of the record's displayName is an image type.
    static bool isImage(const FileObject& file);

    // The folder records, each built on its first call and kept for the process.
    std::shared_ptr<FileObject> cache();
    std::shared_ptr<FileObject> documents();
    std::shared_ptr<FileObject> inbox();
    std::shared_ptr<FileObject> xFolder();

    // When nothing exists at the folder's path, create it with every missing intermediate folder;
    // failures are not reported (a browser on a missing folder shows an empty list).
    void createInboxIfNeeded();
    void createCacheIfNeeded();
    void createXFilesIfNeeded();

    // YES when the text, with every blank (" ") removed, still has at least one character.
    static bool stringIsOK(const std::string& text);
    // The archive name for a selection: none for an absent or empty set; "<name>.zip" of the one
    // record's displayName without its extension; "<Archive>.zip" (localised) for more records.
    static std::optional<std::string> zipNameForFiles(const FileSet* files);
    static std::optional<std::string> zipNameForFiles(const FileSet& files) { return zipNameForFiles(&files); }
    // A new universally unique identifier: 36 upper-case hex characters in groups 8-4-4-4-12.
    static std::string uniqString();

    // Unless the progress overlay is showing, shows it (animated); then sets its label to `text`, so a
    // second call only changes the text.
    //
    // The overlay is shared by its users (the screens and jobs that show it, each named by a weak
    // reference to itself): it shows while any user has it shown. A show adds its user (a second show of
    // the same user counts once); a hide takes its user away and hides the overlay (animated) when no
    // user is left. A user that is gone counts no more. The forms without a user are one user of their own.
    void showProgressHUDWithText(const std::string& text, const std::weak_ptr<const void>& user);
    void hideProgressHUD(const std::weak_ptr<const void>& user);
    void showProgressHUDWithText(const std::string& text) { showProgressHUDWithText(text, anonymousProgressUser_); }
    void hideProgressHUD() { hideProgressHUD(anonymousProgressUser_); }
    // Brings the quick-message bar to the front of its parent, gives it the full width and 44 points of
    // height with its bottom 5 above the parent's bottom, and shows the text.
    void showQuickMesage(const std::string& text);

    // Accessors
    std::shared_ptr<Window> window() const { return window_; }
    void setWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }
    std::shared_ptr<TQRSplitViewController> splitVC() const { return splitVC_; }
    void setSplitVC(std::shared_ptr<TQRSplitViewController> splitVC) { splitVC_ = std::move(splitVC); }
    std::shared_ptr<NavigationController> masterNC() const { return masterNC_; }
    void setMasterNC(std::shared_ptr<NavigationController> nc) { masterNC_ = std::move(nc); }
    std::shared_ptr<NavigationController> detailNC() const { return detailNC_; }
    void setDetailNC(std::shared_ptr<NavigationController> nc) { detailNC_ = std::move(nc); }
    DetailViewMode detailViewMode() const { return detailViewMode_; }
    void setDetailViewMode(DetailViewMode mode) { detailViewMode_ = mode; }
    std::shared_ptr<ProgressOverlay> progressHUD() const { return progressHUD_; }
    void setProgressHUD(std::shared_ptr<ProgressOverlay> overlay) { progressHUD_ = std::move(overlay); }
    std::shared_ptr<QuickMessage> quickMessage() const { return quickMessage_; }
    void setQuickMessage(std::shared_ptr<QuickMessage> quickMessage) { quickMessage_ = std::move(quickMessage); }

private:
    bool handleOpenURLNow(const std::string& text);
    bool handleDropboxReturn(const URL& url);
    bool handleYandexReturn(const URL& url);
    bool handleDocument(const URL& url);
    void showInbox();
    // Runs the URLs that waited for the overlay to hide, on a later turn of the run loop.
    void runWaitingURLs();

    std::shared_ptr<ScreenMaker> screenMaker_;
    std::vector<std::string> waitingURLs_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<TQRSplitViewController> splitVC_;
    std::shared_ptr<NavigationController> masterNC_;
    std::shared_ptr<NavigationController> detailNC_;
    DetailViewMode detailViewMode_ = DetailViewMode::None;
    std::shared_ptr<FileObject> documents_, inbox_, xFolder_, cache_;
    std::shared_ptr<ProgressOverlay> progressHUD_;
    std::set<std::weak_ptr<const void>, std::owner_less<>> progressUsers_;
    std::shared_ptr<const void> anonymousProgressUser_ = std::make_shared<char>();
    std::shared_ptr<QuickMessage> quickMessage_;
};

} // namespace morvelt
