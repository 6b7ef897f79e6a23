// morvelt-fake-cloud run as a person runs it: its printed settings lead through the Yandex Disk sign-in
// (the authorize page sends back the token the application takes) to a WebDAV listing, and rclone
// stops with the program.
#include "shell/YandexSignIn.h"

#include "platform/foundation/URL.h"
#include "tests/support/cloud/FakeSettings.h"
#include "tests/support/servers/ChildProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <string>
#include <netinet/in.h>
#include <optional>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace morvelt {
namespace {

using testing::FakeSettings;
using testing::runProgram;
using testing::ScopedFakeSettings;

// The program with its standard input and output on pipes: it serves until its input closes.
class FakeCloudProgram {
public:
    FakeCloudProgram()
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>(MORVELT_FAKE_CLOUD), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~FakeCloudProgram()
    {
        closeInput();
        if (pid_ > 0 && !exitStatus_ && !waitForExit(10)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }

    // Reads what the program prints until its "# serving" line (at most `timeout` seconds): the
    // MORVELT_SETTING_ values by name, and every line.
    bool readSettings(double timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        std::string text;
        while (text.find("# serving") == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) return false;
            text.append(buffer, size_t(got));
        }
        printed = text;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            const std::string prefix = "MORVELT_SETTING_";
            const size_t eq = line.find('=');
            if (line.starts_with(prefix) && eq != std::string::npos)
                settings[line.substr(prefix.size(), eq - prefix.size())] = line.substr(eq + 1);
        }
        return true;
    }

    void closeInput()
    {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    void signal(int number) { ::kill(pid_, number); }

    // The exit status once the program ended within `timeout` seconds.
    std::optional<int> waitForExit(double timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        while (!exitStatus_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (done < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exitStatus_;
    }

    bool started() const { return pid_ > 0; }
    std::map<std::string, std::string> settings;
    std::string printed;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<int> exitStatus_;
};

// Whether something accepts connections on 127.0.0.1:`port`.
bool listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// What curl answers: "<status> <redirect URL>" with -w, then the body.
std::string curl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"curl", "-sS", "--max-time", "20"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto result = runProgram(argv, 30);
    EXPECT_EQ(std::optional<int>(0), result.status) << result.output;
    return result.output;
}

// How the person ends the program: closing its input, or a signal from the terminal or a kill.
struct StopCase {
    const char* name;
    int signal; // 0: close the input
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

class FakeCloudProgramTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(FakeCloudProgramTest, SignsInToYandexDiskListsItAndStopsRclone)
{
    FakeCloudProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.readSettings(60)) << program.printed;
    for (const char* name : {"CA_BUNDLE", "YANDEX_CLIENT_ID", "YANDEX_AUTHORIZE_ENDPOINT", "YANDEX_WEBDAV_ENDPOINT"})
        ASSERT_TRUE(program.settings.count(name)) << name << " missing from:\n" << program.printed;
    const std::string ca = program.settings["CA_BUNDLE"];
    const std::string clientID = program.settings["YANDEX_CLIENT_ID"];
    const std::string authorize = program.settings["YANDEX_AUTHORIZE_ENDPOINT"];
    const std::string webDav = program.settings["YANDEX_WEBDAV_ENDPOINT"];

    // The authorize page refuses what the application never sends, with no redirect.
    for (const std::string& query : std::vector<std::string>{"?response_type=code&client_id=" + clientID + "&state=s",
                                                             "?response_type=token&client_id=other&state=s",
                                                             "?response_type=token&client_id=" + clientID})
        EXPECT_EQ("400 ",
                  curl({"--cacert", ca, "-o", "/dev/null", "-w", "%{http_code} %{redirect_url}", authorize + query}))
            << query;

    // The sign-in as the application starts it; the browser is sent back with the token and the state,
    // which the application's return takes.
    ScopedFakeSettings settings(FakeSettings{{"YANDEX_CLIENT_ID", clientID}});
    const std::string state = YandexSignIn::begin();
    const std::string answer = curl({"--cacert", ca, "-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                                     authorize + "?response_type=token&client_id=" + clientID + "&state=" + state});
    ASSERT_TRUE(answer.starts_with("302 ")) << answer;
    const auto returned = URL::parse(answer.substr(4));
    ASSERT_TRUE(returned) << answer;
    EXPECT_TRUE(YandexSignIn::isSignInReturn(*returned)) << answer;
    const auto taken = YandexSignIn::takeReturn(*returned);
    ASSERT_EQ(YandexSignIn::Return::Kind::Token, taken.kind) << answer;
    EXPECT_EQ(32u, taken.accessToken.size());

    // The root listed over WebDAV with the header the application sends.
    const std::string listing =
        curl({"--cacert", ca, "-X", "PROPFIND", "-H", "Depth: 1", "-H", "Authorization: OAuth " + taken.accessToken,
              "-w", "\n%{http_code}", webDav + "/"});
    EXPECT_TRUE(listing.ends_with("\n207")) << listing;
    EXPECT_NE(std::string::npos, listing.find("Welcome.txt")) << listing;
    EXPECT_NE(std::string::npos, listing.find("Music")) << listing;
    EXPECT_EQ("Hello from the fake Yandex Disk\n", curl({"--cacert", ca, webDav + "/Welcome.txt"}));

    // Stopping the program stops rclone: nothing listens on its port once the program ended.
    const int port = std::stoi(webDav.substr(webDav.rfind(':') + 1));
    ASSERT_TRUE(listening(port));
    if (GetParam().signal) program.signal(GetParam().signal);
    else program.closeInput();
    EXPECT_EQ(std::optional<int>(0), program.waitForExit(20));
    EXPECT_FALSE(listening(port));
}

INSTANTIATE_TEST_SUITE_P(Stops, FakeCloudProgramTest,
                         ::testing::Values(StopCase{"InputClosed", 0}, StopCase{"Terminated", SIGTERM},
                                           StopCase{"Interrupted", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvelt
