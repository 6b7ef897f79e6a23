#pragma once

#include "tests/support/cloud/FakeCloudServer.h"
#include "tests/support/cloud/FakeSettings.h"
#include "tests/support/servers/ChildProcess.h"

#include <memory>
#include <string>

namespace morvelt::testing {

// Yandex Disk for runs by hand. The sign-in's authorize page (GET /authorize with response_type=token,
// the client identifier and a state) answers 302 to "yandex-<client id>://token" with the access token
// and the state in the fragment, as the service sends the browser back once the user allowed access;
// anything else gets 400. The files are served by `rclone serve webdav` over HTTPS (the test CA's
// certificate) on a free loopback port, over the store folder, stopped with this object. rclone takes
// only Basic authentication while the application sends "OAuth <token>", so the WebDAV server asks for
// none: any caller on this machine reads and writes the store folder.
class FakeYandex : public FakeCloudServer {
public:
    static constexpr const char* defaultClientID = "0123456789abcdef0123456789abcdef";

    explicit FakeYandex(std::string clientID = defaultClientID);
    // Stops rclone and the server before the store folder goes.
    ~FakeYandex() override;

    // Whether rclone is up (it started and announced its address within the bounded wait).
    bool webDavRunning() const { return webDavPort_ > 0; }
    // What rclone wrote, for a failure message.
    std::string webDavOutput() const { return webDav_ ? webDav_->output() : std::string(); }
    std::string webDavURL() const { return "https://127.0.0.1:" + std::to_string(webDavPort_); }
    // The token the authorize page hands out (random per run).
    const std::string& accessToken() const { return accessToken_; }
    // The settings that point the application at this service (client identifier, authorize page,
    // WebDAV endpoint).
    FakeSettings settings() const;

    // Store helpers: a file's bytes at a path under the WebDAV root, and a folder.
    void putFile(const std::string& path, const std::string& bytes) const;
    void makeFolder(const std::string& path) const;

private:
    void authorize(const CloudRequest& request, httplib::Response& response) const;

    std::string clientID_;
    std::string accessToken_;
    std::unique_ptr<ChildProcess> webDav_;
    int webDavPort_ = 0;
};

} // namespace morvelt::testing
