#include "platform/foundation/FileManager.h"
#include "platform/foundation/HandOverFolder.h"
#include "platform/foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

using namespace morvelt;
using namespace morvelt::testing;

// The hand-over folder goes once emptied only when the platform made it, and not while a copy into it
// runs: a folder of that name the user made stays, and so does one that still holds something.
TEST(HandOverFolder, GoesOnlyWhenThePlatformMadeItAndNothingUsesIt)
{
    struct Case {
        const char* what;
        bool usersOwn; // the folder was there before the first use
        bool stillHeld; // a second copy into it still runs
        bool holdsSomething; // a document whose move failed is left in it
        bool goes;
    };
    const Case cases[] = {
        {"made by the platform, emptied", false, false, false, true},
        {"the user's own", true, false, false, false},
        {"a copy into it still runs", false, true, false, false},
        {"a document left in it", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::string folder = temp / "Documents/Inbox";
        if (c.usersOwn) {
            ASSERT_TRUE(FileManager::createFolder(folder));
        }
        std::optional<HandOverFolder::Use> second;
        {
            auto first = HandOverFolder::Use::enter(folder);
            ASSERT_TRUE(first);
            EXPECT_TRUE(FileManager::isFolder(folder));
            if (c.stillHeld) {
                auto held = HandOverFolder::Use::enter(folder);
                ASSERT_TRUE(held);
                second.emplace(std::move(*held));
            }
            if (c.holdsSomething) {
                ASSERT_TRUE(FileManager::createNewFile(folder + "/left.pdf", "left"));
            }
        }
        HandOverFolder::removeIfEmptied(folder);
        EXPECT_EQ(!c.goes, FileManager::isFolder(folder));
        if (c.stillHeld) {
            second.reset();
            HandOverFolder::removeIfEmptied(folder);
            EXPECT_FALSE(FileManager::isFolder(folder)) << "once the copy ended";
        }
    }
}
