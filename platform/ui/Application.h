#pragma once

#include "platform/foundation/UserInfo.h"
#include "platform/ui/Orientation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvelt {

class ApplicationDelegate;
class ViewController;
class Window;

// The application object: its delegate, the key window, the status bar and interface orientation, the
// life-cycle events and URL opening. One per process; main thread only.
//
// Turning the device (`setDeviceOrientation`) runs, in this order:
//   1. willRotateToInterfaceOrientation:duration: to every window's root controller and the controllers
//      it presents (the frames are still those of the old orientation);
//   2. the interface orientation (status-bar orientation) changes and the windows take the new size,
//      the views following their autoresizing and layout;
//   3. willAnimateRotationToInterfaceOrientation:duration: inside an animation of that duration, then
//      didRotateFromInterfaceOrientation: with the old orientation;
//   4. the device-orientation-change notification.
// Steps 1 to 3 happen only when the orientation is valid, differs from the interface orientation and the
// front controller agrees (shouldAutorotateToInterfaceOrientation:); the notification always follows.
class Application {
public:
    static Application& shared();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    std::vector<std::shared_ptr<Window>> windows() const;

    // Status bar and orientation
    InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    // Sets the interface orientation without rotation callbacks (start-up); windows take the new size.
    void setStatusBarOrientation(InterfaceOrientation orientation);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden);
    double statusBarHeight() const { return statusBarHidden_ ? 0 : 20; }
    void setDeviceOrientation(InterfaceOrientation orientation);
    static constexpr double rotationDuration = 0.4;

    // Life cycle, driven by the host: the delegate first, then the notification.
    bool finishLaunching(const UserInfo& options = {});
    void resignActive();
    void enterBackground();
    void enterForeground();
    void becomeActive();
    void terminate();
    void receiveMemoryWarning();
    // A URL handed over by another program, passed to the delegate.
    bool handleOpenURL(const std::string& url);

    // Opens a URL in another program (the system browser, mail...) through the installed handler;
    // without one nothing opens and the answer is NO.
    bool openURL(const std::string& url);
    using OpenURLHandler = std::function<bool(const std::string& url)>;
    void setOpenURLHandler(OpenURLHandler handler) { openURLHandler_ = std::move(handler); }

    // Forgets windows, delegate, orientation, status bar and handler (test set-up).
    void resetForTesting();

    static constexpr const char* DidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
    static constexpr const char* WillResignActiveNotification = "ApplicationWillResignActiveNotification";
    static constexpr const char* DidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
    static constexpr const char* WillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
    static constexpr const char* DidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
    static constexpr const char* WillTerminateNotification = "ApplicationWillTerminateNotification";
    static constexpr const char* DidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";

private:
    friend class Window;
    void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }
    std::vector<std::shared_ptr<ViewController>> rotationReceivers() const;
    void post(const char* name);
    // A change of the application's state: the delegate hears `callback` first, then observers the
    // notification `name`.
    void announce(void (ApplicationDelegate::*callback)(Application&), const char* name);

    std::weak_ptr<ApplicationDelegate> delegate_;
    std::weak_ptr<Window> keyWindow_;
    InterfaceOrientation statusBarOrientation_ = 1;
    bool statusBarHidden_ = false;
    OpenURLHandler openURLHandler_;
};

} // namespace morvelt
