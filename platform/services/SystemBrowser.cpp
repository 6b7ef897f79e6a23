/*
 * Opens http and https addresses by starting xdg-open directly with posix_spawnp, or through a
 * replaceable launcher in tests. openURL checks the address and reports the failures it sees
 * through `failed` on the main queue. spawnBrowser builds the argument and environment arrays and
 * starts the child with its input from /dev/null. It then hands the pid to a detached thread that
 * waits for the child and reports a failure exit.
 */
#include "platform/services/SystemBrowser.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"

#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace morvelt {

namespace {

// This process's environment with MORVELT_HOME naming the container in use.
std::vector<std::string> childEnvironment()
{
    constexpr std::string_view name = "MORVELT_HOME=";
    std::vector<std::string> variables;
    // Each inherited MORVELT_HOME is dropped before the current container's is added, so the child
    // sees exactly one.
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with(name)) variables.emplace_back(*variable);
    variables.push_back(std::string(name) + Container::current()->home());
    return variables;
}

// Starts the program on PATH with these arguments, its input from /dev/null, and reaps it when it ends;
// `failed` goes to the main queue when it ends with a failure status.
bool spawnBrowser(const std::vector<std::string>& argv, SystemBrowser::Failed failed)
{
    std::vector<char*> args;
    // posix_spawnp takes non-const char pointers. The strings in argv and variables outlive the
    // call, which is the only place that uses them.
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto variables = childEnvironment();
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    // Waiting on its own thread reaps the child without blocking the main thread. Exit status 0
    // reports nothing; any other exit, or death by a signal, reports failure.
    std::thread([pid, failed = std::move(failed)]() mutable {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        Log::line("SystemBrowser", "xdg-open could not show the page (no browser, or it failed)");
        if (failed) mainQueue().async(std::move(failed));
    }).detach();
    return true;
}

SystemBrowser::Launcher& testLauncher()
{
    static SystemBrowser::Launcher current;
    return current;
}

} // namespace

bool SystemBrowser::openURL(const std::string& url, Failed failed)
{
    auto parsed = URL::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || parsed->host().empty()) {
        Log::line("SystemBrowser", "Not a web address; not opened");
        if (failed) mainQueue().async(std::move(failed));
        return false;
    }
    const std::vector<std::string> argv{"xdg-open", parsed->absoluteString()};
    // failed is passed by copy, so it is still here for the report below when spawning fails. With
    // a test launcher, no later failure is reported.
    const bool started = testLauncher() ? testLauncher()(argv) : spawnBrowser(argv, failed);
    if (started) return true;
    Log::line("SystemBrowser", "Cannot start xdg-open");
    if (failed) mainQueue().async(std::move(failed));
    return false;
}

void SystemBrowser::installAsOpenURLHandler(Application& application)
{
    // Opened from the application this way, no failure callback is given.
    application.setOpenURLHandler([](const std::string& url) { return openURL(url); });
}

void SystemBrowser::setLauncherForTesting(Launcher replacement)
{
    testLauncher() = std::move(replacement);
}

} // namespace morvelt
