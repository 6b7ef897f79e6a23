#pragma once

// Launches the application headless in this process, as a measured child of a benchmark does.

#include "app/Screens.h"
#include "shell/AppDelegate.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

#include <memory>
#include <string>

namespace morvelt::bench {

// Opens the container at `home`, sets the idiom and its screen, launches the real screens and lets
// posted work run; the application's delegate, or none when the launch failed.
inline std::shared_ptr<AppDelegate> launchHeadless(const std::string& home, UserInterfaceIdiom idiom)
{
    RunLoop::main().adoptCurrentThread();
    auto container = Container::open(home);
    if (!container) return nullptr;
    Container::setCurrent(*container);
    Device::current().setUserInterfaceIdiom(idiom);
    Screen::mainScreen().setPortraitSize(Screen::defaultSize(idiom));
    Application& application = Application::shared();
    application.setStatusBarOrientation(idiom == UserInterfaceIdiom::Pad ? Orientation::LandscapeRight
                                                                         : Orientation::Portrait);
    auto delegate = AppDelegate::create(std::make_shared<Screens>());
    application.setDelegate(delegate);
    if (!application.finishLaunching()) return nullptr;
    RunLoop::main().drain();
    return delegate;
}

} // namespace morvelt::bench
