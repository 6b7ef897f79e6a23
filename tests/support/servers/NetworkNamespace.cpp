/*
 * Runs a program inside a fresh network namespace made by unshare(1), after an ip(8) batch has set
 * that namespace up. The ip commands travel through a temporary file that lives only for the
 * duration of run(). unavailableReason() probes with the same unshare prefix, so a successful
 * probe means run() will use the identical command form.
 */
#include "tests/support/servers/NetworkNamespace.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace morvelt::testing {

namespace {

// Root can make a network namespace directly. Any other user needs --map-root-user, which adds a
// user namespace where the caller is root, so that the ip commands inside are allowed.
std::vector<std::string> unshareCommand()
{
    if (::geteuid() == 0) return {"unshare", "--net", "--"};
    return {"unshare", "--map-root-user", "--net", "--"};
}

// A file holding `lines`, removed with the object.
class BatchFile {
public:
    explicit BatchFile(const std::vector<std::string>& lines)
    {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkstemp rewrites the six X characters in
        // place, which is why it gets the string's own buffer.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvelt-ip-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) return;
        path_ = pattern;
        std::string text;
        for (auto& line : lines) text += line + "\n";
        bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        // A short write clears path_, so the caller sees the same failure as when mkstemp failed.
        if (!written) path_.clear();
    }
    ~BatchFile()
    {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    BatchFile(const BatchFile&) = delete;
    BatchFile& operator=(const BatchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

std::optional<std::string> NetworkNamespace::unavailableReason()
{
    auto command = unshareCommand();
    command.push_back("true");
    auto tried = runProgram(command, 30);
    // Running `true` is a cheap probe: status 0 means the namespace was made and a program ran
    // inside it.
    if (tried.status == 0) return std::nullopt;
    std::string reason =
        ::geteuid() == 0 ? "network namespaces cannot be made here" : "user namespaces are disabled here";
    // No status at all means unshare itself never ran, so there is no output to quote. Otherwise
    // the first line of its output is given as the cause.
    if (!tried.status) return reason + " (unshare did not run)";
    return reason + " (" + tried.output.substr(0, tried.output.find('\n')) + ")";
}

RunResult NetworkNamespace::run(const std::vector<std::string>& ipCommands, const std::vector<std::string>& argv,
                                double timeout)
{
    BatchFile batch(ipCommands);
    if (batch.path().empty()) return {std::nullopt, "NetworkNamespace: cannot write the ip batch file"};
    // The batch file and the program reach the shell as arguments, never as part of its script.
    auto command = unshareCommand();
    // In this script $0 is the batch file and "$@" is the program with its arguments. A failed
    // batch exits with 125, and exec makes the program's own status the one runProgram reports.
    command.insert(command.end(), {"sh", "-c", "ip -batch \"$0\" || exit 125; exec \"$@\"", batch.path()});
    command.insert(command.end(), argv.begin(), argv.end());
    return runProgram(command, timeout);
}

} // namespace morvelt::testing
