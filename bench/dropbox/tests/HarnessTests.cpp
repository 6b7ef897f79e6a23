/*
 * Runs the built morvelt-dropbox harness as a child process against a fake Dropbox service, and
 * checks its exit status together with its stdout and stderr. The fixture first signs in the way
 * the application does to get a refresh token, then hands it to the child only through
 * MORVELT_DROPBOX_REFRESH_TOKEN. The settings and the test CA reach the child through the
 * environment it inherits.
 */
#include "cloud/common/TokenStore.h"
#include "cloud/dropbox/DropboxSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/services/SystemBrowser.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/servers/ChildProcess.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

class DropboxHarnessTest : public ::testing::Test {
protected:
    DropboxHarnessTest()
    {
        server.installSettings(); // the harness reads them from the environment it inherits
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        // Instead of opening a browser, this keeps the last argument, the authorize URL, which
        // refreshToken() then requests itself.
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            authorizeURL = argv.back();
            return true;
        });
    }
    ~DropboxHarnessTest() override
    {
        // Both are reset so that the launcher, which captures this fixture, and the in-memory
        // keychain do not outlive the test.
        SystemBrowser::setLauncherForTesting(nullptr);
        Keychain::setShared(nullptr);
    }

    // Signs in as the application does; the refresh token it got.
    std::string refreshToken()
    {
        auto session = DropboxSession::create("testkey", "", true);
        EXPECT_TRUE(session->link());
        std::optional<CloudAnswer> answer;
        // Requesting the authorize URL stands in for the user approving; the fake answers with a
        // redirect whose Location is handed back as the callback URL.
        auto call = CloudCall::start(URLRequest(authorizeURL), {}, {}, [&](const CloudAnswer& a) { answer = a; });
        EXPECT_TRUE(context.runUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(session->handleOpenURL(*URL::parse(answer->response.value("Location").value_or(""))));
        // Linking finishes asynchronously, and only then are the tokens in the keychain.
        EXPECT_TRUE(context.runUntil([&] { return session->isLinked(); }));
        auto tokens = TokenStore("Dropbox").load();
        return tokens ? tokens->refreshToken : std::string();
    }
    // "status: output" of one run.
    static std::string run(std::vector<std::string> args)
    {
        args.insert(args.begin(), MORVELT_DROPBOX_HARNESS);
        auto result = runProgram(args, 30);
        return std::to_string(result.status.value_or(-1)) + ": " + result.output;
    }

    NetworkTestContext context; // the test CA reaches the harness through the environment
    FakeDropbox server;
    std::string authorizeURL;
};

TEST_F(DropboxHarnessTest, MovesFilesAndReportsFailuresByStatus)
{
    ScopedEnv token("MORVELT_DROPBOX_REFRESH_TOKEN", refreshToken());
    const std::string local = context.scratch() + "/local.txt";
    const std::string back = context.scratch() + "/back.txt";
    ASSERT_TRUE(FileManager::writeAtomically(local, "local content"));
    const std::pair<std::vector<std::string>, std::string> steps[] = {
        {{"put", local, "/a b.txt"}, "0: uploaded /a b.txt\n"},
        {{"put", local, "/a b.txt"}, "0: uploaded /a b (1).txt\n"}, // the service keeps both
        {{"get", "/A B.txt", back}, "0: downloaded " + back + "\n"},
        {{"get", "/none.txt", back}, "1: morvelt-dropbox: failed (status 409) path/not_found/..\n"},
        // The connection logs why it failed before the harness says it did.
        {{"put", context.scratch(), "/folder"},
         "1: URLConnection: POST " + server.baseURL() +
             " failed: Cannot read the body file: Is a directory\nmorvelt-dropbox: failed (status 0)\n"},
    };
    // The steps share the service's state in order: the second put finds the first file and gets a
    // renamed path, and the get reads back what was stored.
    for (auto& [args, expected] : steps) EXPECT_EQ(expected, run(args)) << args[0] << " " << args[2];
    // The get of /A B.txt found the file stored as /a b.txt, so the lookup ignores case.
    EXPECT_EQ("local content", *FileManager::readFile(back));
    EXPECT_EQ("local content", server.fileAt("/a b (1).txt"));
}

TEST_F(DropboxHarnessTest, TakesTheTokenOnlyFromTheEnvironment)
{
    {
        // The service refuses this token, so the sign-in is dropped and the request fails with 401
        // and exit status 1.
        ScopedEnv token("MORVELT_DROPBOX_REFRESH_TOKEN", "refused");
        EXPECT_EQ("1: DropboxSession: Dropbox refused the sign-in; it is forgotten\n"
                  "morvelt-dropbox: failed (status 401) expired_access_token/..\n",
                  run({"get", "/a.txt", context.scratch() + "/a"}));
    }
    ScopedEnv none("MORVELT_DROPBOX_REFRESH_TOKEN", std::nullopt);
    const std::vector<std::string> bad[] = {
        {"get", "/a.txt", context.scratch() + "/a"}, // no token
        {},
        {"get", "/a.txt"},
        {"ls", "/", "/"},
    };
    // A missing token counts as bad usage, the same as a wrong argument count or an unknown
    // command.
    for (auto& args : bad) EXPECT_TRUE(run(args).starts_with("2: usage:")) << args.size();
}

} // namespace
