// Opening a folder of many entries in the real browser, headless, one fresh process per run: the
// application is launched on a fresh container (the real screens), My Files is opened from the home
// list, and the row button of a folder of --entries entries (default 20,000: files, folders and links
// to folders) is tapped. Measured on the main thread:
// - tap: the touch's own handling (in it the browser lists the folder when it lists on the main thread);
// - longest block: the longest single piece of main-thread work from the tap until the rows show (the
//   tap itself, or a posted block such as a listing handed back from a worker); main-thread work: all
//   of them together;
// - to rows: from the tap until the listing is in the table (posted work included);
// - layout: laying out the window (the table makes the cells of the visible rows);
// - first draw: drawing the window once;
// - total: from the tap to the first drawn frame that shows the rows.
// Then, in the same process, each step alone: reading the folder (names and kinds), building the
// records, reloading the table with its layout, and drawing. Beside it `ls -f` on the same folder (a
// process of its own, as a user would run it) and a bare directory read in this process.
//
//   morvelt-listing [--entries N] [--runs N] [--idiom pad|phone]

#include "bench/HeadlessLaunch.h"
#include "browser/FolderVC.h"
#include "browser/HomeVC.h"
#include "shell/AppDelegate.h"

#include "core/FileObject.h"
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

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace morvelt;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* folderName = "many";

// The browser showing `folder` among the top screens of both panes.
std::shared_ptr<FolderVC> browserOn(AppDelegate& app)
{
    for (auto nc : {app.masterNC(), app.detailNC()})
        if (nc)
            if (auto browser = std::dynamic_pointer_cast<FolderVC>(nc->topViewController())) return browser;
    return nullptr;
}

void tapAt(Window& window, Point point, int id)
{
    window.sendTouchBegan(id, point);
    window.sendTouchEnded(id, point);
}

Point centreInWindow(const View& view)
{
    const Rect r = view.convertRectToView(view.bounds(), nullptr);
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

// Runs posted work until `done`, timing each block (the longest, and all of them together); false
// when it did not come within 30 s.
bool runUntil(const std::function<bool()>& done, double& longestMs, double& busyMs)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        const auto start = Clock::now();
        const bool worked = RunLoop::main().runOnce(0.005);
        if (!worked) continue;
        const double ms = msSince(start);
        longestMs = std::max(longestMs, ms);
        busyMs += ms;
    }
    return true;
}

bool showsRows(FolderVC& browser, size_t entries)
{
    auto table = browser.tableView();
    return browser.currentFolder() && browser.currentFolder()->displayName() == folderName &&
        browser.currentFileList() && browser.currentFileList()->size() == entries && table && !table->isHidden();
}

// The measured process: prints "name value" lines (milliseconds) and answers 0 when the folder's rows
// were drawn.
int openFolder(const std::string& home, UserInterfaceIdiom idiom, size_t entries)
{
    auto app = bench::launchHeadless(home, idiom);
    if (!app) return 1;
    auto& window = *app->window();
    window.layoutIfNeeded();
    (void)Renderer::snapshot(window);

    // My Files from the home list (its first row).
    auto homeList = std::dynamic_pointer_cast<HomeVC>(app->masterNC()->topViewController());
    if (!homeList || !homeList->table()) return 2;
    auto homeRow = homeList->table()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    if (!homeRow) return 2;
    tapAt(window, centreInWindow(*homeRow), 1);
    double ignored = 0, alsoIgnored = 0;
    auto browser = browserOn(*app);
    if (!browser ||
        !runUntil([&] { return browser->currentFileList() && !browser->currentFileList()->empty(); }, ignored,
                  alsoIgnored))
        return 3;
    RunLoop::main().runFor(1.0); // the push animation ends
    window.layoutIfNeeded();
    (void)Renderer::snapshot(window);

    // The folder's row button.
    auto row = browser->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    if (!row || !row->accessoryView()) return 4;
    const Point button = centreInWindow(*row->accessoryView());

    const auto start = Clock::now();
    tapAt(window, button, 2);
    const double tap = msSince(start);
    double longest = tap, busy = tap;
    if (!runUntil([&] { return showsRows(*browser, entries); }, longest, busy)) return 5;
    const double toRows = msSince(start);
    auto mark = Clock::now();
    window.layoutIfNeeded();
    const double layout = msSince(mark);
    mark = Clock::now();
    auto frame = Renderer::snapshot(window);
    const double draw = msSince(mark);
    const double total = msSince(start);
    if (!frame || browser->tableView()->visibleCells().empty()) return 6;

    // Each step alone, on the same folder (now in the page cache).
    const std::string path = *browser->currentFolder()->path();
    mark = Clock::now();
    auto read = FileManager::folderEntries(path);
    const double readMs = msSince(mark);
    mark = Clock::now();
    auto records = FolderVC::listFolder(path, {});
    const double recordsMs = msSince(mark) - readMs;
    if (!read || read->size() != entries || records.size() != entries) return 7;
    mark = Clock::now();
    browser->tableView()->reloadData();
    window.layoutIfNeeded();
    const double reloadMs = msSince(mark);
    mark = Clock::now();
    (void)Renderer::snapshot(window);
    const double drawAgainMs = msSince(mark);

    std::printf("tap %.2f\nlongest %.2f\nbusy %.2f\nrows %.2f\nlayout %.2f\ndraw %.2f\ntotal %.2f\n", tap, longest,
                busy, toRows, layout, draw, total);
    std::printf("read %.2f\nrecords %.2f\nreload %.2f\nredraw %.2f\n", readMs, std::max(0.0, recordsMs), reloadMs,
                drawAgainMs);
    return 0;
}

// 95% files, 4.5% folders, 0.5% links to folders, as the file-operations benchmark makes them.
bool makeFolder(const std::string& path, size_t entries)
{
    if (::mkdir(path.c_str(), 0755) != 0) return false;
    const size_t links = entries / 200, folders = entries * 9 / 200, files = entries - links - folders;
    char name[64];
    for (size_t i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "/file%05zu.txt", i);
        const int fd = ::open((path + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        ::close(fd);
    }
    for (size_t i = 0; i < folders; ++i) {
        std::snprintf(name, sizeof name, "/dir%03zu", i);
        if (::mkdir((path + name).c_str(), 0755) != 0) return false;
    }
    for (size_t i = 0; i < links; ++i) {
        char target[32];
        std::snprintf(target, sizeof target, "dir%03zu", i);
        std::snprintf(name, sizeof name, "/link%zu", i);
        if (::symlink(target, (path + name).c_str()) != 0) return false;
    }
    return true;
}

// Wall time of a child process, its output to /dev/null; negative when it failed.
double spawnMs(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    int status = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    ::waitpid(pid, &status, 0);
    const double ms = msSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// A child's "name value" lines; empty when it failed.
std::map<std::string, double> runChild(const std::string& self, const std::string& home, const std::string& idiom,
                                       size_t entries)
{
    char out[] = "/tmp/morvelt-listing-out-XXXXXX";
    const int fd = ::mkstemp(out);
    if (fd < 0) return {};
    std::vector<std::string> args{self, "--child", home, idiom, std::to_string(entries)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    pid_t pid = -1;
    int status = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    if (rc == 0) ::waitpid(pid, &status, 0);
    std::map<std::string, double> figures;
    std::ifstream in(out);
    std::string name;
    double value = 0;
    while (in >> name >> value) figures[name] = value;
    ::unlink(out);
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child failed (status %d)\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return {};
    }
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A bare directory read: names and d_type, nothing kept.
double bareReadMs(const std::string& path)
{
    const auto start = Clock::now();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return -1;
    size_t count = 0;
    while (dirent* entry = ::readdir(dir)) count += entry->d_type != DT_UNKNOWN;
    ::closedir(dir);
    const double ms = msSince(start);
    return count ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--child")
        return openFolder(args[1], args[2] == "phone" ? UserInterfaceIdiom::Phone : UserInterfaceIdiom::Pad,
                          size_t(std::stoul(args[3])));

    int runs = 5;
    size_t entries = 20000;
    std::string idiom = "pad";
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs") runs = std::max(1, std::atoi(args[i + 1].c_str()));
        else if (args[i] == "--entries") entries = std::max<size_t>(200, std::stoul(args[i + 1]));
        else if (args[i] == "--idiom") idiom = args[i + 1];
    }
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    self[n] = 0;

    char pattern[] = "/tmp/morvelt-listing-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string home = pattern;
    const std::string documents = home + "/Documents";
    const std::string folder = documents + "/" + folderName;
    int result = 0;
    if (::mkdir(documents.c_str(), 0755) != 0 || !makeFolder(folder, entries)) {
        std::fprintf(stderr, "morvelt-listing: cannot make %s\n", folder.c_str());
        result = 1;
    }

    std::map<std::string, std::vector<double>> figures;
    std::vector<double> ls, bare;
    for (int i = 0; result == 0 && i < runs; ++i) {
        auto run = runChild(self, home, idiom, entries);
        if (run.empty()) {
            result = 1;
            break;
        }
        for (auto& [name, value] : run) figures[name].push_back(value);
        ls.push_back(spawnMs({"ls", "-f", folder}));
        bare.push_back(bareReadMs(folder));
        std::printf("run %d: tap %.1f ms, longest block %.1f ms, rows drawn %.1f ms after the tap\n", i + 1, run["tap"],
                    run["longest"], run["total"]);
    }
    if (result == 0) {
        auto m = [&](const char* name) { return median(figures[name]); };
        std::printf("\nOpen a folder of %zu entries (%s), median of %d runs, milliseconds\n", entries, idiom.c_str(),
                    runs);
        std::printf("  tap handling (main thread)          %8.1f\n", m("tap"));
        std::printf("  longest main-thread block            %8.1f\n", m("longest"));
        std::printf("  main-thread work until the rows      %8.1f\n", m("busy"));
        std::printf("  tap to listing in the table          %8.1f\n", m("rows"));
        std::printf("  layout (cells of visible rows)       %8.1f\n", m("layout"));
        std::printf("  first draw                           %8.1f\n", m("draw"));
        std::printf("  tap to first drawn frame with rows   %8.1f\n", m("total"));
        std::printf("Steps alone\n");
        std::printf("  read the folder (names, kinds)       %8.1f\n", m("read"));
        std::printf("  build the records                    %8.1f\n", m("records"));
        std::printf("  reload the table and lay it out      %8.1f\n", m("reload"));
        std::printf("  draw again                           %8.1f\n", m("redraw"));
        std::printf("Peers\n");
        std::printf("  ls -f (whole process)                %8.1f\n", median(ls));
        std::printf("  bare directory read (readdir)        %8.1f\n", median(bare));
    }
    (void)FileManager::removeItem(home);
    return result;
}
