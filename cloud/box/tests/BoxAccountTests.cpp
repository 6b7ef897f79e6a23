// The Box user record in Documents: the account writes and removes only a regular file it wrote itself.
#include "cloud/box/BoxAccount.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/tests/TreeSnapshot.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <functional>

using namespace morvelt;
using namespace morvelt::testing;

// An item of the user's under the record's name is never written over by a sign-in nor removed by a
// sign-out (a folder with all it holds, a link, a file that is not a user record); the record the
// account wrote itself is.
TEST(BoxAccount, SignInAndSignOutTouchOnlyTheRecordTheyWrote)
{
    const struct {
        const char* what;
        std::function<void(const std::string& path)> make; // absent: nothing there before the sign-in
        bool ours;
    } rows[] = {
        {"nothing there", nullptr, true},
        {"a folder of the user's",
         [](const std::string& path) {
             ASSERT_TRUE(FileManager::createFolder(path + "/inside"));
             ASSERT_TRUE(FileManager::createNewFile(path + "/inside/photo.jpg", "photo"));
         },
         false},
        {"a file of the user's",
         [](const std::string& path) { ASSERT_TRUE(FileManager::createNewFile(path, "notes")); }, false},
        {"a link of the user's", [](const std::string& path) { ASSERT_EQ(0, ::symlink("elsewhere", path.c_str())); },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        NetworkTestContext context;
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        const std::string path = BoxAccount::userFilePath();
        if (row.make) row.make(path);
        const std::string before = treeSnapshot(path);

        EXPECT_EQ(row.ours, BoxAccount::save({"42", "me@example.org", "Me"}, {"access", "refresh"}));
        if (!row.ours) {
            EXPECT_EQ(before, treeSnapshot(path)) << "a sign-in wrote over the user's item";
        }
        BoxAccount::signOut();
        EXPECT_FALSE(BoxAccount::isSignedIn());
        if (row.ours) EXPECT_EQ("<missing>", treeSnapshot(path));
        else EXPECT_EQ(before, treeSnapshot(path)) << "a sign-out removed the user's item";
        Keychain::setShared(nullptr);
    }
}
