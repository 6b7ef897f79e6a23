#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileTree.h"
#include "platform/foundation/tests/AsNormalUser.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/foundation/tests/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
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

namespace {

// Makes a folder or (with content) a file at `path`, owned by `owner`, with `mode` (with an empty
// content, only gives the item there that owner and mode); "" or what failed.
std::string make(const std::string& path, uid_t owner, mode_t mode, const char* content = nullptr)
{
    if (content && *content) {
        std::ofstream(path, std::ios::binary) << content;
    } else if (!content && ::mkdir(path.c_str(), 0700) != 0) {
        return "cannot make " + path;
    }
    if (::chown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0) return "cannot set " + path;
    return "";
}

// The problems of steps taken in order (a braced list is evaluated in order, a sum of calls is not).
std::string inOrder(std::initializer_list<std::string> problems)
{
    std::string out;
    for (const auto& problem : problems) out += problem;
    return out;
}

// The modes and owners of every item below `path`, as root sees them.
std::string modesBelow(const std::string& path)
{
    std::string out;
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& at,
                                                                           const std::string& shown) {
        struct stat st = statOf(at);
        char line[64];
        std::snprintf(line, sizeof line, " %o:%u", unsigned(st.st_mode & 07777), unsigned(st.st_uid));
        out += shown + line + "\n";
        if (!S_ISDIR(st.st_mode)) return;
        auto names = FileManager::contentsOfDirectory(at);
        if (!names) return;
        std::sort(names->begin(), names->end());
        for (const auto& name : *names) walk(at + "/" + name, shown + "/" + name);
    };
    walk(path, ".");
    return out;
}

} // namespace

// As a normal user, the removability check looks into everything a removal would meet: a sticky folder
// of another user must hold only this user's items, and a folder of this user that it cannot read or
// search is looked into as well (its mode given back afterwards). A replace of a tree that cannot go
// whole fails before it swaps anything: no old tree is left hidden beside the target.
TEST(FileTree, RemovabilityAsANormalUser)
{
    if (::getuid() != 0) GTEST_SKIP() << "needs root to make another user's items";
    const uid_t me = normalUserId, other = 0;
    struct Case {
        const char* what;
        std::function<std::string(const std::string& tree)> make; // below the tree T (mine, 0755)
        bool removable;
    };
    const Case cases[] = {
        {"another's sticky folder holding another's file",
         [&](const std::string& t) {
             return inOrder({make(t + "/S", other, 01777), make(t + "/S/f", other, 0644, "f")});
         },
         false},
        {"another's sticky folder holding only mine",
         [&](const std::string& t) {
             return inOrder({make(t + "/S", other, 01777), make(t + "/S/f", me, 0644, "f")});
         },
         true},
        {"my unreadable folder holding another's folder",
         [&](const std::string& t) {
             return inOrder({make(t + "/U", me, 0700), make(t + "/U/X", other, 0755),
                             make(t + "/U/X/f", other, 0644, "f"), make(t + "/U", me, 0300, "")});
         },
         false},
        {"my unreadable, unsearchable folders holding only mine",
         [&](const std::string& t) {
             return inOrder({make(t + "/U", me, 0700), make(t + "/U/V", me, 0700), make(t + "/U/V/f", me, 0644, "f"),
                             make(t + "/U/V", me, 0, ""), make(t + "/U", me, 0, "")});
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder base;
        ASSERT_EQ(0, ::chown(base.path().c_str(), me, me));
        const std::string tree = base / "T";
        ASSERT_EQ("",
                  inOrder({make(tree, me, 0755), c.make(tree), make(base / "R", me, 0755),
                           make(base / "R/new", me, 0644, "new")}));
        const std::string modes = modesBelow(tree);

        EXPECT_EQ("", runAsNormalUser([&]() -> std::string {
                      auto removable = FileTree::checkRemovable(tree);
                      if (bool(removable) != c.removable)
                          return removable ? "passed the check" : "failed the check: " + removable.error().message;
                      if (!removable && removable.error().code != EACCES) return removable.error().message;
                      return "";
                  }));
        EXPECT_EQ(modes, modesBelow(tree)) << "the check changes nothing";

        EXPECT_EQ("", runAsNormalUser([&]() -> std::string {
                      auto replaced = FileManager::replaceItem(base / "R", tree);
                      if (bool(replaced) != c.removable)
                          return replaced ? "replaced" : "not replaced: " + replaced.error().message;
                      return "";
                  }));
        auto names = FileManager::contentsOfDirectory(base.path());
        ASSERT_TRUE(names);
        std::sort(names->begin(), names->end());
        std::string listed;
        for (const auto& name : *names) listed += (listed.empty() ? "" : " ") + name;
        EXPECT_EQ(c.removable ? "T" : "R T", listed) << "nothing hidden beside the target";
        if (!c.removable) {
            EXPECT_EQ(modes, modesBelow(tree)) << "the target as it was";
        }
    }
}
