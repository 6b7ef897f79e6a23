/*
 * Holds the process-wide application state and routes host events to the delegate and observers.
 * Each life-cycle method tells the delegate first and then posts a notification with the
 * application as sender. A status-bar orientation change updates the stored interface orientation
 * and asks every window to resize. A device turn additionally drives the rotation callbacks of the
 * visible controller chains, wrapping willAnimate in a named animation block, and finally posts
 * the device notification whether or not anything turned. The key window is held weakly and set
 * only through Window.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace morvelt {

Application& Application::shared()
{
    // A function-local static, built on first use and kept for the life of the process.
    static Application app;
    return app;
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    return Window::allWindows();
}

void Application::post(const char* name)
{
    NotificationCenter::defaultCenter().post(name, this);
}

void Application::announce(void (ApplicationDelegate::*callback)(Application&), const char* name)
{
    // A missing or expired delegate skips the callback, but the notification is still posted.
    if (auto d = delegate()) (d.get()->*callback)(*this);
    post(name);
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation)
{
    // Invalid orientations are ignored; unlike a device turn, no controller hears of this change.
    if (!Orientation::isValid(orientation)) return;
    statusBarOrientation_ = orientation;
    for (auto& window : windows()) window->updateForInterfaceOrientation();
}

void Application::setStatusBarHidden(bool hidden)
{
    // Repeating the current value does nothing, so windows relayout only on a real change.
    if (hidden == statusBarHidden_) return;
    statusBarHidden_ = hidden;
    for (auto& window : windows()) window->updateForInterfaceOrientation();
}

std::vector<std::shared_ptr<ViewController>> Application::rotationReceivers() const
{
    std::vector<std::shared_ptr<ViewController>> result;
    for (auto& window : windows()) {
        // Hidden windows are skipped; for each shown one the chain runs from the root through each
        // presented controller, so the topmost presented one comes last.
        if (window->isHidden()) continue;
        for (auto vc = window->rootViewController(); vc; vc = vc->presentedViewController()) result.push_back(vc);
    }
    return result;
}

void Application::setDeviceOrientation(InterfaceOrientation orientation)
{
    Device::current().orientation_ = orientation;
    // Collected before any callback, so the same controllers hear will, willAnimate and did even
    // if one of them presents or dismisses.
    auto receivers = rotationReceivers(); // held for the whole turn
    std::shared_ptr<ViewController> front;
    if (auto key = keyWindow())
        for (auto vc = key->rootViewController(); vc; vc = vc->presentedViewController()) front = vc;
    // Turning from Portrait to Portrait is no turn; a different valid orientation that the front
    // controller refuses posts only the notification.
    const bool turns = Orientation::isValid(orientation) && orientation != statusBarOrientation_ &&
        (!front || front->shouldAutorotateToInterfaceOrientation(orientation));
    if (turns) {
        // Kept so the keyboard and didRotate learn which orientation the turn came from.
        const InterfaceOrientation old = statusBarOrientation_;
        for (auto& vc : receivers) vc->willRotateToInterfaceOrientation(orientation, rotationDuration);
        statusBarOrientation_ = orientation;
        for (auto& window : windows()) window->updateForInterfaceOrientation();
        Keyboard::shared().interfaceOrientationDidChange(old);
        // Frame changes made in willAnimate take this block's timing and move over
        // rotationDuration.
        Animation::beginAnimations("Rotation");
        Animation::setAnimationDuration(rotationDuration);
        for (auto& vc : receivers) vc->willAnimateRotationToInterfaceOrientation(orientation, rotationDuration);
        Animation::commitAnimations();
        // Pending layout from the resize runs before didRotate, so controllers see the new frames.
        for (auto& window : windows()) window->layoutIfNeeded();
        for (auto& vc : receivers) vc->didRotateFromInterfaceOrientation(old);
    }
    NotificationCenter::defaultCenter().post(Device::OrientationDidChangeNotification, &Device::current());
}

bool Application::finishLaunching(const UserInfo& options)
{
    bool result = true;
    // Without a delegate, launching counts as successful.
    if (auto d = delegate()) result = d->applicationDidFinishLaunchingWithOptions(*this, options);
    post(DidFinishLaunchingNotification);
    return result;
}

void Application::resignActive()
{
    announce(&ApplicationDelegate::applicationWillResignActive, WillResignActiveNotification);
}

void Application::enterBackground()
{
    announce(&ApplicationDelegate::applicationDidEnterBackground, DidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    announce(&ApplicationDelegate::applicationWillEnterForeground, WillEnterForegroundNotification);
}

void Application::becomeActive()
{
    announce(&ApplicationDelegate::applicationDidBecomeActive, DidBecomeActiveNotification);
}

void Application::terminate()
{
    announce(&ApplicationDelegate::applicationWillTerminate, WillTerminateNotification);
}

void Application::receiveMemoryWarning()
{
    announce(&ApplicationDelegate::applicationDidReceiveMemoryWarning, DidReceiveMemoryWarningNotification);
}

bool Application::handleOpenURL(const std::string& url)
{
    auto d = delegate();
    // NO when no delegate is set or it declines the URL.
    return d && d->applicationHandleOpenURL(*this, url);
}

bool Application::openURL(const std::string& url)
{
    if (!openURLHandler_) {
        Log::line("Application", "No handler to open a URL");
        return false;
    }
    // A copy is called, so the handler stays alive even if it replaces itself through
    // setOpenURLHandler.
    auto handler = openURLHandler_;
    return handler(url);
}

void Application::resetForTesting()
{
    // Touches in progress in every window are cancelled before the state is cleared.
    for (auto& window : windows()) window->touchDispatcher().cancelAll();
    delegate_.reset();
    keyWindow_.reset();
    statusBarOrientation_ = Orientation::Portrait;
    statusBarHidden_ = false;
    openURLHandler_ = nullptr;
    Device::current().orientation_ = Orientation::Portrait;
}

} // namespace morvelt
