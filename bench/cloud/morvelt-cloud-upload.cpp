// A command-line harness that uploads one file through the Box or the Google Drive client, for the
// upload benchmark (cloud-upload-bench.sh):
//
//   morvelt-cloud-upload box|drive FILE NAME
//
// The file goes into the store's root folder as NAME, by the path the application takes: Box in parts
// with SHA-1 digests past 50 MiB, Drive in resumable 8 MiB chunks past 5 MiB. Endpoints and client
// credentials come from the MORVELT_SETTING_* variables as in the application, the signed-in token
// pair from MORVELT_BENCH_ACCESS_TOKEN and MORVELT_BENCH_REFRESH_TOKEN (kept in a keychain in memory).
// Prints "uploaded"; a failure goes to stderr. Exit status 0 on success, 1 on failure, 2 for bad
// usage.

#include "bench/support/ScratchContainer.h"
#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxClient.h"
#include "cloud/gdrive/GoogleAuthorization.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace morvelt;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: morvelt-cloud-upload box|drive FILE NAME\n");
    return 2;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return usage();
    const std::string service = argv[1], file = argv[2], name = argv[3];
    if (service != "box" && service != "drive") return usage();

    ScratchContainer container("morvelt-cloud-upload");
    Keychain::setShared(std::make_shared<MemoryKeychain>());
    const std::string access = environment("MORVELT_BENCH_ACCESS_TOKEN");
    const std::string refresh = environment("MORVELT_BENCH_REFRESH_TOKEN");
    bool uploaded = false;
    std::string failure;
    if (service == "box") {
        if (!BoxAccount::save({"bench", "bench@example.org", "Bench"}, {access, refresh})) {
            std::fprintf(stderr, "morvelt-cloud-upload: the account could not be saved\n");
            return 1;
        }
        BoxClient::shared()->upload(file, name, "0", std::nullopt, [&](int result) {
            uploaded = result == BoxClient::success;
            if (!uploaded) failure = "Box answered " + std::to_string(result);
            RunLoop::main().stop();
        });
    } else {
        if (!GoogleAuthorization::store({access, refresh})) {
            std::fprintf(stderr, "morvelt-cloud-upload: the tokens could not be stored\n");
            return 1;
        }
        GoogleDriveService::shared()->upload(file, name, "root", std::nullopt,
                                             [&](const std::optional<std::string>& id) {
                                                 uploaded = id.has_value();
                                                 if (!uploaded) failure = "Drive refused the upload";
                                                 RunLoop::main().stop();
                                             });
    }
    RunLoop::main().run();
    if (!uploaded) {
        std::fprintf(stderr, "morvelt-cloud-upload: %s\n", failure.c_str());
        return 1;
    }
    std::printf("uploaded\n");
    return 0;
}
