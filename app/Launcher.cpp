#include "app/Launcher.h"

#include "app/DesktopEntry.h"
#include "app/InstanceChannel.h"
#include "app/LaunchInputs.h"
#include "app/Screens.h"
#include "shell/AppDelegate.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PendingTemporary.h"
#include "platform/foundation/Settings.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Application.h"

#include <filesystem>
#include <iostream>

namespace morvelt {

namespace {

void handOverToCurrentContainer(const std::vector<std::string>& inputs)
{
    if (auto container = Container::current()) handOverInputs(inputs, *container);
}

} // namespace

int runMorvelt(const Arguments& arguments)
{
    auto container = Container::open(Container::resolveHome(arguments.options.home));
    if (!container) {
        std::cerr << "morvelt: cannot open the application's folder: " << container.error().message << "\n";
        return 1;
    }
    Container::setCurrent(*container);

    if (arguments.desktopEntry) {
        auto entry = desktopEntry(currentExecutable(), *Settings::current());
        if (!entry) {
            std::cerr << "morvelt: " << entry.error().message << "\n";
            return 1;
        }
        std::cout << *entry;
        return 0;
    }

    std::error_code error;
    const std::string workingDirectory = std::filesystem::current_path(error).string();
    const auto inputs = normalizedInputs(arguments.inputs, workingDirectory);

    std::unique_ptr<InstanceChannel> channel;
    if (!arguments.options.screenshotPath) {
        const std::string socket = InstanceChannel::socketPath((*container)->home());
        auto sent = InstanceChannel::send(socket, inputs);
        if (!sent) {
            std::cerr << "morvelt: " << sent.error().message << "\n";
            return 1;
        }
        if (*sent) return 0;
        // The one running instance: temporaries of pastes a crash cut short go now.
        if (int removed = PendingTemporary::removeLeftovers(**container))
            Log::line("morvelt", "Removed " + std::to_string(removed) + " unfinished paste(s) of an earlier run");
        auto listening = InstanceChannel::listen(socket, handOverToCurrentContainer);
        if (listening) channel = std::move(*listening);
        else Log::line("morvelt", "Not listening for other instances: " + listening.error().message);
    }

    // The FILEs and URLs follow the launch, once the run loop turns.
    auto launched = NotificationCenter::defaultCenter().observe(
        Application::DidFinishLaunchingNotification,
        [inputs](const Notification&) { mainQueue().async([inputs] { handOverToCurrentContainer(inputs); }); });
    // Links the screens open (sign-in pages, the house advertisement) go to the desktop's browser.
    SystemBrowser::installAsOpenURLHandler(Application::shared());
    // A quit stops the copies still running; each removes its temporary before the process ends.
    auto quitting =
        NotificationCenter::defaultCenter().observe(Application::WillTerminateNotification, [](const Notification&) {
            if (!PendingTemporary::stopAllAndWait(std::chrono::seconds(10)))
                Log::line("morvelt", "A paste did not stop in time; the next launch removes what it left");
        });
    auto delegate = AppDelegate::create(std::make_shared<Screens>());
    const int status = runApplication(arguments.options, delegate);
    channel.reset();
    return status;
}

} // namespace morvelt
