// The executable's command line, run as processes: FILEs copied after the launch, forwarding to a
// running instance, --desktop-entry.

#include "app/InstanceChannel.h"

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/foundation/Path.h"
#include "platform/graphics/tests/PixelText.h"
#include "app/tests/WindowPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace morvelt;

namespace {

// A folder of the test's, which is also the runtime folder of the programs it starts (and of its own
// look for their sockets), so that what a killed instance leaves there goes with the folder.
struct TempDir {
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvelt-cli-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = old;
        if (!path.empty() && ::mkdir((path + "/run").c_str(), 0700) == 0)
            ::setenv("XDG_RUNTIME_DIR", (path + "/run").c_str(), 1);
    }
    ~TempDir()
    {
        if (oldRuntime) ::setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        (void)FileManager::removeItem(path);
    }
    std::string path;
    std::optional<std::string> oldRuntime;
};

// Polls `condition` every 20 ms for at most `seconds`: a bounded wait for another process.
bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Starts morvelt with `args` in `cwd`, its output into `output`; headless unless `settings` (NAME=VALUE)
// say otherwise.
pid_t start(const std::vector<std::string>& args, const std::string& cwd, const std::string& output,
            const std::vector<std::string>& settings = {"SDL_VIDEODRIVER=offscreen"})
{
    auto isSet = [&](std::string_view variable) {
        for (const auto& setting : settings)
            if (variable.rfind(setting.substr(0, setting.find('=') + 1), 0) == 0) return true;
        return variable.rfind("ASAN_OPTIONS=", 0) == 0;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!isSet(*e)) env.emplace_back(*e);
    env.insert(env.end(), settings.begin(), settings.end());
    // Under the sanitizers the child keeps its checks but not the leak report at exit: the modules the
    // system loads for a running window (and unloads at exit) leave allocations no stack can name, so
    // no suppression can tell them from ours. Our own code's leaks are checked by the in-process tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.emplace_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    if (!std::getenv("MORVELT_RESOURCES")) env.emplace_back(std::string("MORVELT_RESOURCES=") + MORVELT_RESOURCES_DIR);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStrings{MORVELT_EXECUTABLE};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, MORVELT_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process did not end within `seconds` (it is killed then).
int finish(pid_t pid, double seconds)
{
    int status = 0;
    bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& args, const std::string& cwd, const std::string& output,
        const std::vector<std::string>& settings = {"SDL_VIDEODRIVER=offscreen"})
{
    pid_t pid = start(args, cwd, output, settings);
    return pid < 0 ? -1 : finish(pid, 60);
}

std::string contentOf(const std::string& path)
{
    auto data = FileManager::readFile(path);
    return data ? *data : "(missing)";
}

// Whether the instance of the container at `home` listens (its socket is there).
bool listening(const std::string& home)
{
    return FileManager::fileExists(InstanceChannel::socketPath(home));
}

bool somethingAt(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(CommandLine, AFileIsCopiedIntoTheInboxAfterTheLaunch)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    ASSERT_TRUE(FileManager::createFolder(temp.path + "/docs"));
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/docs/report.pdf", "report"));
    const std::string png = temp.path + "/inbox.png";
    // A relative path, taken from the working folder.
    EXPECT_EQ(0, run({"--home", home, "--screenshot", png, "report.pdf"}, temp.path + "/docs", temp.path + "/out"))
        << contentOf(temp.path + "/out");
    EXPECT_EQ("report", contentOf(temp.path + "/docs/report.pdf")) << "the original stays";
    EXPECT_EQ("report", contentOf(home + "/Documents/Inbox /report.pdf"));
    EXPECT_FALSE(FileManager::fileExists(home + "/Documents/Inbox")) << "the emptied hand-over folder goes";
    EXPECT_FALSE(listening(home)) << "--screenshot does not listen";
    // The picture shows the inbox browser in the master pane where a plain launch shows the home list.
    const std::string plainPng = temp.path + "/plain.png";
    EXPECT_EQ(0, run({"--home", temp.path + "/plain", "--screenshot", plainPng}, temp.path, temp.path + "/plain.out"))
        << contentOf(temp.path + "/plain.out");
    auto inbox = Bitmap::decodeFile(png), plain = Bitmap::decodeFile(plainPng);
    ASSERT_TRUE(inbox && plain);
    ASSERT_EQ(Size(1024, 768), inbox->size());
    ASSERT_EQ(plain->size(), inbox->size());
    int changed = 0, all = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 320; ++x, ++all)
            if (inbox->pixel(x, y) != plain->pixel(x, y)) ++changed;
    EXPECT_GT(changed, all / 50) << "the master pane shows the same after the hand-over";
#ifdef MORVELT_SNAPSHOT_DIR
    (void)FileManager::createFolder(MORVELT_SNAPSHOT_DIR);
    (void)FileManager::removeItem(std::string(MORVELT_SNAPSHOT_DIR) + "/inbox-after-hand-over.png");
    (void)FileManager::copyItem(png, std::string(MORVELT_SNAPSHOT_DIR) + "/inbox-after-hand-over.png");
#endif
}

// `--screenshot` in a fresh container draws the home screen of each idiom: the black status bar, the
// orange edges of the navigation and tool bars, and in each pane the list's white rows with each place's
// icon in its colour (the iPad's two panes parted by the black divider).
TEST(CommandLine, TheScreenshotShowsTheHomeScreenOnEachIdiom)
{
    struct Spot {
        int x, y;
        const char* what;
        Color colour;
    };
    const Color black = Color::rgba(0, 0, 0), barEdge = Color::rgba(242 / 255.0, 145 / 255.0, 0),
                white = Color::rgba(1, 1, 1);
    // In each pane, from its left edge.
    const std::vector<Spot> pane{
        {250, 85, "the first row", white},
        {37, 101, "the My Files folder", Color::rgba(239 / 255.0, 152 / 255.0, 22 / 255.0)},
        {37, 189, "the Inbox folder", Color::rgba(239 / 255.0, 152 / 255.0, 22 / 255.0)},
        {30, 230, "the Dropbox cloud", Color::rgba(42 / 255.0, 123 / 255.0, 228 / 255.0)},
        {30, 274, "the Box cloud", Color::rgba(10 / 255.0, 163 / 255.0, 163 / 255.0)},
        {30, 318, "the Yandex Disk cloud", Color::rgba(224 / 255.0, 50 / 255.0, 42 / 255.0)},
        {30, 362, "the Google Drive cloud", Color::rgba(45 / 255.0, 164 / 255.0, 78 / 255.0)},
        {37, 429, "the Camera Roll icon", Color::rgba(162 / 255.0, 89 / 255.0, 205 / 255.0)},
    };
    struct Case {
        const char* idiom;
        Size size;
        std::vector<int> panes; // their left edges
        std::vector<Spot> window;
    };
    const Case cases[] = {
        {"pad",
         {1024, 768},
         {0, 325},
         {{5, 5, "the status bar", black},
          {1000, 5, "the status bar", black},
          {100, 21, "the master's navigation bar edge", barEdge},
          {700, 21, "the detail's navigation bar edge", barEdge},
          {322, 300, "the divider", black},
          {40, 766, "the tool bar edge", barEdge}}},
        {"phone",
         {320, 480},
         {0},
         {{5, 5, "the status bar", black},
          {100, 21, "the navigation bar edge", barEdge},
          {40, 477, "the tool bar edge", barEdge}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idiom);
        TempDir temp;
        const std::string png = temp.path + "/window.png";
        ASSERT_EQ(0,
                  run({"--idiom", c.idiom, "--home", temp.path + "/home", "--screenshot", png}, temp.path,
                      temp.path + "/out"))
            << contentOf(temp.path + "/out");
        EXPECT_TRUE(FileManager::fileExists(temp.path + "/home/Documents")) << "--home was not used";
        auto picture = Bitmap::decodeFile(png);
        ASSERT_TRUE(picture) << "no PNG at " << png;
        ASSERT_EQ(c.size, picture->size());
        std::vector<Spot> spots = c.window;
        for (int left : c.panes)
            for (Spot spot : pane) {
                spot.x += left;
                spots.push_back(spot);
            }
        for (const Spot& spot : spots)
            EXPECT_TRUE(morvelt::testing::near(*picture, spot.x, spot.y, spot.colour, 0.06))
                << spot.what << " at " << spot.x << "," << spot.y << " is "
                << morvelt::testing::hexAt(*picture, spot.x, spot.y);
    }
}

TEST(CommandLine, ASecondInstanceHandsItsArgumentsToTheRunningOne)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/notes.txt", "notes"));
    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(waitUntil([&] { return listening(home); }, 30)) << contentOf(temp.path + "/running.out");

    EXPECT_EQ(0, run({"--home", home, "notes.txt"}, temp.path, temp.path + "/second.out"))
        << contentOf(temp.path + "/second.out");
    EXPECT_TRUE(waitUntil([&] { return FileManager::fileExists(home + "/Documents/Inbox /notes.txt"); }, 30));
    EXPECT_EQ("notes", contentOf(temp.path + "/notes.txt"));
    // Without arguments the second one exits all the same.
    EXPECT_EQ(0, run({"--home", home}, temp.path, temp.path + "/third.out"));

    ::kill(running, SIGTERM);
    EXPECT_NE(-1, finish(running, 30)) << "the running instance ends on SIGTERM\n"
                                       << contentOf(temp.path + "/running.out");
}

// An X server of the test's own on a free display, without a window manager: windows stack in the
// order the programs put them. What the server says goes to `log`.
class Xvfb {
public:
    explicit Xvfb(const std::string& log)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> argvStrings{"Xvfb", "-displayfd", "3", "-nolisten",
                                             "tcp",  "-screen",    "0", "1600x1200x24"};
        std::vector<char*> argv;
        for (auto& a : argvStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            if (::poll(&ready, 1, 1000) <= 0) continue;
            char buffer[16];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') != std::string::npos) display = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (finish(pid_, 30) == -1) ::waitpid(pid_, nullptr, WNOHANG);
    }
    // ":N", empty when the server did not start.
    std::string display;

private:
    pid_t pid_ = -1;
};

// The ids of the top-level windows titled "Morvelt" on `display`, top first (xwininfo lists the
// children in stacking order from the top).
std::vector<std::string> morveltWindows(const std::string& display)
{
    std::vector<std::string> ids;
    FILE* pipe = ::popen(("xwininfo -root -children -display " + display + " 2>/dev/null").c_str(), "r");
    if (!pipe) return ids;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string_view text(line);
        const size_t id = text.find("0x");
        if (id == std::string_view::npos || text.find("\"Morvelt\"") == std::string_view::npos) continue;
        ids.emplace_back(text.substr(id, text.find(' ', id) - id));
    }
    ::pclose(pipe);
    return ids;
}

// Whether window `id` is mapped and shown on `display`. The list of children also holds windows that
// are made but not mapped yet, stacked on top until their program maps them (and so raises them again).
bool viewable(const std::string& display, const std::string& id)
{
    FILE* pipe = ::popen(("xwininfo -id " + id + " -display " + display + " 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    bool shown = false;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
        if (std::string_view(line).find("Map State: IsViewable") != std::string_view::npos) shown = true;
    ::pclose(pipe);
    return shown;
}

// Whether window `upper` is listed above window `lower` on `display`.
bool stackedAbove(const std::string& display, const std::string& upper, const std::string& lower)
{
    auto ids = morveltWindows(display);
    auto up = std::find(ids.begin(), ids.end(), upper), low = std::find(ids.begin(), ids.end(), lower);
    return up != ids.end() && low != ids.end() && up < low;
}

// A second start without arguments hands an activation over the socket, and the running instance brings
// its window to the front: over another program's window on a real X display.
TEST(CommandLine, ASecondStartWithoutArgumentsRaisesTheRunningWindow)
{
    TempDir temp;
    Xvfb x(temp.path + "/xvfb.out");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start\n" << contentOf(temp.path + "/xvfb.out");
    const std::vector<std::string> onDisplay{"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11"};
    const std::string home = temp.path + "/home";
    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out", onDisplay);
    ASSERT_GT(running, 0);
    std::string runningWindow;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto ids = morveltWindows(x.display);
            if (ids.size() == 1 && viewable(x.display, ids[0]) && listening(home)) runningWindow = ids[0];
            return !runningWindow.empty();
        },
        30))
        << contentOf(temp.path + "/running.out") << contentOf(temp.path + "/xvfb.out");

    // Another instance, on another container, opens its window over the first one. The raise is asked for
    // only once that window is mapped: a window mapped later comes over the raised one, as it should.
    pid_t other = start({"--home", temp.path + "/other"}, temp.path, temp.path + "/other.out", onDisplay);
    ASSERT_GT(other, 0);
    std::string otherWindow;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto& id : morveltWindows(x.display))
                if (id != runningWindow) otherWindow = id;
            return !otherWindow.empty() && viewable(x.display, otherWindow) &&
                stackedAbove(x.display, otherWindow, runningWindow) && listening(temp.path + "/other");
        },
        30))
        << contentOf(temp.path + "/other.out") << contentOf(temp.path + "/xvfb.out");

    EXPECT_EQ(0, run({"--home", home}, temp.path, temp.path + "/second.out", onDisplay))
        << contentOf(temp.path + "/second.out");
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(x.display, runningWindow, otherWindow); }, 30))
        << "the running window stays below the other one\n"
        <<
        [&] {
            std::string order;
            for (auto& id : morveltWindows(x.display)) order += id + " ";
            return "running " + runningWindow + ", other " + otherWindow + ", top first: " + order + "\n";
        }()
        << contentOf(temp.path + "/running.out");
    EXPECT_FALSE(FileManager::fileExists(home + "/Documents/Inbox")) << "nothing was handed over";

    for (pid_t pid : {running, other}) {
        ::kill(pid, SIGTERM);
        EXPECT_NE(-1, finish(pid, 30));
    }
}

// The running instance removes at its launch the temporaries that pastes of a crashed run left (as
// their notes in the caches folder name them), and nothing else, and what downloads of a crashed run
// left in the container's folder for them.
TEST(CommandLine, TheLaunchRemovesTemporariesACrashedPasteLeft)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    const std::string left = home + "/Documents/work/.big.paste-Ab3dE6fG",
                      notLeft = home + "/Documents/.kept.paste-12345678";
    const std::string outside = temp.path + "/.outside.paste-Zz9yY8xX";
    ASSERT_TRUE(FileManager::createFolder(left + "/sub"));
    ASSERT_TRUE(FileManager::createNewFile(left + "/sub/part", "part"));
    ASSERT_TRUE(::chmod((left + "/sub").c_str(), 0555) == 0);
    ASSERT_TRUE(FileManager::createNewFile(notLeft, "the user's own"));
    ASSERT_TRUE(FileManager::createNewFile(outside, "outside the container"));
    ASSERT_TRUE(FileManager::createFolder(home + "/Library/Caches"));
    ASSERT_TRUE(FileManager::createNewFile(home + "/Library/Caches/pending-paste-a1b2c3", left));
    ASSERT_TRUE(FileManager::createNewFile(home + "/Library/Caches/pending-paste-d4e5f6", outside));
    const std::string download = home + "/tmp/downloads/.big.bin.part-0a1b2c3d";
    ASSERT_TRUE(FileManager::createFolder(home + "/tmp/downloads"));
    ASSERT_TRUE(FileManager::createNewFile(download, "half a download"));

    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(waitUntil([&] { return listening(home); }, 30)) << contentOf(temp.path + "/running.out");
    // Cleared once the instance holds the container, so that a second instance never clears a running
    // one's; the downloads' leftovers go last.
    EXPECT_TRUE(waitUntil([&] { return !FileManager::fileExists(download); }, 30)) << "the download leftover went";
    EXPECT_FALSE(somethingAt(left)) << "the temporary went";
    EXPECT_EQ("the user's own", contentOf(notLeft)) << "a name not noted stays";
    EXPECT_EQ("outside the container", contentOf(outside)) << "a note never reaches outside the container";
    EXPECT_FALSE(FileManager::fileExists(home + "/Library/Caches/pending-paste-a1b2c3"));
    EXPECT_FALSE(FileManager::fileExists(home + "/Library/Caches/pending-paste-d4e5f6"));

    ::kill(running, SIGTERM); // it may not have its handler yet: only its end matters here
    (void)finish(running, 30);
}

// A container whose path is far longer than a Unix socket's path may be: the application runs on it,
// and a second launch hands its FILE over.
TEST(CommandLine, AContainerOfAnyPathLengthRunsAndTakesASecondLaunchsFile)
{
    TempDir temp;
    const std::string home = temp.path + "/" + std::string(120, 'c') + "/" + std::string(120, 'd');
    ASSERT_GT(home.size(), 240u);
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/notes.txt", "notes"));
    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(waitUntil([&] { return listening(home); }, 30)) << contentOf(temp.path + "/running.out");
    EXPECT_EQ(0, run({"--home", home, "notes.txt"}, temp.path, temp.path + "/second.out"))
        << contentOf(temp.path + "/second.out");
    EXPECT_TRUE(waitUntil([&] { return FileManager::fileExists(home + "/Documents/Inbox /notes.txt"); }, 30));
    ::kill(running, SIGTERM);
    EXPECT_NE(-1, finish(running, 30)) << contentOf(temp.path + "/running.out");
}

// Two launches at once on one container: one runs, the other hands its FILE to it and exits, whichever
// comes first. A crashed paste left a big temporary, whose removal at the launch takes a while: it is
// removed by the one that runs, once it is the instance. Three rounds, for the orders the launches
// may take.
TEST(CommandLine, OfTwoLaunchesAtOnceOnOneContainerOneRuns)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir temp;
        const std::string home = temp.path + "/home";
        ASSERT_TRUE(FileManager::createNewFile(temp.path + "/a.txt", "a"));
        ASSERT_TRUE(FileManager::createNewFile(temp.path + "/b.txt", "b"));
        const std::string left = home + "/Documents/.big.paste-Ab3dE6fG";
        for (int folder = 0; folder < 50; ++folder) {
            const std::string path = left + "/" + std::to_string(folder);
            ASSERT_TRUE(FileManager::createFolder(path));
            for (int file = 0; file < 100; ++file) std::ofstream(path + "/" + std::to_string(file)) << "x";
        }
        ASSERT_TRUE(FileManager::createFolder(home + "/Library/Caches"));
        ASSERT_TRUE(FileManager::createNewFile(home + "/Library/Caches/pending-paste-a1b2c3", left));
        const pid_t launches[2] = {start({"--home", home, "a.txt"}, temp.path, temp.path + "/a.out"),
                                   start({"--home", home, "b.txt"}, temp.path, temp.path + "/b.out")};
        ASSERT_TRUE(launches[0] > 0 && launches[1] > 0);
        int ended = -1, status = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (int i = 0; i < 2 && ended < 0; ++i)
                    if (::waitpid(launches[i], &status, WNOHANG) == launches[i]) ended = i;
                return ended >= 0;
            },
            30))
            << "both run\n"
            << contentOf(temp.path + "/a.out") << contentOf(temp.path + "/b.out");
        if (ended >= 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << contentOf(temp.path + (ended ? "/b.out" : "/a.out"));
            const pid_t runner = launches[1 - ended];
            EXPECT_EQ(0, ::waitpid(runner, &status, WNOHANG)) << "the other one runs";
            EXPECT_TRUE(waitUntil(
                [&] {
                    return FileManager::fileExists(home + "/Documents/Inbox /a.txt") &&
                        FileManager::fileExists(home + "/Documents/Inbox /b.txt");
                },
                30))
                << "each FILE arrives";
            EXPECT_FALSE(somethingAt(left));
        }
        for (int i = 0; i < 2; ++i) {
            if (i == ended) continue;
            ::kill(launches[i], SIGTERM);
            (void)finish(launches[i], 30);
        }
    }
}

// A program of the user's holding ten connections to the running instance, each trickling a byte now
// and then, holds no launch: the second launch hands its FILE over and exits.
TEST(CommandLine, TricklingConnectionsHoldNoLaunch)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/notes.txt", "notes"));
    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(waitUntil([&] { return listening(home); }, 30)) << contentOf(temp.path + "/running.out");

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket = InstanceChannel::socketPath(home);
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::copy(socket.begin(), socket.end(), address.sun_path);
    std::vector<int> held;
    for (int i = 0; i < 10; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) held.push_back(fd);
        else ::close(fd);
    }
    ASSERT_FALSE(held.empty());
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (int tick = 0; tick < 3000 && !stop; ++tick) {
            if (tick % 25 == 0)
                for (int fd : held) (void)::send(fd, "1", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    EXPECT_EQ(0, run({"--home", home, "notes.txt"}, temp.path, temp.path + "/second.out"))
        << contentOf(temp.path + "/second.out");
    EXPECT_TRUE(waitUntil([&] { return FileManager::fileExists(home + "/Documents/Inbox /notes.txt"); }, 30));
    stop = true;
    trickle.join();
    for (int fd : held) ::close(fd);
    ::kill(running, SIGTERM);
    EXPECT_NE(-1, finish(running, 30)) << contentOf(temp.path + "/running.out");
}

// A launch that gives up (the running instance, stopped, does not answer in time) says so and has
// delivered nothing, even once the instance goes on; a later launch's FILE arrives.
TEST(CommandLine, ALaunchThatGaveUpHasDeliveredNothing)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/first.txt", "first"));
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/second.txt", "second"));
    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(waitUntil([&] { return listening(home); }, 30)) << contentOf(temp.path + "/running.out");

    ::kill(running, SIGSTOP);
    EXPECT_EQ(1, run({"--home", home, "first.txt"}, temp.path, temp.path + "/first.out"))
        << contentOf(temp.path + "/first.out");
    ::kill(running, SIGCONT);
    EXPECT_EQ(0, run({"--home", home, "second.txt"}, temp.path, temp.path + "/second.out"))
        << contentOf(temp.path + "/second.out");
    EXPECT_TRUE(waitUntil([&] { return FileManager::fileExists(home + "/Documents/Inbox /second.txt"); }, 30));
    // The first FILE's request came before the second's: had it been taken, it would be here now.
    ::kill(running, SIGTERM);
    EXPECT_NE(-1, finish(running, 30)) << contentOf(temp.path + "/running.out");
    EXPECT_FALSE(somethingAt(home + "/Documents/Inbox /first.txt")) << "a launch that failed delivered its FILE";
    EXPECT_FALSE(somethingAt(home + "/Documents/Inbox/first.txt")) << "a launch that failed delivered its FILE";
}

// The container's tmp as a link to a shared folder: the launch's clean-up of what downloads left stays
// below the real container, and the shared folder keeps its "downloads".
TEST(CommandLine, TheLaunchCleansOnlyBelowTheRealContainer)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    ASSERT_TRUE(FileManager::createFolder(temp.path + "/shared/downloads"));
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/shared/downloads/theirs", "a shared file"));
    ASSERT_TRUE(FileManager::createFolder(home));
    ASSERT_EQ(0, ::symlink((temp.path + "/shared").c_str(), (home + "/tmp").c_str()));

    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/notes.txt", "notes"));
    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(waitUntil([&] { return listening(home); }, 30)) << contentOf(temp.path + "/running.out");
    // A FILE handed over arrives once the launch's clean-up is over.
    EXPECT_EQ(0, run({"--home", home, "notes.txt"}, temp.path, temp.path + "/second.out"))
        << contentOf(temp.path + "/second.out");
    EXPECT_TRUE(waitUntil([&] { return FileManager::fileExists(home + "/Documents/Inbox /notes.txt"); }, 30));
    EXPECT_EQ("a shared file", contentOf(temp.path + "/shared/downloads/theirs"));
    ::kill(running, SIGTERM);
    EXPECT_NE(-1, finish(running, 30)) << contentOf(temp.path + "/running.out");
}

// Links on the command line bring what they name into the inbox, never a link (a file through a
// relative link, a folder without its own links); a link to nothing brings nothing. A folder "Inbox"
// the user made in Documents stays.
TEST(CommandLine, HandedOverLinksBringWhatTheyNameAndTheUsersInboxFolderStays)
{
    TempDir temp;
    const std::string home = temp.path + "/home", docs = home + "/Documents";
    ASSERT_TRUE(FileManager::createFolder(docs + "/Inbox"));
    ASSERT_TRUE(FileManager::createFolder(temp.path + "/files/tree"));
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/files/report.txt", "report"));
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/files/tree/inside.txt", "inside"));
    ASSERT_EQ(0, ::symlink("/etc", (temp.path + "/files/tree/etc").c_str()));
    ASSERT_EQ(0, ::symlink("files/report.txt", (temp.path + "/report-link.txt").c_str()));
    ASSERT_EQ(0, ::symlink((temp.path + "/files/tree").c_str(), (temp.path + "/tree-link").c_str()));
    ASSERT_EQ(0, ::symlink("files/missing.txt", (temp.path + "/dangling.txt").c_str()));

    EXPECT_EQ(
        0,
        run({"--home", home, "--screenshot", temp.path + "/window.png", "report-link.txt", "tree-link", "dangling.txt"},
            temp.path, temp.path + "/out"))
        << contentOf(temp.path + "/out");
    const std::string inbox = docs + "/Inbox ";
    auto type = [](const std::string& path) {
        auto attributes = FileManager::attributesOfItem(path);
        if (!attributes) return std::string("none");
        switch (attributes->type) {
        case FileType::File: return std::string("file");
        case FileType::Folder: return std::string("folder");
        case FileType::Link: return std::string("link");
        case FileType::Other: break;
        }
        return std::string("other");
    };
    EXPECT_EQ("file", type(inbox + "/report-link.txt"));
    EXPECT_EQ("report", contentOf(inbox + "/report-link.txt"));
    EXPECT_EQ("folder", type(inbox + "/tree-link"));
    EXPECT_EQ("inside", contentOf(inbox + "/tree-link/inside.txt"));
    EXPECT_EQ("none", type(inbox + "/tree-link/etc"));
    EXPECT_EQ("none", type(inbox + "/dangling.txt"));
    EXPECT_EQ("folder", type(docs + "/Inbox")) << "the user's own folder went";
}

TEST(CommandLine, DesktopEntryNamesThisExecutable)
{
    TempDir temp;
    EXPECT_EQ(0, run({"--home", temp.path + "/home", "--desktop-entry"}, temp.path, temp.path + "/entry"));
    const std::string entry = contentOf(temp.path + "/entry");
    char resolved[PATH_MAX];
    ASSERT_TRUE(::realpath(MORVELT_EXECUTABLE, resolved));
    // The container named is named again, so that what the desktop hands over reaches its instance.
    EXPECT_NE(std::string::npos,
              entry.find("Exec=\"" + std::string(resolved) + "\" --home \"" + temp.path + "/home\" %U"))
        << entry;
    EXPECT_FALSE(FileManager::fileExists(temp.path + "/home")) << "the entry makes nothing in the container";
}

// Runs `command` (a shell line of fixed text and our own paths) and answers its standard output.
std::string outputOf(const std::string& command)
{
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

// A program of the test's own on `display` (a window manager, another window), ended with the test.
class DisplayClient {
public:
    DisplayClient(const std::vector<std::string>& args, const std::string& display, const std::string& log)
    {
        std::vector<std::string> envStrings{
            "DISPLAY=" + display, "HOME=" + Path::stringByDeletingLastPathComponent(log),
            "XDG_CONFIG_HOME=" + Path::stringByDeletingLastPathComponent(log) + "/config"};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("DISPLAY=", 0) != 0 && std::string_view(*e).rfind("HOME=", 0) != 0 &&
                std::string_view(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
                envStrings.emplace_back(*e);
        std::vector<char*> env, argv;
        for (auto& e : envStrings) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> argvStrings = args;
        for (auto& a : argvStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~DisplayClient()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        (void)finish(pid_, 30);
    }

private:
    pid_t pid_ = -1;
};

// xdotool on `display`: its first line of output.
std::string xdotool(const std::string& display, const std::string& arguments)
{
    const std::string text = outputOf("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null");
    return text.substr(0, text.find('\n'));
}

// With a window manager (openbox) on a real X server, a click on the window while another window has
// the focus both focuses it and reaches the content: the first tap after coming back is not lost.
TEST(CommandLine, TheFirstClickAfterAnotherWindowHadTheFocusSelectsARow)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    ASSERT_TRUE(FileManager::createFolder(home + "/Documents"));
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"})
        ASSERT_TRUE(FileManager::createNewFile(home + "/Documents/" + name, name));
    Xvfb x(temp.path + "/xvfb.out");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start\n" << contentOf(temp.path + "/xvfb.out");
    DisplayClient manager({"openbox"}, x.display, temp.path + "/openbox.out");
    ASSERT_TRUE(waitUntil(
        [&] {
            return outputOf("xprop -display " + x.display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                       .find("window id") != std::string::npos;
        },
        30))
        << contentOf(temp.path + "/openbox.out");

    pid_t running = start({"--idiom", "phone", "--home", home}, temp.path, temp.path + "/running.out",
                          {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11"});
    ASSERT_GT(running, 0);
    std::string window;
    // Shown, and focused as a new window is.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !(window = xdotool(x.display, "search --onlyvisible --name '^Morvelt$'")).empty() &&
                xdotool(x.display, "getactivewindow") == window;
        },
        30))
        << contentOf(temp.path + "/running.out");

    // Row colours: the selected row's background image, an unselected row's white.
    auto selectedBg = Bitmap::decodeFile(std::string(MORVELT_RESOURCES_DIR) + "/images/selectedCellBg.png");
    ASSERT_TRUE(selectedBg);
    const Color selected = selectedBg->pixel(selectedBg->width() / 2, selectedBg->height() / 2);
    // What the window shows, kept as a PNG beside the other snapshots for a person to look at.
    auto keep = [&](const std::string& name) {
        auto picture = windowPicture(x.display, window);
#ifdef MORVELT_SNAPSHOT_DIR
        (void)FileManager::createFolder(MORVELT_SNAPSHOT_DIR);
        if (picture) (void)picture->writePNG(std::string(MORVELT_SNAPSHOT_DIR) + "/" + name);
#endif
        return name;
    };
    auto click = [&](int px, int py) {
        return std::system(("DISPLAY=" + x.display + " xdotool mousemove --window " + window + " " +
                            std::to_string(px) + " " + std::to_string(py) + " click 1")
                               .c_str());
    };
    auto shows = [&](int px, int py, Color colour) {
        auto picture = windowPicture(x.display, window);
        return picture && picture->width() == 320 && morvelt::testing::near(*picture, px, py, colour, 0.05);
    };

    // My Files, from the home list: three white rows, the list's background below them (where the home
    // list has its fifth row).
    ASSERT_EQ(0, click(160, 101));
    ASSERT_TRUE(
        waitUntil([&] { return shows(240, 135, Color::whiteColor()) && !shows(240, 240, Color::whiteColor()); }, 30.0))
        << keep("my-files.png");

    // Another window takes the focus.
    DisplayClient other({"xmessage", "-geometry", "+0+0", "another window"}, x.display, temp.path + "/other.out");
    ASSERT_TRUE(waitUntil(
        [&] {
            auto a = xdotool(x.display, "getactivewindow");
            return !a.empty() && a != window;
        },
        30.0))
        << contentOf(temp.path + "/other.out");

    ASSERT_EQ(0, click(200, 135));
    const bool rowSelected =
        waitUntil([&] { return xdotool(x.display, "getactivewindow") == window && shows(240, 135, selected); }, 30);
    keep("first-click-after-focus.png");
    EXPECT_TRUE(rowSelected) << "the click did not reach the row";

    ::kill(running, SIGTERM);
    EXPECT_NE(-1, finish(running, 30));
}

} // namespace
