/*
 * Runs the WebDAV command-line harness as a child process against a local rclone WebDAV server
 * that the fixture starts, and compares each run's "status: output" text with the expected text.
 * The first test's steps share one server folder, so each step's answer depends on what the
 * earlier steps left there. The second test checks that credentials come only from environment
 * variables, and that malformed command lines end with status 2 and a usage message.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "tests/support/servers/ChildProcess.h"
#include "tests/support/servers/NetworkTestContext.h"
#include "tests/support/servers/RcloneWebDavServer.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Members are built in declaration order, so the context exists before the server starts. Both
// variables hold for the whole test and are inherited by every child run.
class WebDavHarnessTest : public ::testing::Test {
protected:
    NetworkTestContext context; // the test CA reaches the harness through the environment
    RcloneWebDavServer server;
    ScopedEnv password{"MORVELT_WEBDAV_PASSWORD", "p"};
    // Holding std::nullopt keeps the authorization variable out of the runs, so a test reaches the
    // server through the password unless it sets a token itself.
    ScopedEnv authorization{"MORVELT_WEBDAV_AUTH", std::nullopt};

    // "status: output" of one run with --user u.
    std::string run(std::vector<std::string> args, bool withUser = true)
    {
        // The harness path goes first and "--user u" right after it, ahead of any options. For
        // example, {base, "ls", "/"} becomes {harness, "--user", "u", base, "ls", "/"}.
        args.insert(args.begin(), MORVELT_WEBDAV_HARNESS);
        if (withUser) args.insert(args.begin() + 1, {"--user", "u"});
        auto result = runProgram(args, 30);
        // A run that reports no status shows as "-1: ...".
        return std::to_string(result.status.value_or(-1)) + ": " + result.output;
    }
};

TEST_F(WebDavHarnessTest, RunsEachCommandAndReportsFailuresByStatus)
{
    ASSERT_TRUE(server.running()) << server.output();
    const std::string base = server.baseURL();
    const std::string local = context.scratch() + "/local.txt";
    ASSERT_TRUE(FileManager::writeAtomically(local, "local content"));
    ASSERT_TRUE(FileManager::writeAtomically(server.folder() + "/taken.txt", "taken"));
    // The order matters. The plain cp fails with 412 because /taken.txt exists. The mv then takes
    // /taken.txt away and rm removes /dir with it, so the second get finds nothing and the last ls
    // lists only /a b.txt.
    const std::pair<std::vector<std::string>, std::string> steps[] = {
        {{base, "put", local, "/a b.txt"}, "0: uploaded\n"},
        {{base, "mkdir", "/dir"}, "0: created\n"},
        {{base, "ls", "/"}, "0: /a b.txt\n/dir/\n/taken.txt\n"},
        {{base, "cp", "/a b.txt", "/taken.txt"}, "1: morvelt-webdav: Server returned status code 412 (WebDav 412)\n"},
        {{"--overwrite", base, "cp", "/a b.txt", "/taken.txt"}, "0: copied\n"},
        {{base, "mv", "/taken.txt", "/dir/t#1.txt"}, "0: moved\n"},
        {{base, "get", "/dir/t#1.txt", local}, "0: downloaded " + local + "\n"},
        {{base, "rm", "/dir/"}, "0: removed /dir/\n"},
        {{base, "get", "/dir/t#1.txt", local}, "1: morvelt-webdav: Server returned status code 404 (WebDav 404)\n"},
        {{"--connect-timeout", "5", "--stall-timeout", "5", base, "ls", "/"}, "0: /a b.txt\n"},
    };
    // On failure the message carries args[1], which is the command in most steps.
    for (auto& [args, expected] : steps) EXPECT_EQ(expected, run(args)) << args[1];
    // The local file went up as /a b.txt, was copied over /taken.txt, moved to /dir/t#1.txt and
    // downloaded back over itself, so its first content returns.
    EXPECT_EQ("local content", *FileManager::readFile(local));
}

TEST_F(WebDavHarnessTest, TakesSecretsOnlyFromTheEnvironment)
{
    ASSERT_TRUE(server.running()) << server.output();
    const std::string base = server.baseURL();
    {
        ScopedEnv wrong("MORVELT_WEBDAV_PASSWORD", "wrong-secret");
        std::string output = run({base, "ls", "/"});
        EXPECT_EQ("1: morvelt-webdav: authentication failed\n", output);
    }
    {
        ScopedEnv token("MORVELT_WEBDAV_AUTH", "Basic dTpw"); // "u:p"
        // withUser is false, so the token alone has to authenticate the mkdir.
        EXPECT_EQ("0: created\n", run({base, "mkdir", "/t"}, false));
    }
    // Each entry is either too short, names an unknown command, passes a password on the command
    // line, or gives a timeout that is not a number.
    const std::vector<std::string> bad[] = {
        {},
        {base},
        {base, "ls"},
        {base, "frobnicate", "/"},
        {"--password", "p", base, "ls", "/"},
        {"--stall-timeout", "soon", base, "ls", "/"},
    };
    for (auto& args : bad) EXPECT_TRUE(run(args).starts_with("2: usage:")) << args.size();
}

} // namespace
