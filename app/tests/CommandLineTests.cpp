// The executable's command line, run as processes: FILEs copied after the launch, forwarding to a
// running instance, --desktop-entry.

#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace morvelt;

namespace {

struct TempDir {
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvelt-cli-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() { (void)FileManager::removeItem(path); }
    std::string path;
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

// Starts morvelt with `args` in `cwd`, headless, its output into `output`.
pid_t start(const std::vector<std::string>& args, const std::string& cwd, const std::string& output)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
    env.emplace_back("SDL_VIDEODRIVER=offscreen");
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

int run(const std::vector<std::string>& args, const std::string& cwd, const std::string& output)
{
    pid_t pid = start(args, cwd, output);
    return pid < 0 ? -1 : finish(pid, 60);
}

std::string contentOf(const std::string& path)
{
    auto data = FileManager::readFile(path);
    return data ? *data : "(missing)";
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
    EXPECT_FALSE(FileManager::fileExists(home + "/tmp/instance/morvelt.socket")) << "--screenshot does not listen";
    EXPECT_TRUE(FileManager::fileExists(png));
#ifdef MORVELT_SNAPSHOT_DIR
    (void)FileManager::createFolder(MORVELT_SNAPSHOT_DIR);
    (void)FileManager::removeItem(std::string(MORVELT_SNAPSHOT_DIR) + "/inbox-after-hand-over.png");
    (void)FileManager::copyItem(png, std::string(MORVELT_SNAPSHOT_DIR) + "/inbox-after-hand-over.png");
#endif
}

TEST(CommandLine, ASecondInstanceHandsItsArgumentsToTheRunningOne)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    const std::string socket = home + "/tmp/instance/morvelt.socket";
    ASSERT_TRUE(FileManager::createNewFile(temp.path + "/notes.txt", "notes"));
    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(waitUntil([&] { return FileManager::fileExists(socket); }, 30))
        << contentOf(temp.path + "/running.out");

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

// The running instance removes at its launch the temporaries that pastes of a crashed run left (as
// their notes in the caches folder name them), and nothing else.
TEST(CommandLine, TheLaunchRemovesTemporariesACrashedPasteLeft)
{
    TempDir temp;
    const std::string home = temp.path + "/home";
    const std::string socket = home + "/tmp/instance/morvelt.socket";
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

    pid_t running = start({"--home", home}, temp.path, temp.path + "/running.out");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(waitUntil([&] { return FileManager::fileExists(socket); }, 30))
        << contentOf(temp.path + "/running.out");
    EXPECT_FALSE(FileManager::fileExists(left)) << "the temporary went";
    EXPECT_EQ("the user's own", contentOf(notLeft)) << "a name not noted stays";
    EXPECT_EQ("outside the container", contentOf(outside)) << "a note never reaches outside the container";
    EXPECT_FALSE(FileManager::fileExists(home + "/Library/Caches/pending-paste-a1b2c3"));
    EXPECT_FALSE(FileManager::fileExists(home + "/Library/Caches/pending-paste-d4e5f6"));

    ::kill(running, SIGTERM); // it may not have its handler yet: only its end matters here
    (void)finish(running, 30);
}

TEST(CommandLine, DesktopEntryNamesThisExecutable)
{
    TempDir temp;
    EXPECT_EQ(0, run({"--home", temp.path + "/home", "--desktop-entry"}, temp.path, temp.path + "/entry"));
    const std::string entry = contentOf(temp.path + "/entry");
    char resolved[PATH_MAX];
    ASSERT_TRUE(::realpath(MORVELT_EXECUTABLE, resolved));
    EXPECT_NE(std::string::npos, entry.find("Exec=\"" + std::string(resolved) + "\" %U")) << entry;
}

} // namespace
