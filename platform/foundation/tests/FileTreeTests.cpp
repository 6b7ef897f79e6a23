#include "platform/foundation/FileManager.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/foundation/tests/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

struct stat statOf(const std::string& path)
{
    struct stat st = {};
    ::lstat(path.c_str(), &st);
    return st;
}

} // namespace

// A copy keeps the holes of a sparse file (it takes no more room than its source) and the hard links
// between files of the copied tree; a file linked from outside the tree becomes a file of its own.
TEST(FileTree, CopyKeepsHolesAndHardLinksInsideTheTree)
{
    TempFolder temp;
    const std::string src = temp.path() + "/src";
    ASSERT_TRUE(FileManager::createFolder(src + "/sub"));
    {
        const int fd = ::open((src + "/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // 4 MiB, a hole of several copy chunks on each side of the data: filled in, they would take
        // thousands of blocks more than the source.
        ASSERT_EQ(0, ::ftruncate(fd, 4 << 20));
        ASSERT_EQ(4, ::pwrite(fd, "data", 4, 2 << 20));
        ::close(fd);
    }
    ASSERT_TRUE(FileManager::createNewFile(src + "/a", "linked"));
    ASSERT_EQ(0, ::link((src + "/a").c_str(), (src + "/b").c_str()));
    ASSERT_EQ(0, ::link((src + "/a").c_str(), (src + "/sub/c").c_str()));
    ASSERT_TRUE(FileManager::createNewFile(src + "/shared", "outside too"));
    ASSERT_EQ(0, ::link((src + "/shared").c_str(), (temp.path() + "/shared-outside").c_str()));

    ASSERT_TRUE(FileManager::copyItem(src, temp.path() + "/copy"));
    const std::string copy = temp.path() + "/copy";
    EXPECT_EQ(treeSnapshot(src), treeSnapshot(copy));

    const auto sparse = statOf(src + "/sparse"), copied = statOf(copy + "/sparse");
    EXPECT_EQ(sparse.st_size, copied.st_size);
    EXPECT_LE(copied.st_blocks, sparse.st_blocks + 64) << "the holes were filled in";

    const auto a = statOf(copy + "/a");
    EXPECT_EQ(3u, a.st_nlink);
    EXPECT_EQ(a.st_ino, statOf(copy + "/b").st_ino);
    EXPECT_EQ(a.st_ino, statOf(copy + "/sub/c").st_ino);
    EXPECT_NE(statOf(src + "/a").st_ino, a.st_ino);
    EXPECT_EQ(1u, statOf(copy + "/shared").st_nlink) << "a link to outside the tree is not followed out";
}

// A tree deeper than the open-file limit is copied and removed (in a child with a low limit, so that no
// other thread feels it).
TEST(FileTree, TreesDeeperThanTheOpenFileLimitAreCopiedAndRemoved)
{
    TempFolder temp;
    std::string deepest = temp.path() + "/src";
    for (int level = 0; level < 150; ++level) deepest += "/d";
    ASSERT_TRUE(FileManager::createFolder(deepest));
    ASSERT_TRUE(FileManager::createNewFile(deepest + "/leaf", "leaf"));
    const std::string before = treeSnapshot(temp.path() + "/src");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {64, 64};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        auto copied = FileManager::copyItem(temp.path() + "/src", temp.path() + "/copy");
        if (!copied) ::_exit(1);
        if (treeSnapshot(temp.path() + "/copy") != before) ::_exit(2);
        if (!FileManager::removeItem(temp.path() + "/copy")) ::_exit(3);
        ::_exit(FileManager::fileExists(temp.path() + "/copy") ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: the copy failed, 2: it differs, 3, 4: the removal failed";
}
