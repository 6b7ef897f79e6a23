#include "app/EmptyLaunch.h"

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace morvelt {

namespace {

// The empty screen turns with the device, so Ctrl+R shows both orientations.
class EmptyRootController final : public ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
};

} // namespace

bool EmptyLaunch::applicationDidFinishLaunchingWithOptions(Application&, const UserInfo&)
{
    window_ = Window::create();
    window_->setRootViewController(std::make_shared<EmptyRootController>());
    window_->makeKeyAndVisible();
    return true;
}

} // namespace morvelt
