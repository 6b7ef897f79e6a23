#include "core/RarExtractor.h"

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// RAR archives from a Unix host record each file's mode and modification time; extraction restores
// the permission bits masked by the umask (never set-id) and the time.
TEST(RarMetadataTest, PermissionBitsAndModificationTimesAreRestored)
{
    if (!haveTool("rar")) GTEST_SKIP() << "rar is not installed";
    TempDir dir;
    struct Case {
        const char* name;
        mode_t recorded;
        mode_t expected; // with umask 022
    };
    const Case cases[] = {
        {"private", 0600, 0600}, {"script", 0755, 0755}, {"setuid", 04755, 0755}, {"group", 0664, 0644}};
    const time_t when = localTime(2019, 7, 8, 9, 10, 11);
    for (auto& c : cases) {
        writeFile(dir / "in" + "/" + c.name, c.name);
        chmod((dir / "in/" + c.name).c_str(), c.recorded);
        setMtime(dir / "in/" + c.name, when);
    }
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && rar a -idq ../modes.rar private script setuid group"));
    mode_t old = umask(022);
    bool ok = RarExtractor::extract(dir / "modes.rar", dir / "out");
    umask(old);
    ASSERT_TRUE(ok);
    for (auto& c : cases) {
        struct stat st {};
        ASSERT_EQ(0, lstat((dir / "out/" + c.name).c_str(), &st)) << c.name;
        EXPECT_EQ(c.expected, st.st_mode & 07777) << c.name;
        EXPECT_EQ(when, st.st_mtime) << c.name;
    }
}

} // namespace
