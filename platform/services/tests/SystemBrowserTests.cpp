#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {
namespace {

class SystemBrowserTest : public ::testing::Test {
protected:
    // Each test gets its own container under the temp folder. The real-xdg-open test checks that
    // the child sees this container's folder.
    void SetUp() override { Container::setCurrent(*Container::open(home / "home")); }
    void TearDown() override
    {
        // Clears the test launcher, so a later test does not inherit a fake one.
        SystemBrowser::setLauncherForTesting(nullptr);
        Application::shared().resetForTesting();
        Container::setCurrent(previous);
    }

    // Writes an executable stand-in for xdg-open in `folder` running `body`.
    static void writeXdgOpen(const std::string& folder, const std::string& body)
    {
        const std::string script = folder + "/xdg-open";
        // The shebang lets the kernel run the file directly; the chmod makes it executable.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0755);
    }

    testing::TempFolder home;
    // Captured when the fixture is constructed, before SetUp switches the current container, so
    // TearDown can put it back.
    std::shared_ptr<const Container> previous = Container::current();
};

TEST_F(SystemBrowserTest, OpensOnlyWebAddressesThroughTheApplication)
{
    std::vector<std::vector<std::string>> launched;
    // Records each argv instead of starting a process; returning true tells the browser the launch
    // succeeded.
    SystemBrowser::setLauncherForTesting([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    SystemBrowser::installAsOpenURLHandler(Application::shared());
    // Only http and https URLs with a host and no spaces are opened. Other schemes, a leading
    // dash, an empty host and an embedded space are all refused before any launch.
    const std::pair<const char*, bool> cases[] = {
        {"https://oauth.example.org/authorize?state=s&client_id=c", true},
        {"http://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-https://example.org/", false},
        {"https://", false},
        {"https://exa mple.org/", false},
    };
    for (auto& [url, opens] : cases) {
        launched.clear();
        EXPECT_EQ(opens, Application::shared().openURL(url)) << url;
        if (opens) {
            // The launcher must get exactly {"xdg-open", url}: the URL as one argument, passed as
            // it is.
            EXPECT_EQ((std::vector<std::vector<std::string>>{{"xdg-open", url}}), launched) << url;
        } else {
            EXPECT_TRUE(launched.empty()) << url;
        }
    }
    SystemBrowser::setLauncherForTesting([](auto&) { return false; });
    // A launcher that returns false makes openURL return false even for a valid URL.
    EXPECT_FALSE(SystemBrowser::openURL("https://example.org/")) << "a browser that cannot start answers NO";
}

TEST_F(SystemBrowserTest, ReportsOnALaterTurnWhatCouldNotBeOpened)
{
    int failures = 0;
    auto failed = [&] { ++failures; };
    SystemBrowser::setLauncherForTesting([](auto&) { return false; });
    // Fails in the launcher.
    EXPECT_FALSE(SystemBrowser::openURL("https://example.org/", failed));
    SystemBrowser::setLauncherForTesting([](auto&) { return true; });
    // Refused for its scheme before any launch.
    EXPECT_FALSE(SystemBrowser::openURL("file:///etc/passwd", failed));
    EXPECT_TRUE(SystemBrowser::openURL("https://example.org/", failed));
    EXPECT_EQ(0, failures) << "never while the caller is still opening";
    RunLoop::main().drain();
    // Two reports, one for the launch failure and one for the refused URL; the successful open
    // adds none. Each report is posted to the run loop instead of being called inside openURL.
    EXPECT_EQ(2, failures);
}

// Children of this process that have ended but were not reaped.
int zombieChildren()
{
    // Reads /proc/<pid>/stat for each entry and counts those in state Z whose parent is this
    // process. Entries with no readable stat, such as ".", are skipped.
    int count = 0;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // Parsing starts after the last ')', because the command name in parentheses may itself
        // contain spaces or ')'.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            state == 'Z')
            ++count;
    }
    if (proc) ::closedir(proc);
    return count;
}

TEST_F(SystemBrowserTest, StartsXdgOpenWithoutAShellAndReapsIt)
{
    testing::TempFolder folder;
    // A stand-in xdg-open on PATH that writes its arguments, one a line.
    std::string script = folder / "xdg-open";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\nmv \"$0.args.tmp\" "
               "\"$0.args\"\n";
    }
    ::chmod(script.c_str(), 0755);
    testing::ScopedEnv path("PATH", folder.path() + ":" + std::getenv("PATH"));

    // The URL holds shell command substitution and a ';'. If any shell read it, a file named pwned
    // would appear.
    const std::string url = "https://example.org/a?x=$(touch%20pwned)&y=1;touch%20pwned";
    ASSERT_TRUE(SystemBrowser::openURL(url));
    // The child process runs in real time, so the run loop must wait on the real clock rather than
    // a simulated one.
    RunLoop::main().resetToRealClock();
    // Waits for both the args file and no unreaped children, so the test also proves the browser
    // reaps xdg-open.
    auto arrived = [&] { return FileManager::fileExists(script + ".args") && zombieChildren() == 0; };
    ASSERT_TRUE(RunLoop::main().runUntil(arrived, 10));
    EXPECT_EQ(url + "\n", *FileManager::readFile(script + ".args")) << "one argument, passed as it is";
    EXPECT_FALSE(FileManager::fileExists(folder / "pwned"));
    EXPECT_FALSE(FileManager::fileExists("pwned"));
}

// The real xdg-open, as the application starts it: one that is missing or ends with a failure status (no
// browser, or a browser that would not start) is reported; one that showed the page is not. It learns
// the application's container from its environment.
TEST_F(SystemBrowserTest, ReportsAnXdgOpenThatIsMissingOrFails)
{
    struct Case {
        const char* name;
        const char* body; // of the stand-in xdg-open; none: there is no xdg-open on PATH
        bool fails;
    };
    // A missing xdg-open fails to start; exit 3 and kill -9 start but end badly; only exit 0
    // counts as shown.
    const Case cases[] = {
        {"missing", nullptr, true},
        {"no browser found", "exit 3", true},
        {"killed", "kill -9 $$", true},
        {"shown", "exit 0", false},
    };
    RunLoop::main().resetToRealClock();
    for (const auto& c : cases) {
        testing::TempFolder folder;
        const std::string marker = folder / "ran";
        // PATH holds nothing else: the stand-in uses the shell's builtins only.
        if (c.body) writeXdgOpen(folder.path(), "printf '%s' \"$MORVELT_HOME\" > " + marker + "; " + c.body);
        // PATH holds only the temp folder, so in the missing case no xdg-open can be found at all.
        testing::ScopedEnv path("PATH", folder.path());
        bool failed = false;
        const bool started = SystemBrowser::openURL("https://example.org/sign-in", [&] { failed = true; });
        EXPECT_EQ(c.body != nullptr, started) << c.name;
        if (c.fails) {
            EXPECT_TRUE(RunLoop::main().runUntil([&] { return failed; }, 20)) << c.name;
        } else {
            ASSERT_TRUE(
                RunLoop::main().runUntil([&] { return FileManager::fileExists(marker) && zombieChildren() == 0; }, 20));
            // Drains the run loop so that any failure report still queued would run before failed
            // is checked.
            RunLoop::main().drain();
            EXPECT_FALSE(failed) << c.name;
        }
        if (c.body) {
            EXPECT_EQ(home / "home", *FileManager::readFile(marker)) << c.name;
        }
    }
}

} // namespace
} // namespace morvelt
