#pragma once

#include <string>

namespace morvelt::testing {

// A real WebDAV server over HTTPS (the test CA's certificate for 127.0.0.1) on a free port, serving a
// fresh folder, with Basic authentication as user "u", password "p".
class WebDavTestServer {
public:
    virtual ~WebDavTestServer() = default;

    // Whether the server is up (it started and was ready within the bounded wait).
    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The folder it serves: files a test puts there are listed at once.
    const std::string& folder() const { return folder_; }
    // What the server wrote, for a failure message.
    virtual std::string output() const = 0;

    static constexpr const char* user = "u";
    static constexpr const char* password = "p";

protected:
    // Makes a fresh temporary folder (root()) with the served folder in it; false when it cannot.
    bool makeFolders(const char* prefix);
    void removeFolders();
    const std::string& root() const { return root_; }

    int port_ = 0;

private:
    std::string root_;
    std::string folder_;
};

} // namespace morvelt::testing
