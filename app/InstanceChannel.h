#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace morvelt {

// One running instance per container. The instance holds a lock on a file beside its socket, so that of
// launches on one container exactly one runs, and listens on a Unix socket in a folder only the user
// can enter ($XDG_RUNTIME_DIR/morvelt, else /tmp/morvelt-<uid>), named from a digest of the container's
// real path so that a container of any path length has one (the socket itself 0600; peers of another
// user are refused). A new instance sends its inputs there and exits.
//
// A hand-over is a short exchange, bounded in time on both sides: the new instance sends its messages,
// the instance answers that it has them, the new instance confirms, and only then are they delivered.
// A new instance that gave up before confirming has delivered nothing; connections are served side by
// side, so one that trickles holds no other.
class InstanceChannel {
public:
    using Handler = std::function<void(std::vector<std::string> messages)>;
    using Clock = std::chrono::steady_clock;

    // How long a new instance tries to hand its inputs over, from its first connect to the confirmation.
    static constexpr std::chrono::seconds handOverBound{5};

    // The socket's path for a container's home; nothing is made.
    static std::string socketPath(const std::string& home);

    // Becomes the one instance of the container at `home` (its lock taken without waiting). Answers none
    // when another process is that instance.
    static Result<std::unique_ptr<InstanceChannel>> claim(const std::string& home);

    // Listens on the socket (one a crashed instance left is replaced); each confirmed hand-over's
    // messages reach `handler` on the main queue, in the order they were confirmed.
    Result<void> listen(Handler handler);

    // Hands `messages` to the instance listening at `path`, giving up at `deadline`. Answers YES when it
    // took them, NO when none listens there; an error (nothing delivered) when it did not answer in time.
    static Result<bool> send(const std::string& path, const std::vector<std::string>& messages,
                             Clock::time_point deadline);

    // Stops listening, removes the socket and gives the lock up.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

private:
    InstanceChannel(FileDescriptor lock, const std::string& base);
    void serve();

    FileDescriptor lock_;
    std::string lockPath_;
    std::string path_;
    FileDescriptor socket_;
    FileDescriptor stopRead_, stopWrite_;
    Handler handler_;
    std::thread thread_;
};

} // namespace morvelt
