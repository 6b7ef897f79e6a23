/*
 * Exercises FileManager on real files in temporary folders: name checks, bounded reads, listing,
 * folder creation, removal, move, copy, atomic writes, free space, replacement and exclusive
 * creation. Both fixtures hold a TempFolder and reset process-wide test switches in TearDown: the
 * flag that marks rename-no-replace as unsupported and, for replacement tests, the fault plan.
 * Fault walks set a plan that fails the nth changing operation, run one call, read
 * changingOperationsForTesting, then clear the plan before checking, since the count reads zero
 * once the plan is cleared.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/tests/TempFolder.h"
#include "platform/foundation/tests/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvelt;
using morvelt::testing::TempFolder;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    // The switch is process-wide, so a test that turns it on must not leave it on for the next
    // one.
    void TearDown() override { FileManager::setRenameNoReplaceUnsupportedForTesting(false); }

    void write(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string read(const std::string& path)
    {
        auto content = FileManager::readFile(path);
        // A marker that no test content equals, so a missing file shows in the failure.
        return content ? *content : "<missing>";
    }
    // The names in a folder, sorted, joined by spaces.
    std::string names(const std::string& path)
    {
        auto list = FileManager::contentsOfDirectory(path);
        if (!list) return "<error>";
        // Sorted so expectations do not depend on directory order; an empty folder gives "".
        std::sort(list->begin(), list->end());
        std::string out;
        for (auto& n : *list) out += (out.empty() ? "" : " ") + n;
        return out;
    }

    // Each test gets its own temporary folder through the fixture.
    TempFolder tmp;
};

TEST_F(FileManagerTest, SafeComponents)
{
    using namespace std::string_view_literals;
    // The sv literals keep the embedded NUL, so the last case is three bytes long rather than just
    // "a".
    for (std::string_view bad : {""sv, "."sv, ".."sv, "a/b"sv, "/"sv, "a/"sv, "/a"sv, "a\0b"sv})
        EXPECT_FALSE(FileManager::isSafeComponent(bad)) << bad;
    // Only the exact names . and .. and names holding / or NUL are refused; dots elsewhere and
    // backslashes pass.
    for (std::string_view good : {"a"sv, ".hidden"sv, "..."sv, "a..b"sv, "Фото.jpg"sv, "name with spaces"sv, "a\\b"sv})
        EXPECT_TRUE(FileManager::isSafeComponent(good)) << good;
}

// Only regular files are read; a FIFO without a writer fails at once instead of blocking.
TEST_F(FileManagerTest, ReadRegularFileRefusesEverythingElseWithoutBlocking)
{
    const std::string dir = tmp.path();
    write(dir + "/file", "bytes");
    ASSERT_EQ(0, ::symlink("file", (dir + "/link").c_str()));
    ASSERT_EQ(0, ::mkfifo((dir + "/fifo").c_str(), 0600));
    ASSERT_EQ(0, ::mkdir((dir + "/folder").c_str(), 0700));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file", "bytes"}, {"link", "bytes"}, {"fifo", "<error>"}, {"folder", "<error>"}, {"missing", "<error>"},
    };
    for (const auto& [name, expected] : cases) {
        auto content = FileManager::readRegularFile(dir + "/" + name);
        EXPECT_EQ(expected, content ? *content : "<error>") << name;
    }
    // A character device that never runs out of bytes; it is refused as not regular rather than
    // read.
    EXPECT_EQ("<error>", [] {
        auto content = FileManager::readRegularFile("/dev/zero");
        return content ? std::string("read") : std::string("<error>");
    }());
}

// State files: a regular file up to the size limit, through a link only when asked; never blocking.
TEST_F(FileManagerTest, ReadStateFileTakesOnlySmallRegularFiles)
{
    const std::string dir = tmp.path();
    write(dir + "/file", "bytes");
    // A file of exactly the limit is accepted; one byte more gives EFBIG.
    write(dir + "/full", std::string(FileManager::stateFileSizeLimit, 'x'));
    write(dir + "/over", std::string(FileManager::stateFileSizeLimit + 1, 'x'));
    ASSERT_EQ(0, ::symlink("file", (dir + "/link").c_str()));
    ASSERT_EQ(0, ::symlink("/dev/zero", (dir + "/zero").c_str()));
    ASSERT_EQ(0, ::mkfifo((dir + "/fifo").c_str(), 0600));
    struct Case {
        std::string name;
        FollowLinks follow;
        std::string expected; // the content, or the error's code
    };
    // Without following, a link fails with ELOOP; followed to a device or a FIFO it fails with
    // EINVAL as not regular.
    const std::vector<Case> cases = {
        {"file", FollowLinks::No, "bytes"},
        {"full", FollowLinks::No, std::string(FileManager::stateFileSizeLimit, 'x')},
        {"over", FollowLinks::No, "EFBIG"},
        {"link", FollowLinks::Yes, "bytes"},
        {"link", FollowLinks::No, "ELOOP"},
        {"zero", FollowLinks::Yes, "EINVAL"},
        {"fifo", FollowLinks::Yes, "EINVAL"},
        {"missing", FollowLinks::Yes, "ENOENT"},
    };
    for (const auto& c : cases) {
        auto content = FileManager::readStateFile(dir + "/" + c.name, c.follow);
        std::string got = content            ? *content
            : content.error().code == EFBIG  ? "EFBIG"
            : content.error().code == ELOOP  ? "ELOOP"
            : content.error().code == EINVAL ? "EINVAL"
            : content.error().code == ENOENT ? "ENOENT"
                                             : content.error().message;
        // EXPECT_TRUE with a cut-off print keeps a failure from dumping a content of the full size
        // limit.
        EXPECT_TRUE(got == c.expected) << c.name << " gave " << got.substr(0, 40);
    }
}

TEST_F(FileManagerTest, ListsHiddenNamesAndLinksWithoutFollowingThem)
{
    ASSERT_TRUE(FileManager::createFolder(tmp / "dir/sub"));
    write(tmp / "dir/.hidden", "h");
    write(tmp / "dir/a.txt", "a");
    // A dangling link is listed, so listing does not follow links.
    ASSERT_EQ(0, ::symlink("/nonexistent", (tmp / "dir/dangling").c_str()));
    EXPECT_EQ(".hidden a.txt dangling sub", names(tmp / "dir"));
    EXPECT_FALSE(FileManager::contentsOfDirectory(tmp / "dir/a.txt"));
    EXPECT_FALSE(FileManager::contentsOfDirectory(tmp / "missing"));
}

TEST_F(FileManagerTest, ExistsAndIsFolderFollowLinks)
{
    ASSERT_TRUE(FileManager::createFolder(tmp / "dir"));
    write(tmp / "file", "12345");
    ASSERT_EQ(0, ::symlink((tmp / "dir").c_str(), (tmp / "toDir").c_str()));
    ASSERT_EQ(0, ::symlink((tmp / "gone").c_str(), (tmp / "dangling").c_str()));

    EXPECT_TRUE(FileManager::isFolder(tmp / "toDir"));
    EXPECT_FALSE(FileManager::isFolder(tmp / "file"));
    EXPECT_TRUE(FileManager::fileExists(tmp / "file"));
    // fileExists follows the link, so a dangling one counts as absent.
    EXPECT_FALSE(FileManager::fileExists(tmp / "dangling"));

    // attributesOfItem does not follow links by default; FollowLinks::Yes reports the folder
    // behind the link.
    auto link = FileManager::attributesOfItem(tmp / "toDir");
    ASSERT_TRUE(link);
    EXPECT_EQ(FileType::Link, link->type);
    auto followed = FileManager::attributesOfItem(tmp / "toDir", FollowLinks::Yes);
    ASSERT_TRUE(followed);
    EXPECT_EQ(FileType::Folder, followed->type);
    auto file = FileManager::attributesOfItem(tmp / "file");
    ASSERT_TRUE(file);
    EXPECT_EQ(5u, file->size);
}

TEST_F(FileManagerTest, CreateFolderWithIntermediatesOrAsAnExclusiveClaim)
{
    EXPECT_TRUE(FileManager::createFolder(tmp / "a/b/c"));
    EXPECT_TRUE(FileManager::isFolder(tmp / "a/b/c"));
    EXPECT_TRUE(FileManager::createFolder(tmp / "a/b/c")); // already there
    // With Intermediates::No an existing folder is a failure, which makes the call usable as an
    // exclusive claim; a/d passes because a already exists.
    EXPECT_FALSE(FileManager::createFolder(tmp / "a/b/c", Intermediates::No));
    EXPECT_TRUE(FileManager::createFolder(tmp / "a/d", Intermediates::No));
    write(tmp / "file", "x");
    EXPECT_FALSE(FileManager::createFolder(tmp / "file"));
    // A file in the path blocks creation both at the path and below it.
    EXPECT_FALSE(FileManager::createFolder(tmp / "file/sub"));
}

TEST_F(FileManagerTest, RemoveDoesNotFollowLinksOutOfTheTree)
{
    ASSERT_TRUE(FileManager::createFolder(tmp / "outside"));
    write(tmp / "outside/keep.txt", "keep");
    ASSERT_TRUE(FileManager::createFolder(tmp / "tree/sub/deeper"));
    write(tmp / "tree/sub/deeper/x", "x");
    write(tmp / "tree/.hidden", "x");
    ASSERT_EQ(0, ::symlink((tmp / "outside").c_str(), (tmp / "tree/sub/link").c_str()));
    ASSERT_EQ(0, ::symlink((tmp / "outside").c_str(), (tmp / "topLink").c_str()));

    // Removing the tree deletes the link inside it, not the folder it points to, and removing
    // topLink removes only the link.
    EXPECT_TRUE(FileManager::removeItem(tmp / "tree"));
    EXPECT_TRUE(FileManager::removeItem(tmp / "topLink"));
    EXPECT_EQ("outside", names(tmp.path()));
    EXPECT_EQ("keep", read(tmp / "outside/keep.txt"));
    // The tree is gone, so a second removal fails.
    EXPECT_FALSE(FileManager::removeItem(tmp / "tree"));
}

TEST_F(FileManagerTest, MoveOntoAnExistingNameFailsAndBothStay)
{
    // Runs once normally and once with the switch that marks rename-no-replace as unsupported
    // turned on.
    for (bool withoutRenameNoReplace : {false, true}) {
        SCOPED_TRACE(withoutRenameNoReplace ? "link fallback" : "renameat2");
        TempFolder t;
        FileManager::setRenameNoReplaceUnsupportedForTesting(withoutRenameNoReplace);
        write(t / "a", "A");
        write(t / "b", "B");
        ASSERT_TRUE(FileManager::createFolder(t / "dirA"));
        write(t / "dirA/inA", "1");
        ASSERT_TRUE(FileManager::createFolder(t / "emptyDir"));

        EXPECT_FALSE(FileManager::moveItem(t / "a", t / "b"));
        // A plain rename(2) would replace an empty folder; moveItem refuses it like any existing
        // name.
        EXPECT_FALSE(FileManager::moveItem(t / "dirA", t / "emptyDir"));
        EXPECT_FALSE(FileManager::moveItem(t / "a", t / "dirA"));
        EXPECT_EQ("A", read(t / "a"));
        EXPECT_EQ("B", read(t / "b"));
        EXPECT_EQ("inA", names(t / "dirA"));
        EXPECT_EQ("", names(t / "emptyDir"));

        // Free names succeed for both a file and a folder.
        EXPECT_TRUE(FileManager::moveItem(t / "a", t / "c"));
        EXPECT_TRUE(FileManager::moveItem(t / "dirA", t / "dirC"));
        EXPECT_EQ("b c dirC emptyDir", names(t.path()));
        EXPECT_EQ("A", read(t / "c"));
        EXPECT_EQ("1", read(t / "dirC/inA"));
    }
}

TEST_F(FileManagerTest, FolderIsNeverCopiedOrMovedIntoItself)
{
    ASSERT_TRUE(FileManager::createFolder(tmp / "src/sub"));
    write(tmp / "src/f", "f");
    ASSERT_EQ(0, ::symlink((tmp / "src").c_str(), (tmp / "alias").c_str()));
    // The alias case reaches src through a link, so the check must look past links in the target
    // path.
    for (auto target : {"src/sub/copy", "src/copy", "alias/sub/copy"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(FileManager::copyItem(tmp / "src", tmp / target));
        EXPECT_FALSE(FileManager::moveItem(tmp / "src", tmp / target));
    }
    EXPECT_EQ("f sub", names(tmp / "src"));
    EXPECT_EQ("", names(tmp / "src/sub"));
}

TEST_F(FileManagerTest, CopyMakesAnEqualTreeAndKeepsLinksAsLinks)
{
    ASSERT_TRUE(FileManager::createFolder(tmp / "outside"));
    write(tmp / "outside/big", "not to be copied");
    ASSERT_TRUE(FileManager::createFolder(tmp / "src/sub"));
    write(tmp / "src/.hidden", "h");
    write(tmp / "src/sub/f", std::string(200000, 'x'));
    ::chmod((tmp / "src/sub/f").c_str(), 0640);
    // The link points outside the tree; the copy must keep it as a link, not copy what it points
    // to.
    ASSERT_EQ(0, ::symlink((tmp / "outside").c_str(), (tmp / "src/link").c_str()));

    ASSERT_TRUE(FileManager::copyItem(tmp / "src", tmp / "dst"));
    EXPECT_EQ(".hidden link sub", names(tmp / "dst"));
    EXPECT_EQ(std::string(200000, 'x'), read(tmp / "dst/sub/f"));
    auto attributes = FileManager::attributesOfItem(tmp / "dst/sub/f");
    ASSERT_TRUE(attributes);
    EXPECT_EQ(0640u, attributes->permissions);
    auto link = FileManager::attributesOfItem(tmp / "dst/link");
    ASSERT_TRUE(link);
    EXPECT_EQ(FileType::Link, link->type);

    // An existing target is never merged into or replaced.
    write(tmp / "other", "other");
    // Copying onto an existing folder or file fails whether the source is a folder or a file, and
    // both stay as they were.
    EXPECT_FALSE(FileManager::copyItem(tmp / "src", tmp / "dst"));
    EXPECT_FALSE(FileManager::copyItem(tmp / "other", tmp / "dst"));
    EXPECT_FALSE(FileManager::copyItem(tmp / "src/.hidden", tmp / "other"));
    EXPECT_EQ("other", read(tmp / "other"));
    EXPECT_EQ(".hidden link sub", names(tmp / "dst"));
}

TEST_F(FileManagerTest, FailedCopyLeavesNothingBehind)
{
    ASSERT_TRUE(FileManager::createFolder(tmp / "src/a"));
    write(tmp / "src/a/f", "f");
    // The FIFO makes the copy fail; whatever part of dst was already made must be removed.
    ASSERT_EQ(0, ::mkfifo((tmp / "src/pipe").c_str(), 0600)); // cannot be copied
    EXPECT_FALSE(FileManager::copyItem(tmp / "src", tmp / "dst"));
    EXPECT_FALSE(FileManager::fileExists(tmp / "dst"));
    EXPECT_FALSE(FileManager::copyItem(tmp / "missing", tmp / "dst"));
    EXPECT_FALSE(FileManager::fileExists(tmp / "dst"));
}

TEST_F(FileManagerTest, MoveAcrossFileSystemsCopiesThenRemoves)
{
    TempFolder other; // on another file system when possible
    struct stat a, b;
    std::string shm = "/dev/shm";
    if (::stat(tmp.path().c_str(), &a) != 0 || ::stat(shm.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
        ::access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second file system";
    // The process id keeps names of concurrent runs apart.
    std::string target = shm + "/morvelt-move-" + std::to_string(::getpid());
    ASSERT_TRUE(FileManager::createFolder(tmp / "src/sub"));
    write(tmp / "src/sub/f", "f");
    auto moved = FileManager::moveItem(tmp / "src", target);
    EXPECT_TRUE(moved) << (moved ? "" : moved.error().message);
    EXPECT_FALSE(FileManager::fileExists(tmp / "src"));
    EXPECT_EQ("f", read(target + "/sub/f"));
    write(tmp / "again", "again");
    // A move onto an existing target fails across file systems too, and the source stays.
    EXPECT_FALSE(FileManager::moveItem(tmp / "again", target));
    EXPECT_EQ("again", read(tmp / "again"));
    (void)FileManager::removeItem(target);
}

TEST_F(FileManagerTest, AtomicWriteReplacesContentAndKeepsPermissions)
{
    std::string path = tmp / "prefs.json";
    ASSERT_TRUE(FileManager::writeAtomically(path, "old"));
    ::chmod(path.c_str(), 0600);
    // The second write replaces the file yet keeps the 0600 set in between; the mode argument
    // applies to a new file.
    ASSERT_TRUE(FileManager::writeAtomically(path, "new content"));
    EXPECT_EQ("new content", read(path));
    auto attributes = FileManager::attributesOfItem(path);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(0600u, attributes->permissions);
    ASSERT_TRUE(FileManager::writeAtomically(tmp / "secret", "s", 0600));
    EXPECT_EQ(0600u, FileManager::attributesOfItem(tmp / "secret")->permissions);
    // Only the two targets remain, so no temporary file is left.
    EXPECT_EQ("prefs.json secret", names(tmp.path()));
}

TEST_F(FileManagerTest, FailedAtomicWriteKeepsTheOldContentAndLeavesNoTemporary)
{
    std::string path = tmp / "data";
    ASSERT_TRUE(FileManager::writeAtomically(path, "old content"));

    // The file-size limit makes the write stop part-way, as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    // SIGXFSZ is ignored because its default action ends the process; with it ignored the
    // oversized write fails with an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
    auto result = FileManager::writeAtomically(path, std::string(100000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result);
    EXPECT_EQ("old content", read(path));
    // Only the original file remains: the partial temporary was removed.
    EXPECT_EQ("data", names(tmp.path()));

    // A target that cannot be replaced (a folder) fails the same way.
    ASSERT_TRUE(FileManager::createFolder(tmp / "folder"));
    // A folder at the target cannot be replaced by a file, and nothing is left beside it.
    EXPECT_FALSE(FileManager::writeAtomically(tmp / "folder", "x"));
    EXPECT_EQ("data folder", names(tmp.path()));
    // A missing parent folder fails too.
    EXPECT_FALSE(FileManager::writeAtomically(tmp / "missing/x", "x"));
}

TEST_F(FileManagerTest, FreeSpaceOfAnExistingFileSystemOnly)
{
    auto space = FileManager::freeSpace(tmp.path());
    ASSERT_TRUE(space);
    EXPECT_GT(*space, 0u);
    // A path that does not exist has no file system to ask, so it fails.
    EXPECT_FALSE(FileManager::freeSpace(tmp / "missing"));
}

} // namespace

namespace {

using morvelt::testing::treeSnapshot;

class FileManagerReplaceTest : public FileManagerTest {
protected:
    void TearDown() override
    {
        // Cleared before the base TearDown so no later test runs with injected failures.
        FileManager::setFaultPlanForTesting({});
        FileManagerTest::TearDown();
    }

    // Makes an item of a kind at `path`: "file", "folder" (with a file and a link inside) or "link".
    void make(const std::string& kind, const std::string& path, const std::string& content)
    {
        if (kind == "file") {
            write(path, content);
        } else if (kind == "folder") {
            ASSERT_TRUE(FileManager::createFolder(path + "/sub"));
            write(path + "/sub/f", content);
            // A relative link inside the folder, so snapshots cover a nested file and a link.
            ASSERT_EQ(0, ::symlink("sub/f", (path + "/l").c_str()));
        } else {
            // For a link, content is the text the link points to.
            ASSERT_EQ(0, ::symlink(content.c_str(), path.c_str()));
        }
    }
};

TEST_F(FileManagerReplaceTest, ReplacementTakesTheTargetsPlaceAndTheOldItemGoes)
{
    const char* kinds[] = {"file", "folder", "link"};
    // All nine pairs of kinds, each with the rename-no-replace switch off and on, eighteen runs in
    // all.
    for (bool exchange : {true, false}) {
        for (const char* from : kinds) {
            for (const char* to : kinds) {
                SCOPED_TRACE(std::string(from) + " over " + to + (exchange ? "" : " without exchange"));
                TempFolder dir;
                FileManager::setRenameNoReplaceUnsupportedForTesting(!exchange);
                make(to, dir / "target", "old");
                make(from, dir / ".new", "new");
                // Taken before the call, since the replacement is gone from .new afterwards.
                const std::string expected = treeSnapshot(dir / ".new");
                auto replaced = FileManager::replaceItem(dir / ".new", dir / "target");
                ASSERT_TRUE(replaced) << replaced.error().message;
                EXPECT_EQ(expected, treeSnapshot(dir / "target"));
                // The folder holds only target: the old item and any temporary are gone.
                EXPECT_EQ("target", names(dir.path()));
            }
        }
    }
}

TEST_F(FileManagerReplaceTest, NothingIsTouchedWithoutBothItems)
{
    write(tmp / "new", "new");
    EXPECT_FALSE(FileManager::replaceItem(tmp / "new", tmp / "missing"));
    write(tmp / "old", "old");
    // Neither a missing target nor a missing replacement changes anything.
    EXPECT_FALSE(FileManager::replaceItem(tmp / "gone", tmp / "old"));
    EXPECT_EQ("new old", names(tmp.path()));
    EXPECT_EQ("old", read(tmp / "old"));
}

// The most changing operations a walk of failing steps tries before it gives up.
constexpr int maxFaultSteps = 64;

// Each changing operation of a replacement fails in turn; every failure leaves the target and the
// replacement exactly as they were.
TEST_F(FileManagerReplaceTest, FailureAtAnyStepLeavesBothItemsAsTheyWere)
{
    for (bool exchange : {true, false}) {
        // Fails the first changing operation, then the second, and so on, until a run finishes
        // without reaching the failing step.
        for (int n = 1;; ++n) {
            SCOPED_TRACE("step " + std::to_string(n) + (exchange ? "" : " without exchange"));
            // A replacement takes a handful of changing operations; one that still fails past the bound
            // (a retry loop, a seam that fails every operation) would otherwise walk on without end.
            ASSERT_LE(n, maxFaultSteps) << "the replacement still reached the failing operation at step " << n - 1;
            TempFolder dir;
            FileManager::setRenameNoReplaceUnsupportedForTesting(!exchange);
            make("folder", dir / "target", "old");
            make("folder", dir / ".new", "new");
            std::vector<std::string> log;
            // Captures log lines so the success cases can check that nothing was logged.
            Log::setSink([&log](const std::string& line) { log.push_back(line); });
            const std::string before = treeSnapshot(dir.path());
            const std::string expected = treeSnapshot(dir / ".new");
            // Fails only the nth changing operation, with ENOSPC.
            FileManager::setFaultPlanForTesting({{n, ENOSPC}});
            auto replaced = FileManager::replaceItem(dir / ".new", dir / "target");
            // Read before the plan is cleared, because the count reads zero once it is cleared.
            const bool reached = FileManager::changingOperationsForTesting() >= n;
            FileManager::setFaultPlanForTesting({});
            Log::setSink({});
            if (!replaced) {
                EXPECT_EQ(ENOSPC, replaced.error().code);
                // A failed replacement must restore the whole folder: both items as they were and
                // no leftovers.
                EXPECT_EQ(before, treeSnapshot(dir.path()));
                continue;
            }
            EXPECT_EQ(expected, treeSnapshot(dir / "target"));
            // Success without reaching step n means n exceeds the operations a replacement needs,
            // so the walk ends.
            if (!reached) {
                EXPECT_EQ("target", names(dir.path()));
                EXPECT_TRUE(log.empty());
                break;
            }
            // Only removing the old item failed once: the new one is in place, and the second pass
            // takes what the first left, so nothing stays beside the target.
            EXPECT_EQ("target", names(dir.path()));
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(FileManagerReplaceTest, NewFileNeverReplacesAndLeavesNoTemporary)
{
    for (bool flagsSupported : {true, false}) {
        SCOPED_TRACE(flagsSupported ? "renameat2" : "without renameat2 flags");
        TempFolder dir;
        FileManager::setRenameNoReplaceUnsupportedForTesting(!flagsSupported);
        // A single space is enough content to check that the file was written.
        ASSERT_TRUE(FileManager::createNewFile(dir / "a.txt", " "));
        EXPECT_EQ(" ", read(dir / "a.txt"));
        auto again = FileManager::createNewFile(dir / "a.txt", "other");
        ASSERT_FALSE(again);
        EXPECT_EQ(EEXIST, again.error().code);
        EXPECT_EQ(" ", read(dir / "a.txt"));
        ASSERT_TRUE(FileManager::createFolder(dir / "folder"));
        // A folder or a dangling link at the name also blocks creation, and the link's target
        // "nowhere" is never made.
        EXPECT_FALSE(FileManager::createNewFile(dir / "folder", "x"));
        ASSERT_EQ(0, ::symlink("nowhere", (dir / "dangling").c_str()));
        EXPECT_FALSE(FileManager::createNewFile(dir / "dangling", "x"));
        EXPECT_FALSE(FileManager::fileExists(dir / "nowhere"));
        EXPECT_FALSE(FileManager::createNewFile(dir / "missing/x", "x"));
        // No temporary is left beside the three names.
        EXPECT_EQ("a.txt dangling folder", names(dir.path()));
    }
}

TEST_F(FileManagerReplaceTest, NewFileFailingAtAnyStepLeavesNothing)
{
    for (int n = 1;; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        // Same walk for createNewFile: every failing step must leave the folder empty.
        ASSERT_LE(n, maxFaultSteps) << "creating the file still reached the failing operation at step " << n - 1;
        TempFolder dir;
        FileManager::setFaultPlanForTesting({{n, ENOSPC}});
        auto created = FileManager::createNewFile(dir / "a.txt", "content");
        const bool reached = FileManager::changingOperationsForTesting() >= n;
        FileManager::setFaultPlanForTesting({});
        // The call needed fewer than n operations, so it succeeded untouched and the walk ends.
        if (!reached) {
            ASSERT_TRUE(created);
            EXPECT_EQ("content", read(dir / "a.txt"));
            break;
        }
        EXPECT_FALSE(created);
        EXPECT_EQ("", names(dir.path()));
    }
}

TEST_F(FileManagerReplaceTest, SeamFailsTheChosenOperationWithTheChosenError)
{
    struct Case {
        int failAt;
        int error;
        std::string expected; // what stays in the folder
    };
    // Copying a folder with one file: mkdir, create file, write its bytes.
    const Case cases[] = {{1, ENOSPC, "src"}, {2, EXDEV, "src"}, {3, ENOSPC, "src"}, {4, ENOSPC, "dst src"}};
    // At steps 1 to 3 the copy fails with exactly the injected code, EXDEV included, and dst is
    // removed; step 4 lies past the three operations, so the copy succeeds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        TempFolder dir;
        ASSERT_TRUE(FileManager::createFolder(dir / "src"));
        write(dir / "src/f", "f");
        FileManager::setFaultPlanForTesting({{c.failAt, c.error}});
        auto copied = FileManager::copyItem(dir / "src", dir / "dst");
        FileManager::setFaultPlanForTesting({});
        if (c.expected == "src") {
            ASSERT_FALSE(copied);
            EXPECT_EQ(c.error, copied.error().code);
        } else {
            EXPECT_TRUE(copied);
        }
        EXPECT_EQ(c.expected, names(dir.path()));
    }
    // Clearing the plan leaves the count at zero.
    EXPECT_EQ(0, FileManager::changingOperationsForTesting());
}

} // namespace
