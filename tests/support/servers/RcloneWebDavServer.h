#pragma once

#include "tests/support/servers/ChildProcess.h"

#include <memory>
#include <string>

namespace morvelt::testing {

// `rclone serve webdav` over HTTPS (the test CA's certificate for 127.0.0.1) on a free port, serving a
// fresh folder, with Basic authentication as user "u", password "p". The folder cache is off, so files
// a test puts into folder() are listed at once.
class RcloneWebDavServer {
public:
    RcloneWebDavServer();
    ~RcloneWebDavServer();

    // Whether the server is up (it started and announced its address within the bounded wait).
    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& folder() const { return folder_; }
    // What rclone wrote, for a failure message.
    std::string output() const { return process_ ? process_->output() : std::string(); }

    static constexpr const char* user = "u";
    static constexpr const char* password = "p";

private:
    std::string root_;
    std::string folder_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

} // namespace morvelt::testing
