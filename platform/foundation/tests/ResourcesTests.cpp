/*
 * Tests the readers of resources: string tables, the MIME table and settings. The fixture sends
 * Log output into a vector, so each test can count the lines logged for a missing, damaged or
 * ill-typed input. TearDown puts back the default sink with an empty function. ScopedEnv sets or
 * unsets a variable for one scope. That lets a test point the resource folder at its temporary
 * folder. It also controls the MORVELT_SETTING_ variables, which take precedence over the settings
 * file.
 */
#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mime.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvelt;
using morvelt::testing::ScopedEnv;
using morvelt::testing::TempFolder;

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures this, so the sink must be cleared in TearDown before the fixture and
        // its vector are destroyed.
        Log::setSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override { Log::setSink({}); }
    TempFolder tmp;
    std::vector<std::string> logged;
};

TEST_F(ResourcesTest, StringTableAnswersTheKeyItselfWhenMissing)
{
    ASSERT_TRUE(FileManager::createFolder(tmp / "strings"));
    ASSERT_TRUE(FileManager::writeAtomically(tmp / "strings/en.json",
                                             R"({"Home": "Home screen", "Copy": "Копировать", "number": 5})"));
    {
        // Strings::resourcesDirectory follows MORVELT_RESOURCES, and reloadShared rereads the
        // shared table from there, so the variable must be set before the reload.
        ScopedEnv resources("MORVELT_RESOURCES", tmp.path());
        EXPECT_EQ(tmp.path(), Strings::resourcesDirectory());
        Strings::reloadShared();
        EXPECT_EQ("Home screen", L("Home"));
        EXPECT_EQ("Копировать", L("Copy"));
        // A missing key, a key whose value is not text (number: 5) and the empty key all answer
        // the key itself.
        EXPECT_EQ("Could not unarchive", L("Could not unarchive"));
        EXPECT_EQ("number", L("number"));
        EXPECT_EQ("", L(""));
    }
    // Runs after the ScopedEnv has restored the variable, so the shared table no longer holds this
    // test's entries.
    Strings::reloadShared();
    EXPECT_TRUE(logged.empty());

    // A missing table is quietly empty; a damaged one is logged once.
    EXPECT_EQ(0u, Strings(tmp / "none.json").size());
    EXPECT_TRUE(logged.empty());
    ASSERT_TRUE(FileManager::writeAtomically(tmp / "bad.json", "{\"Home\": "));
    Strings damaged(tmp / "bad.json");
    // A truncated JSON file still answers lookups with the key, like a missing entry, and its
    // parse failure is the one logged line.
    EXPECT_EQ("Home", damaged.lookup("Home"));
    EXPECT_EQ(1u, logged.size());
}

TEST_F(ResourcesTest, MimeTypesByExtensionAndBack)
{
    // A type is followed by its extensions, split by any run of spaces or tabs, and '#' starts a
    // comment anywhere on a line. "notatype foo" has no slash, and the cases below show foo stays
    // unmapped.
    ASSERT_TRUE(FileManager::writeAtomically(tmp / "mime.types",
                                             "# comment line\n"
                                             "application/zip\t\t\t\tzip\n"
                                             "image/jpeg  jpeg jpg jpe # trailing\n"
                                             "text/plain txt text\n"
                                             "application/x-other jpg\n"
                                             "application/x-no-extensions\n"
                                             "notatype foo\n"));
    Mime mime(tmp / "mime.types");
    // Extensions match regardless of case. Unknown, unmapped and empty extensions all answer
    // application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"zip", "application/zip"},
        {"ZIP", "application/zip"},
        {"JpG", "image/jpeg"},
        {"jpe", "image/jpeg"},
        {"txt", "text/plain"},
        {"foo", "application/octet-stream"},
        {"rar", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (auto& [extension, type] : cases) EXPECT_EQ(type, mime.typeForExtension(extension)) << extension;
    // The reverse lookup ignores the type's case and answers the first extension listed (jpeg, not
    // jpg). jpg maps forward to image/jpeg, the first line that claims it, yet application/x-other
    // still maps back to jpg.
    EXPECT_EQ("jpeg", mime.extensionForType("IMAGE/JPEG"));
    EXPECT_EQ("jpg", mime.extensionForType("application/x-other"));
    // A type listed without extensions has no reverse answer, rather than an empty string.
    EXPECT_EQ(std::nullopt, mime.extensionForType("application/x-no-extensions"));
    // A missing table file behaves as an empty one.
    EXPECT_EQ("application/octet-stream", Mime(tmp / "missing").typeForExtension("zip"));

    // The system table knows the common types.
    EXPECT_EQ("application/zip", Mime::shared().typeForExtension("Zip"));
    EXPECT_EQ("image/png", Mime::shared().typeForExtension("png"));
}

TEST_F(ResourcesTest, SettingsEnvironmentOverFileOverBuiltIn)
{
    auto container = Container::open(tmp / "home");
    ASSERT_TRUE(container);
    ASSERT_TRUE(
        FileManager::writeAtomically((*container)->preferences() + "/settings.json",
                                     R"({"BOX_API_HOST": "https://127.0.0.1:9443", "BOX_WEB_DOMAIN": "from file",
                                                 "DROPBOX_APP_KEY": "filekey"})"));
    // Precedence under test: a variable beats the file, and the file beats the built-in default.
    // The two unsets keep any variables already in the environment from deciding these answers.
    ScopedEnv domain("MORVELT_SETTING_BOX_WEB_DOMAIN", "from environment");
    ScopedEnv unsetHost("MORVELT_SETTING_BOX_API_HOST", std::nullopt);
    ScopedEnv unsetYandex("MORVELT_SETTING_YANDEX_WEB_DOMAIN", std::nullopt);
    // Settings::current reads the current container's preferences, so the container is set only
    // around that call. The expectations below show the returned object keeps its values after the
    // reset.
    Container::setCurrent(*container);
    auto settings = Settings::current();
    Container::setCurrent(nullptr);

    EXPECT_EQ("https://127.0.0.1:9443", settings->string(setting::BoxAPIHost));
    EXPECT_EQ("from environment", settings->string(setting::BoxWebDomain));
    EXPECT_EQ("filekey", settings->string(setting::DropboxAppKey));
    // With no file entry and no variable, the built-in default stands, and it is non-empty.
    EXPECT_EQ(Settings::builtInDefault(setting::YandexWebDomain), settings->value(setting::YandexWebDomain));
    EXPECT_FALSE(settings->string(setting::YandexWebDomain).empty());
    // An unknown name answers nullopt, not an empty string.
    EXPECT_EQ(std::nullopt, settings->value("NO_SUCH_SETTING"));
    {
        // A variable set to empty still overrides: the value is "", not the host from the file.
        ScopedEnv emptied("MORVELT_SETTING_BOX_API_HOST", "");
        EXPECT_EQ("", settings->value(setting::BoxAPIHost));
    }
    EXPECT_TRUE(logged.empty());
}

// Every setting is text: a value of another type is logged by name (never by value) and ignored, so
// the built-in default or nothing stands, and a number never becomes a text of another form.
TEST_F(ResourcesTest, SettingsOfAnotherTypeAreLoggedAndIgnored)
{
    ScopedEnv unsetKey("MORVELT_SETTING_DROPBOX_APP_KEY", std::nullopt);
    ScopedEnv unsetDomain("MORVELT_SETTING_BOX_WEB_DOMAIN", std::nullopt);
    ScopedEnv unsetHost("MORVELT_SETTING_BOX_API_HOST", std::nullopt);
    // One JSON literal of each non-string kind. Each pass writes two keys with that literal and
    // BOX_API_HOST as text, so exactly two lines must be logged.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"1e300", "a number"}, {"12345", "a whole number"}, {"true", "a boolean"},
        {"null", "null"},      {"[\"a\"]", "an array"},     {"{\"a\": \"b\"}", "an object"},
    };
    for (const auto& [json, what] : values) {
        SCOPED_TRACE(what);
        logged.clear();
        ASSERT_TRUE(FileManager::writeAtomically(tmp / "settings.json",
                                                 R"({"DROPBOX_APP_KEY": )" + json + R"(, "BOX_WEB_DOMAIN": )" + json +
                                                     R"(, "BOX_API_HOST": "text"})"));
        Settings settings(tmp / "settings.json");
        // DROPBOX_APP_KEY has no built-in default, so ignoring its value leaves nothing, while
        // BOX_WEB_DOMAIN falls back to its default.
        EXPECT_EQ(std::nullopt, settings.value(setting::DropboxAppKey));
        EXPECT_EQ(Settings::builtInDefault(setting::BoxWebDomain), settings.value(setting::BoxWebDomain));
        EXPECT_EQ("text", settings.value(setting::BoxAPIHost));
        ASSERT_EQ(2u, logged.size());
        const std::string lines = logged[0] + "\n" + logged[1];
        EXPECT_NE(std::string::npos, lines.find("DROPBOX_APP_KEY")) << lines;
        EXPECT_NE(std::string::npos, lines.find("BOX_WEB_DOMAIN")) << lines;
        // Finding no literal in the log shows the value itself was not written. Every literal in
        // this table is longer than two characters, so each one is checked.
        if (json.size() > 2) {
            EXPECT_EQ(std::string::npos, lines.find(json)) << "value logged: " << lines;
        }
    }
}

TEST_F(ResourcesTest, CredentialsHaveNoBuiltInValues)
{
    // Each credential is read with its variable unset and no settings file, so only a built-in
    // default could answer. There is none: the value is nullopt and the string is empty.
    for (const char* name : {setting::DropboxAppKey, setting::DropboxAppSecret, setting::BoxAPIKey,
                             setting::YandexClientID, setting::GoogleClientID, setting::GoogleClientSecret,
                             setting::MonitoringToken, setting::CrashReporterKey, setting::AdUnitID}) {
        ScopedEnv unset(std::string("MORVELT_SETTING_") + name, std::nullopt);
        EXPECT_EQ(std::nullopt, Settings::builtInDefault(name)) << name;
        EXPECT_EQ("", Settings(tmp / "none.json").string(name)) << name;
    }
}

TEST_F(ResourcesTest, DamagedSettingsFileIsLoggedAndIgnored)
{
    // A top-level array is valid JSON but not an object, so the whole file is ignored with one log
    // line and the default stands.
    ASSERT_TRUE(FileManager::writeAtomically(tmp / "settings.json", "[\"BOX_WEB_DOMAIN\"]"));
    ScopedEnv unset("MORVELT_SETTING_BOX_WEB_DOMAIN", std::nullopt);
    Settings settings(tmp / "settings.json");
    EXPECT_EQ(Settings::builtInDefault(setting::BoxWebDomain), settings.value(setting::BoxWebDomain));
    EXPECT_EQ(1u, logged.size());
}

} // namespace
