/*
 * Builds the launch's window. It makes the container's inbox, cache and XFiles folders, puts the
 * progress overlay and quick message on the window, and roots one navigation stack at a folder
 * browser of the documents.
 */
#include "app/MyFilesLaunch.h"

#include "browser/FolderVC.h"
#include "shell/QuickMessage.h"

#include "platform/services/ProgressOverlay.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace morvelt {

bool MyFilesLaunch::applicationDidFinishLaunchingWithOptions(Application&, const UserInfo&)
{
    createInboxIfNeeded();
    createCacheIfNeeded();
    createXFilesIfNeeded();

    auto window = Window::create();
    setWindow(window);
    auto overlay = ProgressOverlay::create(window->bounds());
    window->addSubview(overlay);
    setProgressHUD(overlay);
    // Popover backgrounds are set up on the iPad idiom only.
    if (Device::current().isPad()) initPopoverBgViews();

    auto stack = NavigationController::create(FolderVC::create(documents(), true));
    setMasterNC(stack);
    window->setRootViewController(stack);
    auto quickMessage = QuickMessage::create({0, 0, window->bounds().width(), 44});
    window->addSubview(quickMessage);
    setQuickMessage(quickMessage);
    window->makeKeyAndVisible();
    return true;
}

} // namespace morvelt
