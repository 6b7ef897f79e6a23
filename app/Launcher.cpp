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
#include "platform/net/DownloadFile.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Application.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace morvelt {

namespace {

// What a new instance sends the running one: this word, then its FILEs and URLs.
constexpr const char* activateRequest = "activate";

// What a launch turned out to be: the one instance of its container (with its channel, not listening
// yet), or a launch whose request the running instance took, or, where no instance can be elected (the
// socket folder cannot be used), an instance running alone.
struct Election {
    std::unique_ptr<InstanceChannel> channel;
    bool handedOver = false;
};

// Elects this process the instance of the container at `home`, or hands `request` to the instance
// running. Fails when neither came about within the hand-over's bound: nothing was delivered then.
Result<Election> becomeTheInstanceOrHandOver(const std::string& home, const std::vector<std::string>& request)
{
    const auto deadline = InstanceChannel::Clock::now() + InstanceChannel::handOverBound;
    const std::string socket = InstanceChannel::socketPath(home);
    for (;;) {
        auto claimed = InstanceChannel::claim(home);
        if (!claimed) {
            Log::line("morvelt", "Running without other instances: " + claimed.error().message);
            return Election{};
        }
        if (*claimed) return Election{std::move(*claimed)};
        auto sent = InstanceChannel::send(socket, request, deadline);
        if (!sent) return sent.error();
        if (*sent) return Election{nullptr, true};
        // The instance is starting and does not listen yet, or has just ended: look again shortly.
        if (InstanceChannel::Clock::now() >= deadline)
            return Error{"the running instance did not take the arguments", ETIMEDOUT};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void handOverToCurrentContainer(const std::vector<std::string>& inputs)
{
    if (auto container = Container::current()) handOverInputs(inputs, *container);
}

// A request of a new instance: the running window comes to the front, then takes the FILEs and URLs.
void takeRequest(std::vector<std::string> messages)
{
    if (messages.empty() || messages.front() != activateRequest) {
        Log::line("morvelt", "Ignored a request of another instance that was not an activation");
        return;
    }
    raiseApplicationWindow();
    messages.erase(messages.begin());
    handOverToCurrentContainer(messages);
}

} // namespace

int runMorvelt(const Arguments& arguments)
{
    const std::string home = Container::resolveHome(arguments.options.home);
    if (arguments.desktopEntry) {
        // The entry of the container named (--home or MORVELT_HOME), whose Exec= names it again; its
        // settings are read where they lie and nothing is made in it.
        const char* environmentHome = std::getenv("MORVELT_HOME");
        const bool named = arguments.options.home || (environmentHome && *environmentHome);
        const Settings settings(Container(home).preferences() + "/settings.json");
        auto entry = desktopEntry(currentExecutable(), settings, named ? std::optional(home) : std::nullopt);
        if (!entry) {
            std::cerr << "morvelt: " << entry.error().message << "\n";
            return 1;
        }
        std::cout << *entry;
        return 0;
    }

    auto container = Container::open(home);
    if (!container) {
        std::cerr << "morvelt: cannot open the application's folder: " << container.error().message << "\n";
        return 1;
    }
    Container::setCurrent(*container);

    std::error_code error;
    const std::string workingDirectory = std::filesystem::current_path(error).string();
    const auto inputs = normalizedInputs(arguments.inputs, workingDirectory);

    std::unique_ptr<InstanceChannel> channel;
    if (!arguments.options.screenshotPath) {
        std::vector<std::string> request{activateRequest};
        request.insert(request.end(), inputs.begin(), inputs.end());
        auto elected = becomeTheInstanceOrHandOver((*container)->home(), request);
        if (!elected) {
            std::cerr << "morvelt: " << elected.error().message << "\n";
            return 1;
        }
        if (elected->handedOver) return 0;
        channel = std::move(elected->channel);
    }
    if (channel) {
        if (auto listening = channel->listen(takeRequest); !listening)
            Log::line("morvelt", "Not listening for other instances: " + listening.error().message);
        // The one instance of this container: what pastes and downloads of a crashed run left is nobody's
        // now. Removed below the real container only; what other instances hand over meanwhile waits on
        // the main queue, which turns only after this.
        if (int removed = PendingTemporary::removeLeftovers(**container))
            Log::line("morvelt", "Removed " + std::to_string(removed) + " unfinished paste(s) of an earlier run");
        if (auto removed = DownloadFile::removeLeftovers(); !removed)
            Log::line("morvelt", "Did not remove what downloads of an earlier run left: " + removed.error().message);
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
