// A command-line harness around DropboxRestClient, for the benchmark:
//
//   morvelt-dropbox get REMOTE LOCAL    morvelt-dropbox put LOCAL REMOTE
//
// The service comes from the MORVELT_SETTING_DROPBOX_* settings in the environment (as
// morvelt-fake-cloud prints them, with CA_BUNDLE); the refresh token only from
// MORVELT_DROPBOX_REFRESH_TOKEN, kept in a keychain in memory for the run (the access token is
// fetched with it). A put larger than 150 MiB goes in 8 MiB upload-session chunks, as in the browser.
// Prints one line on success; a failure goes to stderr. Exit status 0 on success, 1 on failure, 2 for
// bad usage.

#include "bench/support/ScratchContainer.h"
#include "cloud/common/TokenStore.h"
#include "cloud/dropbox/DropboxRestClient.h"
#include "cloud/dropbox/DropboxSession.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace morvelt;

namespace {

class Printer final : public DropboxRestClientDelegate {
public:
    bool failed = false;

    void restClientDidFinish(DropboxRestClient&, const DropboxRequest& request, const DropboxResult& result) override
    {
        if (request.kind == DropboxRequest::Kind::Download) std::printf("downloaded %s\n", request.localPath.c_str());
        else std::printf("uploaded %s\n", result.path.c_str());
        RunLoop::main().stop();
    }
    void restClientDidFail(DropboxRestClient&, const DropboxRequest&, const DropboxError& error) override
    {
        // Status 0: nothing came back from the service (a connection or local file failure).
        std::fprintf(stderr, "morvelt-dropbox: failed (status %d)%s%s\n", error.status,
                     error.summary.empty() ? "" : " ", error.summary.c_str());
        failed = true;
        RunLoop::main().stop();
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const char* refreshToken = std::getenv("MORVELT_DROPBOX_REFRESH_TOKEN");
    if (args.size() != 3 || (args[0] != "get" && args[0] != "put") || !refreshToken || !*refreshToken) {
        std::fprintf(stderr,
                     "usage: MORVELT_DROPBOX_REFRESH_TOKEN=... morvelt-dropbox get REMOTE LOCAL | put LOCAL "
                     "REMOTE\n");
        return 2;
    }
    ScratchContainer container("morvelt-dropbox");
    Keychain::setShared(std::make_shared<MemoryKeychain>());
    StoredTokens tokens;
    tokens.refreshToken = refreshToken;
    if (!TokenStore("Dropbox").store(tokens)) return 1;

    auto client = DropboxRestClient::create(DropboxSession::shared());
    auto printer = std::make_shared<Printer>();
    client->setDelegate(printer);
    if (args[0] == "get") client->loadFile(args[1], args[2]);
    else client->uploadFile(args[1], args[2], false);
    RunLoop::main().run();
    std::fflush(stdout);
    return printer->failed ? 1 : 0;
}
