#include "app/Screens.h"
#include "app/tests/Monkey.h"
#include "app/tests/StoresUnderTest.h"

#include "cloud/box/BoxClient.h"
#include "cloud/dropbox/DropboxSession.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "cloud/yandex/YandexAuthorization.h"
#include "shell/tests/ShellTestSupport.h"

#include "core/tests/ZipTestSupport.h" // writeFile, run
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/OAuth2.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/services/DocumentInteractionController.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/services/SystemBrowser.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

// The UI monkey: a seeded random user over the launched application (the real screens, the local store
// on a temporary container, and the four cloud stores signed in to their servers on loopback: rclone
// for Yandex Disk, the fakes for the others) on both idioms. It fails on a crash, a sanitizer report, a run loop that
// stops answering, a file outside the container touched, or data lost: between two checks in which no
// "Delete" or "Overwrite" was picked, every file content present at the first check must still be
// present somewhere in the container or a cloud store (a copy, move, rename, upload, archive or
// extraction only adds or moves). Each event's requests end before the next event, so the same seed
// sends the same events.
// It also fails when the progress overlay is still up at two checks in a row (a batch that never ended
// leaves the whole interface blocked).
// A failure prints the events that led to it. MORVELT_MONKEY_SEED and MORVELT_MONKEY_EVENTS choose the
// seed and the number of events by hand; MORVELT_MONKEY_VERBOSE prints each event as it is sent.

namespace morvelt::testing {
namespace {

// 10,000 events per idiom, about a quarter of them in the cloud stores, whose requests cost the most:
// about 39 s (iPad) and 31 s (iPhone) in the ASan/UBSan build on a busy machine; longer runs are made
// by hand with the variables.
constexpr int ciEvents = 10000;
constexpr uint64_t ciSeed = 20261214;
// A run loop that takes longer than this over one event has hung.
constexpr auto hangLimit = std::chrono::seconds(60);
// How long an event's requests to the stores on loopback may take to end (real time).
constexpr double requestLimit = 30;
// How often the container's contents are checked (each check reads the files changed since the last).
constexpr int checkEvery = 20;

uint64_t seedFromEnvironment()
{
    const char* text = std::getenv("MORVELT_MONKEY_SEED");
    return text && *text ? std::strtoull(text, nullptr, 10) : ciSeed;
}

int eventsFromEnvironment()
{
    const char* text = std::getenv("MORVELT_MONKEY_EVENTS");
    return text && *text ? std::atoi(text) : ciEvents;
}

// The events so far, kept in a file as they are sent, so that a crash or a sanitizer report can still
// print them (from a signal handler: only read and write on descriptors opened beforehand).
int eventLogFd = -1;

void printEventLog()
{
    if (eventLogFd < 0) return;
    static const char header[] = "\n[ monkey ] the events that led here:\n";
    (void)!::write(2, header, sizeof header - 1);
    char buffer[4096];
    for (off_t offset = 0;;) {
        ssize_t n = ::pread(eventLogFd, buffer, sizeof buffer, offset);
        if (n <= 0) break;
        (void)!::write(2, buffer, size_t(n));
        offset += n;
    }
}

void onFatalSignal(int signal)
{
    printEventLog();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class EventLog {
public:
    EventLog(uint64_t seed, const std::string& idiom)
    {
        char path[] = "/tmp/morvelt-monkey-XXXXXX";
        eventLogFd = ::mkstemp(path);
        path_ = path;
        std::printf("[ monkey   ] %s, seed %llu; events in %s\n", idiom.c_str(), (unsigned long long)seed, path);
        add("seed " + std::to_string(seed) + ", " + idiom + " (MORVELT_MONKEY_SEED=" + std::to_string(seed) + ")");
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, onFatalSignal);
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(printEventLog);
#endif
    }
    ~EventLog()
    {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(nullptr);
#endif
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, SIG_DFL);
        ::close(std::exchange(eventLogFd, -1));
        ::unlink(path_.c_str());
    }
    void add(const std::string& line)
    {
        lines_.push_back(line);
        std::string text = std::to_string(lines_.size() - 1) + ": " + line + "\n";
        (void)!::write(eventLogFd, text.data(), text.size());
    }
    const std::string& last() const
    {
        return lines_.back();
    }
    std::string text() const
    {
        std::string out;
        for (size_t i = 0; i < lines_.size(); ++i) out += std::to_string(i) + ": " + lines_[i] + "\n";
        return out;
    }

private:
    std::string path_;
    std::vector<std::string> lines_;
};

// Aborts with the event list when the main thread stops beating (a hang of the run loop or a worker
// that never ends).
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        stop_ = true;
        thread_.join();
    }
    void beat() { last_ = now(); }

private:
    static int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void watch()
    {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (now() - last_ > std::chrono::milliseconds(hangLimit).count()) {
                static const char text[] = "\n[ monkey ] the run loop hung\n";
                (void)!::write(2, text, sizeof text - 1);
                printEventLog();
                std::_Exit(3);
            }
        }
    }
    std::atomic<int64_t> last_{now()};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The files the monkey finds: a few of each kind the browser handles, and a link inside Documents.
// (No link leads out of the container: browsing through one is the user's choice, and the monkey
// would then rightly change what it leads to.)
void layOut(const std::string& home)
{
    const std::string docs = home + "/Documents";
    writeFile(docs + "/notes.txt", "notes");
    writeFile(docs + "/report.pdf", "%PDF-1.4 report");
    writeFile(docs + "/work/a.txt", "alpha");
    writeFile(docs + "/work/deep/b.txt", "beta");
    writeFile(docs + "/work/deep/c.txt", "gamma");
    writeFile(docs + "/inside/in.txt", "zipped");
    run("cd " + shellQuoted(docs) + " && zip -qr archive.zip inside && rar a -inul archive.rar inside");
    if (::symlink("work/deep", (docs + "/deep link").c_str()) != 0) ADD_FAILURE() << "symlink";
}

// The contents of the files under a folder (links not followed) as hashes, each file read only when it
// changed since the last look (its inode, size or modification time differ): archives of archives
// make the container grow fast over a long run.
class ContentIndex {
public:
    std::set<size_t> hashes(const std::string& folder)
    {
        std::set<size_t> out;
        collect(folder, out);
        return out;
    }
    // The start of a file holding `hash`, for a readable failure message.
    std::string sample(size_t hash) const
    {
        auto it = samples_.find(hash);
        return it == samples_.end() ? "?" : it->second;
    }

private:
    struct Key {
        std::string path;
        ino_t inode;
        off_t size;
        int64_t mtime;
        auto operator<=>(const Key&) const = default;
    };
    void collect(const std::string& path, std::set<size_t>& out)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            if (auto names = FileManager::contentsOfDirectory(path))
                for (const auto& name : *names) collect(path + "/" + name, out);
            return;
        }
        if (!S_ISREG(st.st_mode)) return;
        Key key{path, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        auto known = known_.find(key);
        if (known == known_.end()) {
            auto content = FileManager::readFile(path);
            if (!content) return;
            const size_t hash = std::hash<std::string>{}(*content);
            samples_.emplace(hash, content->substr(0, 40));
            known = known_.emplace(std::move(key), hash).first;
        }
        out.insert(known->second);
    }
    std::map<Key, size_t> known_;
    std::map<size_t, std::string> samples_;
};

// A line per item under `path` except below `excluded`: its path, kind, permission bits and, for a
// file, the hash of its content.
void describeOutside(const std::string& path, const std::string& excluded, std::string& out)
{
    if (path == excluded) return;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    out += path + " " + std::to_string(st.st_mode);
    if (S_ISDIR(st.st_mode)) {
        out += "\n";
        auto listed = FileManager::contentsOfDirectory(path);
        auto names = listed ? *listed : std::vector<std::string>{};
        std::sort(names.begin(), names.end());
        for (const auto& name : names) describeOutside(path + "/" + name, excluded, out);
    } else if (S_ISREG(st.st_mode)) {
        auto content = FileManager::readFile(path);
        out += " " + std::to_string(std::hash<std::string>{}(content ? *content : "")) + "\n";
    } else {
        out += "\n";
    }
}

std::string snapshotOutside(const std::string& root, const std::string& excluded)
{
    std::string out;
    describeOutside(root, excluded, out);
    return out;
}

// Lets an event's work end before the next event: background blocks, what they hand to the main queue,
// and requests to the stores; so the same seed sends the same events. False when a request does not
// end within the limit.
bool letWorkEnd()
{
    auto& loop = RunLoop::main();
    for (int round = 0; round < 1000; ++round) {
        waitForGlobalQueues();
        if (URLConnection::runningCount() > 0) {
            if (!loop.runUntil([] { return URLConnection::runningCount() == 0; }, requestLimit)) return false;
            continue;
        }
        if (!loop.runOnce(0)) return true; // nothing was waiting
    }
    return true;
}

// Lets background work, what it hands to the main queue and requests to the stores finish.
void settle(Driver& driver)
{
    for (int round = 0; round < 3; ++round) {
        (void)letWorkEnd(); // a request that does not end fails at the next event
        driver.advance(0.3);
    }
    (void)letWorkEnd();
}

void runMonkey(DriverOptions options, const std::string& idiom)
{
    const uint64_t seed = seedFromEnvironment();
    const int events = eventsFromEnvironment();

    // Everything the process might write goes under one sandbox: the container, the home and temporary
    // folders, and a folder outside the container that must stay as it is.
    // The stores' servers start before the environment below changes (rclone keeps its folder in the
    // test's own temporary folder): their files are the stores' content, not the sandbox's.
    std::vector<std::unique_ptr<StoreUnderTest>> stores;
    for (const StoreCase* c : {&yandexCase, &quotaCases[0], &quotaCases[1], &quotaCases[2]}) {
        stores.push_back(c->make());
        ASSERT_EQ("", stores.back()->fault()) << c->name;
    }
    ScopedFakeSettings ca(caBundleSettings());

    char pattern[] = "/tmp/morvelt-sandbox-XXXXXX";
    const std::string sandbox = ::mkdtemp(pattern);
    // Whatever way the run ends, the process-wide stand-ins go and the sandbox with them.
    struct Cleanup {
        std::string sandbox;
        ~Cleanup()
        {
            Application::shared().setDelegate({});
            Keychain::setShared(nullptr);
            SystemBrowser::setLauncherForTesting(nullptr);
            DocumentInteractionController::setLauncherForTesting(nullptr);
            Reachability::setSourceForTesting(nullptr);
            BoxClient::setSharedForTesting(nullptr);
            GoogleDriveService::setSharedForTesting(nullptr);
            DropboxSession::setShared(nullptr);
            (void)FileManager::removeItem(sandbox);
        }
    } cleanup{sandbox};
    for (const char* sub : {"/home", "/tmp", "/outside", "/xdg"}) ASSERT_TRUE(FileManager::createFolder(sandbox + sub));
    ScopedEnv home("HOME", sandbox + "/home"), tmp("TMPDIR", sandbox + "/tmp"),
        dataHome("XDG_DATA_HOME", sandbox + "/home/.local/share"), dataDirs("XDG_DATA_DIRS", sandbox + "/xdg"),
        configHome("XDG_CONFIG_HOME", sandbox + "/home/.config"), configDirs("XDG_CONFIG_DIRS", sandbox + "/xdg");
    {
        TempContainer container;
        ScopedEnv library("MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", container.home() + "/Media/Photos");
        writeFile(sandbox + "/outside/keep.txt", "outside the container");
        layOut(container.home());
        const std::string outsideBefore = snapshotOutside(sandbox, container.home());

        // Nothing leaves the machine: no browser, no other application is started, and requests go only
        // to the stores' servers on loopback, signed in beforehand.
        Reachability::setSourceForTesting(std::make_shared<ManualReachabilitySource>(Reachability::ReachableViaWiFi));
        SystemBrowser::setLauncherForTesting([](const std::vector<std::string>&) { return false; });
        DocumentInteractionController::setLauncherForTesting([](const std::vector<std::string>&) -> Result<void> {
            return Error{"no launching in the monkey", EPERM};
        });
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        // The process-wide Yandex Disk authorization starts and ends signed out, in the memory keychain.
        YandexAuthorization::clear();
        struct SignOut {
            ~SignOut() { YandexAuthorization::clear(); }
        } signOut;
        BoxClient::setSharedForTesting(nullptr);
        GoogleDriveService::setSharedForTesting(nullptr);
        DropboxSession::setShared(nullptr);
        OAuth2::resetStatesForTesting();
        for (auto& store : stores) {
            store->signIn();
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        {
            Driver driver(options);
            auto appDelegate = AppDelegate::create(std::make_shared<Screens>());
            Application::shared().setDelegate(appDelegate);
            appDelegate->setWindow(driver.windowPtr());
            Application::shared().finishLaunching();
            driver.advance(1);

            EventLog log(seed, idiom);
            Monkey monkey(driver, seed);
            Watchdog watchdog;
            ContentIndex index;
            // Contents live in the container and in the stores.
            auto contents = [&] {
                auto out = index.hashes(container.home());
                for (const auto& store : stores) out.merge(index.hashes(store->contentFolder()));
                return out;
            };
            auto kept = contents();
            bool destroyed = false;
            bool overlayWasUp = false;
            const bool verbose = std::getenv("MORVELT_MONKEY_VERBOSE") != nullptr;
            for (int i = 1; i <= events; ++i) {
                log.add(monkey.step());
                if (verbose) std::printf("%d: %s\n", i, log.last().c_str());
                destroyed = destroyed || monkey.lastEventDestroys();
                driver.advance(0.1);
                if (!letWorkEnd()) {
                    ADD_FAILURE() << "a request to a store did not end by event " << i << "\n" << log.text();
                    return;
                }
                if (i % checkEvery == 0 || i == events) {
                    settle(driver);
                    auto now = contents();
                    if (!destroyed) {
                        for (size_t hash : kept)
                            if (!now.count(hash)) {
                                ADD_FAILURE()
                                    << "lost a file beginning '" << index.sample(hash) << "' by event " << i << "\n"
                                    << log.text();
                                return;
                            }
                    }
                    kept = std::move(now);
                    destroyed = false;
                    // Every batch ends: once the work is done the overlay is not up twice running.
                    const bool overlayUp = appDelegate->progressHUD() && appDelegate->progressHUD()->isShowing();
                    if (overlayUp && overlayWasUp) {
                        ADD_FAILURE() << "the progress overlay stayed up by event " << i << " ("
                                      << appDelegate->progressHUD()->labelText() << ")\n"
                                      << log.text();
                        return;
                    }
                    overlayWasUp = overlayUp;
                }
                watchdog.beat();
                if (::testing::Test::HasFailure()) {
                    ADD_FAILURE() << "at event " << i << "\n" << log.text();
                    return;
                }
            }
            settle(driver);
            const std::string outsideAfter = snapshotOutside(sandbox, container.home());
            EXPECT_EQ(outsideBefore, outsideAfter) << "a file outside the container was touched\n" << log.text();
            std::printf("[ monkey   ] %s: %d events passed\n", idiom.c_str(), events);
        }
    }
}

TEST(Monkey, Pad)
{
    runMonkey(Driver::pad(), "iPad");
}

TEST(Monkey, Phone)
{
    runMonkey(Driver::phone(), "iPhone");
}

} // namespace
} // namespace morvelt::testing
