/*
 * Checks two launch helpers. `normalizedInputs` resolves relative paths against the given folder,
 * turns file URLs into decoded absolute paths and leaves other URLs as they are. `desktopEntry`
 * builds the entry text for an executable. Its `Settings` point at a file that does not exist, so
 * the sign-in scheme keys come only from the environment variables set here.
 */
#include "app/DesktopEntry.h"
#include "app/LaunchInputs.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/tests/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace morvelt;
using morvelt::testing::ScopedEnv;

namespace {

TEST(LaunchInputs, PathsBecomeAbsoluteAndURLsStay)
{
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/morvelt-inputs-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir.data()));
    ASSERT_TRUE(FileManager::createNewFile(dir + "/a:b.txt", "x"));
    struct Case {
        std::string input, expected;
    };
    for (const auto& c : std::vector<Case>{
             {"report.pdf", dir + "/report.pdf"},
             {"sub/report.pdf", dir + "/sub/report.pdf"},
             {"/abs/report.pdf", "/abs/report.pdf"},
             {"a:b.txt", dir + "/a:b.txt"}, // an existing file, not a scheme
             {"file:///abs/my%20report.pdf", "/abs/my report.pdf"},
             {"db-appkey://1/connect?oauth_token=x", "db-appkey://1/connect?oauth_token=x"},
             {"yandex-0123://token#access_token=a", "yandex-0123://token#access_token=a"},
             {"https://example.invalid/x", "https://example.invalid/x"},
         }) {
        // Each case passes a one-element list with `dir` as the folder relative inputs are
        // resolved against.
        EXPECT_EQ(std::vector<std::string>{c.expected}, normalizedInputs({c.input}, dir)) << c.input;
    }
    (void)FileManager::removeItem(dir);
}

TEST(DesktopEntry, NamesThisExecutableAndTheSignInSchemes)
{
    Settings noFile("/nonexistent/settings.json");
    {
        ScopedEnv dropbox("MORVELT_SETTING_DROPBOX_APP_KEY", "abc123");
        ScopedEnv yandex("MORVELT_SETTING_YANDEX_CLIENT_ID", "0123456789abcdef0123456789abcdef");
        auto entry = desktopEntry("/opt/my apps/morvelt", noFile);
        ASSERT_TRUE(entry) << entry.error().message;
        // A path with a space is quoted in Exec, and %U follows it as the field code for the
        // opened URLs.
        EXPECT_NE(std::string::npos, entry->find("\nExec=\"/opt/my apps/morvelt\" %U\n")) << *entry;
        EXPECT_NE(std::string::npos, entry->find("x-scheme-handler/db-abc123;")) << *entry;
        EXPECT_NE(std::string::npos, entry->find("x-scheme-handler/yandex-0123456789abcdef0123456789abcdef;"))
            << *entry;
        EXPECT_EQ(0u, entry->find("[Desktop Entry]\n"));
        EXPECT_EQ(std::string::npos, entry->find('@')) << "every placeholder filled";
    }
    {
        // Unset, or not usable as a scheme: no handler line for it.
        ScopedEnv dropbox("MORVELT_SETTING_DROPBOX_APP_KEY", "");
        // An id with a space and a semicolon cannot be a URL scheme, so it gets no handler line,
        // just as the empty Dropbox key does.
        ScopedEnv yandex("MORVELT_SETTING_YANDEX_CLIENT_ID", "bad id;x");
        auto entry = desktopEntry("/usr/bin/mor\"velt%", noFile);
        ASSERT_TRUE(entry);
        EXPECT_EQ(std::string::npos, entry->find("x-scheme-handler")) << *entry;
        // The quote in the name is escaped with a backslash for quoting, and that backslash is
        // doubled by the entry's string escaping, giving \\". The % becomes %%, so a launcher does
        // not read it as a field code.
        EXPECT_NE(std::string::npos, entry->find("Exec=\"/usr/bin/mor\\\\\"velt%%\" %U")) << *entry;
    }
}

} // namespace
