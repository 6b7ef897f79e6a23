/*
 * Runs rclone's WebDAV server over TLS with the test certificates on a port chosen by the system,
 * and learns that port from the line rclone prints once it has started.
 */
#include "tests/support/servers/RcloneWebDavServer.h"

#include "tests/support/servers/TestCertificates.h"

#include <cstdlib>

namespace morvelt::testing {

RcloneWebDavServer::RcloneWebDavServer()
{
    if (!makeFolders("morvelt-webdav")) return;
    auto& certificates = TestCertificates::shared();
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"rclone", "serve", "webdav", folder(), "--config", "/dev/null", "--addr",
                                 "127.0.0.1:0", "--cert", certificates.serverCertificate, "--key",
                                 certificates.serverKey, "--user", user, "--pass", password, "--dir-cache-time", "0s"});
    if (!process_->started()) return;
    // "... WebDav Server started on https://127.0.0.1:39809/"
    auto line = process_->waitForLine("started on", 20);
    if (!line) return;
    auto at = line->find("127.0.0.1:");
    if (at == std::string::npos) return;
    port_ = std::atoi(line->c_str() + at + 10);
}

RcloneWebDavServer::~RcloneWebDavServer()
{
    // The process stops before its folders are deleted.
    process_.reset();
    removeFolders();
}

} // namespace morvelt::testing
