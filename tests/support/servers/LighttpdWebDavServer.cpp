#include "tests/support/servers/LighttpdWebDavServer.h"

#include "platform/foundation/FileManager.h"
#include "tests/support/servers/TestCertificates.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvelt::testing {

namespace {

// A port free on 127.0.0.1 a moment ago (lighttpd cannot take port 0 and tell which it got).
int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

LighttpdWebDavServer::LighttpdWebDavServer(int idleSeconds)
{
    if (!makeFolders("morvelt-lighttpd")) return;
    // Another process may take the port between the look-up and the bind: a few tries.
    for (int attempt = 0; attempt < 5 && !running(); ++attempt)
        if (!start(idleSeconds) && process_ && !process_->started()) break;
}

bool LighttpdWebDavServer::start(int idleSeconds)
{
    const int port = freePort();
    if (port <= 0) return false;
    auto& certificates = TestCertificates::shared();
    const std::string users = root() + "/users";
    const std::string config = root() + "/lighttpd.conf";
    const std::string text = "server.modules = (\"mod_openssl\", \"mod_auth\", \"mod_authn_file\", \"mod_webdav\")\n"
                             "server.document-root = \"" +
        folder() +
        "\"\n"
        "server.bind = \"127.0.0.1\"\n"
        "server.port = " +
        std::to_string(port) +
        "\n"
        "server.max-keep-alive-idle = " +
        std::to_string(idleSeconds) +
        "\n"
        "ssl.engine = \"enable\"\n"
        "ssl.pemfile = \"" +
        certificates.serverCertificate + "\"\nssl.privkey = \"" + certificates.serverKey +
        "\"\n"
        "auth.backend = \"plain\"\n"
        "auth.backend.plain.userfile = \"" +
        users +
        "\"\n"
        "auth.require = (\"/\" => (\"method\" => \"basic\", \"realm\" => \"webdav\", \"require\" => \"valid-user\"))\n"
        // Files a test puts into the folder are served at once.
        "server.stat-cache-engine = \"disable\"\n"
        "webdav.activate = \"enable\"\n"
        "webdav.is-readonly = \"disable\"\n";
    if (!FileManager::writeAtomically(users, std::string(user) + ":" + password + "\n") ||
        !FileManager::writeAtomically(config, text))
        return false;
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"lighttpd", "-D", "-f", config});
    if (!process_->started()) return false;
    // With -D and no error log it tells on standard error when it listens, or why it stopped.
    if (!process_->waitForLine("server started", 20)) return false;
    port_ = port;
    return true;
}

std::string LighttpdWebDavServer::output() const
{
    return process_ ? process_->output() : std::string("lighttpd was not started");
}

LighttpdWebDavServer::~LighttpdWebDavServer()
{
    process_.reset();
    removeFolders();
}

} // namespace morvelt::testing
