#pragma once

#include "tests/support/servers/ChildProcess.h"
#include "tests/support/servers/WebDavTestServer.h"

#include <memory>
#include <string>

namespace morvelt::testing {

// lighttpd with mod_webdav, closing a kept connection after `idleSeconds` without a request (1 s
// here; 5 s is its default). It refuses an XML body that does not say its type and reports no quota.
class LighttpdWebDavServer : public WebDavTestServer {
public:
    explicit LighttpdWebDavServer(int idleSeconds = 1);
    ~LighttpdWebDavServer() override;
    std::string output() const override;

private:
    bool start(int idleSeconds);

    std::unique_ptr<ChildProcess> process_;
};

} // namespace morvelt::testing
