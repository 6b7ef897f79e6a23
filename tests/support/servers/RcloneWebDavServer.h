#pragma once

#include "tests/support/servers/ChildProcess.h"
#include "tests/support/servers/WebDavTestServer.h"

#include <memory>
#include <string>

namespace morvelt::testing {

// `rclone serve webdav`, its folder cache off. rclone never closes an idle connection and reports no
// quota.
class RcloneWebDavServer : public WebDavTestServer {
public:
    RcloneWebDavServer();
    ~RcloneWebDavServer() override;
    std::string output() const override { return process_ ? process_->output() : std::string(); }

private:
    std::unique_ptr<ChildProcess> process_;
};

} // namespace morvelt::testing
