// Cold start to a drawn home list, headless: each run is a fresh process on a fresh container that
// launches the application (the real screens), lets posted work run, and draws the window once.
//
//   morvelt-cold-start [--runs N] [--idiom pad|phone]
//
// Prints every run's wall time from spawn to exit and the median; the goal is under 300 ms.

#include "bench/HeadlessLaunch.h"
#include "browser/HomeVC.h"
#include "shell/AppDelegate.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace morvelt;

namespace {

// The measured process: answers 0 when a home list with its eight rows was drawn.
int launchAndDraw(const std::string& home, UserInterfaceIdiom idiom)
{
    auto delegate = bench::launchHeadless(home, idiom);
    if (!delegate) return 1;
    delegate->window()->layoutIfNeeded();
    auto frame = Renderer::snapshot(*delegate->window());
    auto list = std::dynamic_pointer_cast<HomeVC>(delegate->masterNC()->topViewController());
    if (!frame || !list || !list->table() || list->table()->visibleCells().size() != 8) return 2;
    return 0;
}

double runOnce(const std::string& self, const std::string& idiom)
{
    char pattern[] = "/tmp/morvelt-cold-XXXXXX";
    if (!::mkdtemp(pattern)) return -1;
    const std::string home = pattern;
    std::vector<std::string> args{self, "--child", home, idiom};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    ::waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    (void)FileManager::removeItem(home);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--child")
        return launchAndDraw(args[1], args[2] == "phone" ? UserInterfaceIdiom::Phone : UserInterfaceIdiom::Pad);

    int runs = 15;
    std::string idiom = "pad";
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs") runs = std::max(1, std::atoi(args[i + 1].c_str()));
        else if (args[i] == "--idiom") idiom = args[i + 1];
    }
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    self[n] = 0;

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double ms = runOnce(self, idiom);
        if (ms < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        times.push_back(ms);
        std::printf("run %2d: %6.1f ms\n", i + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("cold start to a drawn home list (%s): min %.1f ms, median %.1f ms, max %.1f ms; goal < 300 ms\n",
                idiom.c_str(), times.front(), times[times.size() / 2], times.back());
    return 0;
}
