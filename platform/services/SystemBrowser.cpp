#include "platform/services/SystemBrowser.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace morvelt {

namespace {

// Starts the program on PATH with these arguments, its input from /dev/null, and reaps it when it ends.
bool launch(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

SystemBrowser::Launcher& launcher()
{
    static SystemBrowser::Launcher current = launch;
    return current;
}

} // namespace

bool SystemBrowser::openURL(const std::string& url)
{
    auto parsed = URL::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || parsed->host().empty()) {
        Log::line("SystemBrowser", "Not a web address; not opened");
        return false;
    }
    if (launcher()({"xdg-open", parsed->absoluteString()})) return true;
    Log::line("SystemBrowser", "Cannot start xdg-open");
    return false;
}

void SystemBrowser::installAsOpenURLHandler(Application& application)
{
    application.setOpenURLHandler([](const std::string& url) { return openURL(url); });
}

void SystemBrowser::setLauncherForTesting(Launcher replacement)
{
    launcher() = replacement ? std::move(replacement) : Launcher(launch);
}

} // namespace morvelt
