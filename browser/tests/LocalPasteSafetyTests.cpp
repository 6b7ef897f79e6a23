#include "browser/LocalPaste.h"
#include "browser/tests/FolderTestSupport.h"

#include "platform/foundation/PendingTemporary.h"
#include "platform/foundation/tests/AsNormalUser.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <thread>

using namespace morvelt;
using namespace morvelt::testing;

// A paste stopped, failed or refused at any point never leaves a cut-short or partial item under the
// real name, nor a temporary the user cannot remove.

namespace {

// The names in `folder`, sorted, space-separated.
std::string namesIn(const std::string& folder)
{
    auto names = FileManager::contentsOfDirectory(folder);
    if (!names) return "<unreadable>";
    std::sort(names->begin(), names->end());
    std::string out;
    for (const auto& name : *names) out += (out.empty() ? "" : " ") + name;
    return out;
}

// A folder under $TMPDIR (or `base`) that a normal user may write into; removed afterwards, whatever
// modes were left inside.
struct SharedFolder {
    explicit SharedFolder(const std::string& base = "")
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (base.empty() ? std::string(tmp && *tmp ? tmp : "/tmp") : base) + "/morvelt-user-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
        if (::getuid() == 0 && ::chown(path.c_str(), normalUserId, normalUserId) != 0) path.clear();
    }
    ~SharedFolder()
    {
        if (!path.empty()) run("chmod -R u+rwx " + shellQuoted(path) + " && rm -rf " + shellQuoted(path));
    }
    std::string path;
};

std::string makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0) return "cannot make " + path;
    return "";
}

std::string writeAs(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    return out ? "" : "cannot write " + path;
}

} // namespace

// As a normal user: a folder holding read-only sub-folders (0555, with files) and an unreadable one
// fails to copy with "Permission denied", and leaves nothing: no entries under the real name (a plain
// paste), no hidden temporary (with Overwrite, where the old item stays as it was).
TEST(LocalPasteSafety, FailedCopyOfReadOnlyFoldersLeavesNothingAsANormalUser)
{
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "with overwrite" : "plain paste");
        SharedFolder base;
        ASSERT_FALSE(base.path.empty());
        const std::string problem = runAsNormalUser([&]() -> std::string {
            const std::string src = base.path + "/S", dst = base.path + "/dst";
            std::string made;
            auto step = [&made](const std::string& problem) { made += problem; };
            step(makeFolder(src));
            step(makeFolder(dst));
            // Many read-only folders, so that some are complete whichever comes first.
            for (int i = 0; i < 12; ++i) {
                const std::string ro = src + "/ro" + std::to_string(i);
                step(makeFolder(ro));
                step(writeAs(ro + "/f", "f"));
                step(makeFolder(ro + "/inner"));
                step(writeAs(ro + "/inner/g", "g"));
                ::chmod((ro + "/inner").c_str(), 0555);
                ::chmod(ro.c_str(), 0555);
            }
            step(makeFolder(src + "/unreadable"));
            step(writeAs(src + "/unreadable/secret", "s"));
            ::chmod((src + "/unreadable").c_str(), 0);
            if (overwrite) {
                step(makeFolder(dst + "/S"));
                step(writeAs(dst + "/S/old", "old"));
            }
            if (!made.empty()) return made;
            const std::string before = treeSnapshot(dst);

            auto pasted = LocalPaste::paste(src, dst + "/S", LocalPaste::Mode::Copy, overwrite);
            if (pasted) return "the copy of an unreadable folder succeeded";
            if (pasted.error().code != EACCES) return "not a permission failure: " + pasted.error().message;
            if (treeSnapshot(dst) != before) return "left behind:\n" + treeSnapshot(dst) + "\ninstead of\n" + before;
            return "";
        });
        EXPECT_EQ("", problem);
    }
}

// A cut into another file system (a folder under /dev/shm) of a folder whose read-only sub-folder keeps
// its files: the copy is complete first, the source goes only after that, what stays of the source is
// whole, and the paste says it moved with part of the source left. Run as a normal user.
TEST(LocalPasteSafety, CutAcrossFileSystemsWithAnUndeletableFileKeepsEveryFile)
{
    SharedFolder here, there("/dev/shm");
    ASSERT_FALSE(here.path.empty());
    ASSERT_FALSE(there.path.empty());
    struct stat a, b;
    ASSERT_EQ(0, ::stat(here.path.c_str(), &a));
    ASSERT_EQ(0, ::stat(there.path.c_str(), &b));
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is not another file system here";

    const std::string problem = runAsNormalUser([&]() -> std::string {
        const std::string src = here.path + "/S", dst = there.path + "/S";
        std::string made;
        auto step = [&made](const std::string& problem) { made += problem; };
        step(makeFolder(src));
        step(writeAs(src + "/a", "a"));
        step(writeAs(src + "/b", "b"));
        step(makeFolder(src + "/ro"));
        step(writeAs(src + "/ro/x", "x"));
        step(makeFolder(src + "/sub"));
        step(writeAs(src + "/sub/y", "y"));
        ::chmod((src + "/ro").c_str(), 0555);
        if (!made.empty()) return made;
        const std::string original = treeSnapshot(src);

        auto pasted = LocalPaste::paste(src, dst, LocalPaste::Mode::Move, false);
        if (!pasted) return "the move answered a failure: " + pasted.error().message;
        if (*pasted != LocalPaste::Outcome::SourceLeft) return "the move did not say that part of its source stays";
        if (treeSnapshot(dst) != original) return "the target is not complete:\n" + treeSnapshot(dst);
        // What is left of the source is exactly the read-only folder and its file.
        if (treeSnapshot(src) != ". 700 /\n./ro 555 /\n./ro/x 644 = x\n" &&
            treeSnapshot(src) != ". 700 /\n./ro 555 /\n./ro/x 600 = x\n")
            return "the source left:\n" + treeSnapshot(src);
        if (namesIn(there.path) != "S") return "left beside the target: " + namesIn(there.path);
        return "";
    });
    EXPECT_EQ("", problem);
}

// A paste killed part-way (kill -9) leaves nothing under the real name; what it left is a hidden
// temporary that the next launch removes. A plain copy, and a cut across file systems (whose source
// stays whole).
TEST(LocalPasteSafety, KilledPasteLeavesNoCutShortFileAndTheNextLaunchRemovesItsTemporary)
{
    struct Case {
        const char* what;
        LocalPaste::Mode mode;
        std::map<int, int> plan; // the first rename answers EXDEV for a cut across file systems
    };
    const Case cases[] = {
        {"copy", LocalPaste::Mode::Copy, {{INT_MAX, EIO}}},
        {"cut across file systems", LocalPaste::Mode::Move, {{1, EXDEV}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempContainer box;
        const std::string docs = box.home() + "/Documents";
        writeFile(docs + "/src/big", std::string(4 << 20, 'b'));
        ASSERT_TRUE(FileManager::createFolder(docs + "/to"));
        const std::string source = treeSnapshot(docs + "/src");

        int paused[2];
        ASSERT_EQ(0, ::pipe(paused));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(paused[0]);
            // Some bytes are written; then the child waits to be killed.
            FileManager::setStepHookForTesting([&](int step) {
                if (step < 4) return;
                (void)!::write(paused[1], "p", 1);
                for (;;) ::pause();
            });
            FileManager::setFaultPlanForTesting(c.plan);
            (void)LocalPaste::paste(docs + "/src/big", docs + "/to/big", c.mode, false);
            ::_exit(3); // the paste ended before the pause
        }
        ::close(paused[1]);
        char signal = 0;
        const bool reached = ::read(paused[0], &signal, 1) == 1;
        ::close(paused[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(reached) << "the paste reached its writing";

        EXPECT_FALSE(FileManager::fileExists(docs + "/to/big")) << "a cut-short file under the real name";
        EXPECT_EQ(source, treeSnapshot(docs + "/src"));
        EXPECT_EQ(1, PendingTemporary::removeLeftovers(*Container::current()));
        EXPECT_EQ("", namesIn(docs + "/to"));
        EXPECT_EQ("", namesIn(box.home() + "/Library/Caches"));
        EXPECT_EQ(0, PendingTemporary::removeLeftovers(*Container::current())) << "the notes went too";
    }
}

// A normal quit stops the running copies and waits for them: each removes its temporary, and nothing
// appears under the real name.
TEST(LocalPasteSafety, QuittingStopsRunningCopiesAndDiscardsTheirTemporaries)
{
    TempContainer box;
    const std::string docs = box.home() + "/Documents";
    writeFile(docs + "/src/big", std::string(4 << 20, 'b'));
    ASSERT_TRUE(FileManager::createFolder(docs + "/to"));

    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false;
    FileManager::setStepHookForTesting([&](int step) {
        if (step != 2) return;
        {
            std::lock_guard lock(mutex);
            writing = true;
        }
        changed.notify_all();
        // Holds the copy until the quit has asked it to stop (bounded).
        for (int i = 0; i < 30000 && !PendingTemporary::stopFlag()->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    FileManager::setFaultPlanForTesting({{INT_MAX, EIO}});
    std::optional<Result<LocalPaste::Outcome>> pasted;
    std::thread copying(
        [&] { pasted.emplace(LocalPaste::paste(docs + "/src/big", docs + "/to/big", LocalPaste::Mode::Copy, false)); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return writing; }));
    }
    const bool allStopped = PendingTemporary::stopAllAndWait(std::chrono::seconds(30));
    copying.join();
    FileManager::setFaultPlanForTesting({});
    FileManager::setStepHookForTesting({});
    PendingTemporary::resetForTesting();

    EXPECT_TRUE(allStopped);
    ASSERT_TRUE(pasted);
    ASSERT_FALSE(*pasted) << "a stopped copy is not a success";
    EXPECT_EQ(ECANCELED, pasted->error().code);
    EXPECT_EQ("", namesIn(docs + "/to")) << "no temporary and no cut-short file";
    EXPECT_EQ(0, PendingTemporary::removeLeftovers(*Container::current()));
}
