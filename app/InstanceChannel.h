#pragma once

#include "platform/foundation/Result.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace morvelt {

// One running instance per container: it listens on a Unix socket in a folder of the container that
// only the user can enter (the socket itself 0600; peers of another user are refused); a new instance
// sends its inputs there and exits. A socket nobody answers on is stale and replaced.
class InstanceChannel {
public:
    using Handler = std::function<void(std::vector<std::string> messages)>;

    // The socket's path for a container's home.
    static std::string socketPath(const std::string& home);

    // Sends `messages` to the instance listening at `path`. Answers YES when one took them, NO when none
    // listens (a stale socket is removed then).
    static Result<bool> send(const std::string& path, const std::vector<std::string>& messages);

    // Listens at `path` (making its folder 0700); each connection's messages reach `handler` on the main
    // queue, in the order they came. Fails when another instance listens there.
    static Result<std::unique_ptr<InstanceChannel>> listen(const std::string& path, Handler handler);

    // Stops listening and removes the socket.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

private:
    InstanceChannel(int socket, int stopPipe[2], std::string path, Handler handler);
    void serve();
    void serveConnection(int connection);

    int socket_;
    int stopRead_;
    int stopWrite_;
    std::string path_;
    Handler handler_;
    std::thread thread_;
};

} // namespace morvelt
