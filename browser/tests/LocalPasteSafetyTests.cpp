#include "browser/LocalPaste.h"
#include "browser/tests/FolderTestSupport.h"

#include "platform/foundation/tests/InterruptAtStep.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/PendingTemporary.h"
#include "platform/foundation/tests/AsNormalUser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <csignal>
#include <thread>

using namespace morvelt;
using namespace morvelt::testing;

// A paste stopped, failed or refused at any point never leaves a cut-short or partial item under the
// real name, nor a temporary the user cannot remove.

namespace {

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
                // The old copy holds a read-only folder too, as an earlier paste of S leaves it.
                step(makeFolder(dst + "/S"));
                step(writeAs(dst + "/S/old", "old"));
                step(makeFolder(dst + "/S/ro0"));
                step(writeAs(dst + "/S/ro0/f", "old f"));
                ::chmod((dst + "/S/ro0").c_str(), 0555);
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

// As a normal user, a folder replaced (paste with Overwrite) by one of the same name, both holding
// read-only folders with files (as a paste of S over an earlier paste of S finds them), failing at each
// changing step in turn: whatever the outcome, only S stays in the target folder, and it is either the
// old copy intact (failure) or the new one complete (success); the source stays whole unless a move
// succeeded. Copies and moves, with the two names exchanged in one step or the old one moved aside.
TEST(LocalPasteSafety, ReplacingFoldersWithReadOnlyFoldersLeavesTheOldOrTheNewCopyAtEveryStep)
{
    SharedFolder base;
    ASSERT_FALSE(base.path.empty());
    const std::string problem = runAsNormalUser([&]() -> std::string {
        // A container of this user's, where the copies note their temporaries.
        auto container = Container::open(base.path + "/home");
        if (!container) return container.error().message;
        Container::setCurrent(*container);
        struct Case {
            const char* what;
            LocalPaste::Mode mode;
            bool exchange;
        };
        const Case cases[] = {
            {"copy", LocalPaste::Mode::Copy, true},
            {"copy, old moved aside", LocalPaste::Mode::Copy, false},
            {"move", LocalPaste::Mode::Move, true},
            {"move, old moved aside", LocalPaste::Mode::Move, false},
        };
        std::string found;
        int run = 0;
        for (const auto& c : cases) {
            for (const int code : {EIO, EACCES}) {
                int failed = 0, replaced = 0;
                for (int n = 1;; ++n) {
                    const std::string where = std::string(c.what) + ", step " + std::to_string(n) + " fails with " +
                        std::strerror(code) + ": ";
                    if (n > 200) return found + where + "the walk does not end\n";
                    const std::string top = base.path + "/" + std::to_string(++run);
                    const std::string src = top + "/src/S", dst = top + "/dst";
                    std::string made;
                    auto step = [&made](const std::string& problem) { made += problem; };
                    step(makeFolder(top));
                    step(makeFolder(top + "/src"));
                    step(makeFolder(dst));
                    for (const std::string& tree : {src, dst + "/S"}) {
                        const std::string tag = tree == src ? "new" : "old";
                        step(makeFolder(tree));
                        step(writeAs(tree + "/" + tag, tag));
                        step(makeFolder(tree + "/ro"));
                        step(writeAs(tree + "/ro/x", tag + " x"));
                        step(makeFolder(tree + "/ro/inner"));
                        step(writeAs(tree + "/ro/inner/y", tag + " y"));
                        ::chmod((tree + "/ro/inner").c_str(), 0555);
                        ::chmod((tree + "/ro").c_str(), 0555);
                    }
                    if (!made.empty()) return found + where + made;
                    const std::string source = treeSnapshot(src), before = treeSnapshot(dst);

                    FileManager::setRenameNoReplaceUnsupportedForTesting(!c.exchange);
                    FileManager::setFaultPlanForTesting({{n, code}});
                    auto pasted = LocalPaste::paste(src, dst + "/S", c.mode, true);
                    const bool reached = FileManager::changingOperationsForTesting() >= n;
                    FileManager::setFaultPlanForTesting({});
                    FileManager::setRenameNoReplaceUnsupportedForTesting(false);

                    if (namesIn(dst) != "S") found += where + "left beside the target: " + namesIn(dst) + "\n";
                    if (!pasted) {
                        ++failed;
                        if (treeSnapshot(dst) != before)
                            found += where + "the old copy changed on failure:\n" + treeSnapshot(dst + "/S");
                        if (treeSnapshot(src) != source) found += where + "the source changed on failure\n";
                    } else {
                        ++replaced;
                        if (treeSnapshot(dst + "/S") != source)
                            found += where + "the new copy is not complete:\n" + treeSnapshot(dst + "/S");
                        const std::string left = c.mode == LocalPaste::Mode::Move ? "<missing>" : source;
                        if (treeSnapshot(src) != left) found += where + "the source is not as it should be\n";
                    }
                    if (!reached) break;
                }
                if (failed < 3 || replaced < 3)
                    found += std::string(c.what) + ": a walk of " + std::to_string(failed) + " failures and " +
                        std::to_string(replaced) + " successes is too short\n";
            }
        }
        return found;
    });
    EXPECT_EQ("", problem);
}

// As a normal user, an old copy that holds a folder of another user (which grants no write permission)
// could not be removed whole after the swap: the replace fails before anything is touched, and the old
// copy stays under its name with nothing beside it.
TEST(LocalPasteSafety, ReplacingAFolderThatCannotGoWholeFailsBeforeTouchingIt)
{
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give the old copy a folder of another user";
    SharedFolder base;
    ASSERT_FALSE(base.path.empty());
    const std::string src = base.path + "/S", dst = base.path + "/dst";
    for (const std::string& folder : {src, dst, dst + "/S", dst + "/S/theirs"}) {
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
        ASSERT_EQ(0, ::chown(folder.c_str(), normalUserId, normalUserId));
    }
    ASSERT_EQ("", writeAs(src + "/new", "new"));
    ASSERT_EQ("", writeAs(dst + "/S/theirs/file", "theirs")); // root's, in root's folder
    ASSERT_EQ(0, ::chown((dst + "/S/theirs").c_str(), 0, 0));
    ASSERT_EQ(0, ::chown(src.c_str(), normalUserId, normalUserId));
    ASSERT_EQ(0, ::chown((src + "/new").c_str(), normalUserId, normalUserId));
    const std::string before = treeSnapshot(dst);
    for (const auto mode : {LocalPaste::Mode::Copy, LocalPaste::Mode::Move}) {
        const std::string problem = runAsNormalUser([&]() -> std::string {
            auto pasted = LocalPaste::paste(src, dst + "/S", mode, true);
            if (pasted) return "the old copy was replaced although it could not go whole";
            if (pasted.error().code != EACCES) return "not a permission failure: " + pasted.error().message;
            return "";
        });
        EXPECT_EQ("", problem);
        EXPECT_EQ(before, treeSnapshot(dst));
        EXPECT_EQ("new", namesIn(src));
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

        // Some bytes are written; then the child is killed.
        const bool reached = killAtStep(
            4, [&] { (void)LocalPaste::paste(docs + "/src/big", docs + "/to/big", c.mode, false); }, c.plan);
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

    std::optional<Result<LocalPaste::Outcome>> pasted;
    const auto quit = quitDuringStep(2, [&] {
        pasted.emplace(LocalPaste::paste(docs + "/src/big", docs + "/to/big", LocalPaste::Mode::Copy, false));
    });
    ASSERT_TRUE(quit.reached) << "the copy reached its writing";
    EXPECT_TRUE(quit.allStopped);
    ASSERT_TRUE(pasted);
    ASSERT_FALSE(*pasted) << "a stopped copy is not a success";
    EXPECT_EQ(ECANCELED, pasted->error().code);
    EXPECT_EQ("", namesIn(docs + "/to")) << "no temporary and no cut-short file";
    EXPECT_EQ(0, PendingTemporary::removeLeftovers(*Container::current()));
}
