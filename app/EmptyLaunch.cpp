#include "app/EmptyLaunch.h"

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace morvelt {

bool EmptyLaunch::applicationDidFinishLaunchingWithOptions(Application&, const UserInfo&)
{
    window_ = Window::create();
    window_->setRootViewController(ViewController::create());
    window_->makeKeyAndVisible();
    return true;
}

} // namespace morvelt
