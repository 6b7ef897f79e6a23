#include "platform/foundation/Container.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PendingTemporary.h"
#include "platform/foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

bool somethingAt(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The notes still in the caches folder.
int notesIn(const std::string& caches)
{
    auto names = FileManager::contentsOfDirectory(caches);
    if (!names) return -1;
    return int(std::count_if(names->begin(), names->end(),
                             [](const std::string& name) { return name.rfind("pending-paste-", 0) == 0; }));
}

// A file with its missing folders.
bool put(const std::string& path, const std::string& content)
{
    return FileManager::createFolder(Path::stringByDeletingLastPathComponent(path)) &&
        FileManager::createNewFile(path, content);
}

void writeNote(const std::string& caches, const std::string& name, const std::string& content)
{
    std::ofstream(caches + "/pending-paste-" + name, std::ios::binary) << content;
}

} // namespace

// Notes a damaged or hostile container holds: only an entry below the real container, reached without
// a link, whose name is one of our temporaries, is removed. Every note goes, whatever it held.
TEST(PendingTemporaryLeftovers, OnlyOurTemporariesBelowTheRealContainerAreRemoved)
{
    TempFolder temp;
    auto container = Container::open(temp / "home");
    ASSERT_TRUE(container);
    const std::string home = (*container)->home(), docs = (*container)->documents(), caches = (*container)->caches();
    ASSERT_TRUE(put(temp / "outside/.victim.paste-ABCDEFGH/kept", "outside"));
    ASSERT_TRUE(put(temp / "outside/target/kept", "a link's target"));
    ASSERT_TRUE(put(docs + "/.config/settings", "the user's own"));
    ASSERT_TRUE(put(docs + "/work/.big.paste-Ab3dE6fG/part", "half a paste"));
    ASSERT_EQ(0, ::symlink((temp / "outside").c_str(), (docs + "/link").c_str()));
    ASSERT_EQ(0, ::symlink((temp / "outside/target").c_str(), (docs + "/.linked.paste-ABCDEFGH").c_str()));

    struct Case {
        const char* what;
        std::string note;
        std::string stays; // what must still be there afterwards (empty: nothing to check)
        std::string goes; // what must be gone afterwards (empty: nothing to check)
    };
    const Case cases[] = {
        {"a NUL inside the name", docs + "/.config" + std::string(1, '\0') + "x.paste-ABCDEFGH",
         docs + "/.config/settings", ""},
        {"the folder part through a link", docs + "/link/.victim.paste-ABCDEFGH",
         temp / "outside/.victim.paste-ABCDEFGH/kept", ""},
        {"a name that is not one of our temporaries", docs + "/.config", docs + "/.config/settings", ""},
        {"a step up out of the container", docs + "/../../outside/.victim.paste-ABCDEFGH",
         temp / "outside/.victim.paste-ABCDEFGH/kept", ""},
        {"a relative path", "Documents/work/.big.paste-Ab3dE6fG", "", ""},
        {"our temporary as a link: the link goes, not its target", docs + "/.linked.paste-ABCDEFGH",
         temp / "outside/target/kept", docs + "/.linked.paste-ABCDEFGH"},
        {"our temporary", docs + "/work/.big.paste-Ab3dE6fG", docs + "/work", docs + "/work/.big.paste-Ab3dE6fG"},
    };
    int i = 0;
    for (const Case& c : cases) writeNote(caches, std::to_string(i++), c.note);
    // A note that is a folder, and one that is a FIFO: dropped without blocking.
    ASSERT_TRUE(FileManager::createFolder(caches + "/pending-paste-folder"));
    ASSERT_EQ(0, ::mkfifo((caches + "/pending-paste-fifo").c_str(), 0600));

    EXPECT_EQ(2, PendingTemporary::removeLeftovers(**container));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.stays.empty()) {
            EXPECT_TRUE(somethingAt(c.stays));
        }
        if (!c.goes.empty()) {
            EXPECT_FALSE(somethingAt(c.goes));
        }
    }
    EXPECT_EQ(0, notesIn(caches)) << "every note was dropped";
}

// The container's caches folder as a link to a shared folder: its notes are not read, and nothing in it
// is removed.
TEST(PendingTemporaryLeftovers, NotesBehindALinkedCachesFolderAreNotTouched)
{
    TempFolder temp;
    auto container = Container::open(temp / "home");
    ASSERT_TRUE(container);
    const std::string docs = (*container)->documents(), caches = (*container)->caches();
    ASSERT_TRUE(put(docs + "/.big.paste-Ab3dE6fG", "half a paste"));
    ASSERT_TRUE(FileManager::createFolder(temp / "shared"));
    writeNote(temp / "shared", "a", docs + "/.big.paste-Ab3dE6fG");
    ASSERT_TRUE(FileManager::removeItem(caches));
    ASSERT_EQ(0, ::symlink((temp / "shared").c_str(), caches.c_str()));

    EXPECT_EQ(0, PendingTemporary::removeLeftovers(**container));
    EXPECT_TRUE(somethingAt(docs + "/.big.paste-Ab3dE6fG"));
    EXPECT_EQ(1, notesIn(temp / "shared"));
}

// A note of 1 GiB (sparse) is dropped without being read: in a child whose address space could not
// hold it.
TEST(PendingTemporaryLeftovers, AHugeNoteIsDroppedUnread)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
#endif
    TempFolder temp;
    auto container = Container::open(temp / "home");
    ASSERT_TRUE(container);
    const std::string caches = (*container)->caches();
    const std::string temporary = (*container)->documents() + "/.big.paste-Ab3dE6fG";
    ASSERT_TRUE(put(temporary, "half a paste"));
    {
        FileDescriptor fd(::open((caches + "/pending-paste-huge").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd.valid());
        ASSERT_EQ(ssize_t(temporary.size()), ::write(fd.get(), temporary.data(), temporary.size()));
        ASSERT_EQ(0, ::ftruncate(fd.get(), off_t(1) << 30));
    }
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    ASSERT_GT(pages, 0);
    const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit bound = {limit, limit};
        ::setrlimit(RLIMIT_AS, &bound);
        try {
            ::_exit(PendingTemporary::removeLeftovers(**container) == 0 ? 0 : 2);
        } catch (...) {
            ::_exit(3); // the note was read whole
        }
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(somethingAt(temporary)) << "what a note too long names stays";
    EXPECT_EQ(0, notesIn(caches));
}

// The leftovers of a named kind below the container are removed through real folders only: a link on
// the way (the container's tmp as a link to a shared folder) keeps what lies behind it.
TEST(PendingTemporaryLeftovers, RemovalBelowARootNeverFollowsALink)
{
    TempFolder temp;
    ASSERT_TRUE(put(temp / "root/tmp/downloads/.a.part-1", "ours"));
    ASSERT_TRUE(put(temp / "shared/downloads/theirs", "a shared folder's"));
    ASSERT_EQ(0, ::symlink((temp / "shared").c_str(), (temp / "root/linked").c_str()));
    struct Case {
        const char* what;
        std::string path;
        int code; // 0: removed
        std::string stays;
    };
    const Case cases[] = {
        {"through a link", temp / "root/linked/downloads", ELOOP, temp / "shared/downloads/theirs"},
        {"a step up", temp / "root/tmp/../../shared/downloads", EINVAL, temp / "shared/downloads/theirs"},
        {"not below the root", temp / "shared/downloads", EINVAL, temp / "shared/downloads/theirs"},
        {"the root itself", temp / "root", EINVAL, temp / "root/tmp/downloads/.a.part-1"},
        {"a missing item", temp / "root/tmp/none", ENOENT, ""},
        {"through real folders", temp / "root/tmp/downloads", 0, temp / "root/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto removed = FileManager::removeOwnItemBelow(temp / "root", c.path);
        EXPECT_EQ(c.code, removed ? 0 : removed.error().code);
        if (!c.stays.empty()) {
            EXPECT_TRUE(somethingAt(c.stays));
        }
    }
    EXPECT_FALSE(somethingAt(temp / "root/tmp/downloads"));
}
