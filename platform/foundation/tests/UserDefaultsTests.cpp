#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace morvelt;
using morvelt::testing::TempFolder;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::setSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override { Log::setSink({}); }

    TempFolder tmp;
    std::string path = tmp / "userdefaults.json";
    std::vector<std::string> logged;
};

TEST_F(UserDefaultsTest, TypedValuesSurviveARestart)
{
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.hasKey("XFolder pass"));
        EXPECT_EQ(std::nullopt, defaults.integerForKey("XFolder pass"));
        defaults.setInteger(1234, "XFolder pass");
        defaults.setBool(true, "DoNotAllowADS");
        defaults.setDouble(2.5, "ratio");
        defaults.setString("OAuth тест", "YANDEX_TOKEN_KEY");
        defaults.setString("gone soon", "temporary");
        defaults.removeObjectForKey("temporary");
        defaults.setInteger(1, "SearchsCounter");
        defaults.setInteger(*defaults.integerForKey("SearchsCounter") + 1, "SearchsCounter");
    }
    UserDefaults reopened(path);
    EXPECT_EQ(1234, reopened.integerForKey("XFolder pass"));
    EXPECT_EQ(true, reopened.boolForKey("DoNotAllowADS"));
    EXPECT_EQ(2.5, reopened.doubleForKey("ratio"));
    EXPECT_EQ("OAuth тест", reopened.stringForKey("YANDEX_TOKEN_KEY"));
    EXPECT_EQ(2, reopened.integerForKey("SearchsCounter"));
    EXPECT_FALSE(reopened.hasKey("temporary"));
    EXPECT_EQ(std::nullopt, reopened.stringForKey("temporary"));
    EXPECT_EQ("userdefaults.json", FileManager::contentsOfDirectory(tmp.path())->at(0));
    EXPECT_EQ(1u, FileManager::contentsOfDirectory(tmp.path())->size()); // no temporary left
    EXPECT_TRUE(logged.empty());
}

TEST_F(UserDefaultsTest, ValuesOfOtherTypesConvertAsThePlatformDoes)
{
    ASSERT_TRUE(FileManager::writeAtomically(path, R"({
        "yes": "YES", "true": "true", "one": "1", "zeroes": "007", "no": "NO", "zero": "0", "blank": "",
        "number": 3, "float": 0.0, "false": false, "list": [1], "numberText": "42abc"
    })"));
    UserDefaults defaults(path);
    const std::pair<const char*, bool> bools[] = {
        {"yes", true},    {"true", true},   {"one", true},    {"zeroes", true}, {"no", false},   {"zero", false},
        {"blank", false}, {"number", true}, {"float", false}, {"false", false}, {"list", false},
    };
    for (auto& [key, expected] : bools) EXPECT_EQ(expected, defaults.boolForKey(key)) << key;
    EXPECT_EQ(std::nullopt, defaults.boolForKey("absent"));
    EXPECT_EQ(42, defaults.integerForKey("numberText"));
    EXPECT_EQ(1, defaults.integerForKey("one"));
    EXPECT_EQ(3.0, defaults.doubleForKey("number"));
    EXPECT_EQ("3", defaults.stringForKey("number"));
    EXPECT_EQ(std::nullopt, defaults.stringForKey("list"));
    EXPECT_EQ(std::nullopt, defaults.integerForKey("list"));
}

// Stored numbers beyond a 64-bit integer are read as the nearest one it holds.
TEST_F(UserDefaultsTest, IntegersOutOfRangeAreClamped)
{
    ASSERT_TRUE(FileManager::writeAtomically(path, R"({
        "huge": 1e300, "tiny": -1e300, "justAbove": 9.3e18, "justBelow": -9.3e18, "fraction": -2.7,
        "largest": 9223372036854775807, "unsignedMax": 18446744073709551615, "longText": "99999999999999999999"
    })"));
    UserDefaults defaults(path);
    constexpr int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
    const std::pair<const char*, int64_t> cases[] = {
        {"huge", max},    {"tiny", min},    {"justAbove", max},   {"justBelow", min},
        {"fraction", -2}, {"largest", max}, {"unsignedMax", max}, {"longText", max},
    };
    for (auto& [key, expected] : cases) EXPECT_EQ(expected, defaults.integerForKey(key)) << key;
}

TEST_F(UserDefaultsTest, DamagedFileIsLoggedOnceAndReadsEmpty)
{
    for (std::string damaged :
         {std::string("{\"a\": tru"), std::string("[1, 2]"), std::string("\xff\xfe garbage"), std::string()}) {
        SCOPED_TRACE(damaged);
        logged.clear();
        ASSERT_TRUE(FileManager::writeAtomically(path, damaged));
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.hasKey("a"));
        EXPECT_EQ(std::nullopt, defaults.boolForKey("a"));
        EXPECT_EQ(std::nullopt, defaults.stringForKey("0"));
        ASSERT_EQ(1u, logged.size());
        EXPECT_EQ(0u, logged[0].rfind("UserDefaults: ", 0)) << logged[0];

        // A change replaces the damaged file with a sound one, without logging again.
        defaults.setBool(false, "a");
        EXPECT_EQ(1u, logged.size());
        EXPECT_EQ(false, UserDefaults(path).boolForKey("a"));
    }
}

TEST_F(UserDefaultsTest, StandardDefaultsFollowTheCurrentContainer)
{
    auto first = Container::open(tmp / "one");
    auto second = Container::open(tmp / "two");
    ASSERT_TRUE(first && second);
    Container::setCurrent(*first);
    UserDefaults::standardUserDefaults().setString("first", "which");
    EXPECT_EQ(tmp / "one/Library/Preferences/userdefaults.json", UserDefaults::standardUserDefaults().path());
    Container::setCurrent(*second);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasKey("which"));
    Container::setCurrent(*first);
    EXPECT_EQ("first", UserDefaults::standardUserDefaults().stringForKey("which"));
    Container::setCurrent(nullptr);
}

TEST_F(UserDefaultsTest, FailedWriteIsLoggedAndTheValueKeptForTheRun)
{
    UserDefaults defaults(tmp / "missing-folder/userdefaults.json");
    defaults.setInteger(7, "k");
    EXPECT_EQ(7, defaults.integerForKey("k"));
    ASSERT_EQ(1u, logged.size());
}

} // namespace
