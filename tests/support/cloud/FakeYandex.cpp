/*
 * Fakes Yandex Disk with two parts: the HTTP server answers the authorize page itself, and an
 * rclone child process serves the store folder over WebDAV with the test CA's certificate. The
 * constructor registers the route and starts the server. It then launches rclone and reads the
 * port rclone announces in its output. The destructor drops rclone before stopping the server.
 */
#include "tests/support/cloud/FakeYandex.h"

#include "tests/support/servers/TestCertificates.h"

#include "platform/foundation/FileManager.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace morvelt::testing {

namespace {

// Builds 32 lowercase hex characters from four 32-bit draws of the random device, eight digits per
// draw.
std::string randomToken()
{
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        // Nine bytes hold eight hex digits plus the terminator snprintf writes.
        char piece[9];
        std::snprintf(piece, sizeof piece, "%08x", unsigned(device()));
        token += piece;
    }
    return token;
}

} // namespace

FakeYandex::FakeYandex(std::string clientID) : clientID_(std::move(clientID)), accessToken_(randomToken())
{
    on("GET", "/authorize",
       [this](const CloudRequest& request, httplib::Response& response) { authorize(request, response); });
    start();
    const auto& certificates = TestCertificates::shared();
    webDav_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "rclone", "serve", "webdav", storeFolder(), "--config", "/dev/null", "--addr", "127.0.0.1:0", "--cert",
        certificates.serverCertificate, "--key", certificates.serverKey, "--dir-cache-time", "0s"});
    // If rclone did not spawn, or announced no address within 20 seconds, webDavPort_ stays 0 and
    // webDavRunning() reports false.
    if (!webDav_->started()) return;
    // "... WebDav Server started on https://127.0.0.1:39809/"
    auto line = webDav_->waitForLine("started on", 20);
    if (!line) return;
    const auto at = line->find("127.0.0.1:");
    if (at != std::string::npos) webDavPort_ = std::atoi(line->c_str() + at + 10);
}

FakeYandex::~FakeYandex()
{
    webDav_.reset();
    stop();
}

FakeSettings FakeYandex::settings() const
{
    return {{"YANDEX_CLIENT_ID", clientID_},
            {"YANDEX_AUTHORIZE_ENDPOINT", baseURL() + "/authorize"},
            {"YANDEX_WEBDAV_ENDPOINT", webDavURL()}};
}

void FakeYandex::authorize(const CloudRequest& request, httplib::Response& response) const
{
    const auto single = [&request](const char* name) {
        // A parameter given more than once counts as absent, so a duplicated state or client_id
        // gets 400.
        return request.get_param_value_count(name) == 1 ? request.get_param_value(name) : std::string();
    };
    const std::string state = single("state");
    if (single("response_type") != "token" || single("client_id") != clientID_ || state.empty()) {
        response.status = 400;
        response.set_content("The sign-in request needs response_type=token, this client_id and a state\n",
                             "text/plain");
        return;
    }
    response.status = 302;
    response.set_header(
        "Location",
        "yandex-" + clientID_ + "://token#access_token=" + accessToken_ +
            "&token_type=bearer&expires_in=31536000&state=" + httplib::detail::encode_query_param(state));
}

void FakeYandex::putFile(const std::string& path, const std::string& bytes) const
{
    (void)FileManager::writeAtomically(storeFolder() + path, bytes);
}

void FakeYandex::makeFolder(const std::string& path) const
{
    (void)FileManager::createFolder(storeFolder() + path);
}

} // namespace morvelt::testing
