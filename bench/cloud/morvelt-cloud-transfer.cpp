// A command-line harness that moves one file through the Box or the Google Drive client, for the
// transfer benchmark (cloud-transfer-bench.sh):
//
//   morvelt-cloud-transfer box|drive put FILE NAME
//   morvelt-cloud-transfer box|drive get NAME FILE
//
// put: the file goes into the store's root folder as NAME, by the path the application takes: Box in
// parts with SHA-1 digests past 50 MiB, Drive in resumable 8 MiB chunks past 5 MiB. get: the root folder
// is listed and its file NAME is downloaded to FILE as the browsers do (Box by the redirect to its
// download host, Drive from the listed download URL). Endpoints and client credentials come from the
// MORVELT_SETTING_* variables as in the application, the signed-in token pair from
// MORVELT_BENCH_ACCESS_TOKEN and MORVELT_BENCH_REFRESH_TOKEN (kept in a keychain in memory). Prints
// "uploaded" or "downloaded"; a failure goes to stderr. Exit status 0 on success, 1 on failure, 2 for
// bad usage.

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
    std::fprintf(stderr,
                 "usage: morvelt-cloud-transfer box|drive put FILE NAME\n"
                 "       morvelt-cloud-transfer box|drive get NAME FILE\n");
    return 2;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Ends the run with `failure` (empty for success).
struct Outcome {
    std::string failure = "nothing happened";
    void end(std::string why)
    {
        failure = std::move(why);
        RunLoop::main().stop();
    }
};

void boxPut(const std::string& file, const std::string& name, Outcome& outcome)
{
    BoxClient::shared()->upload(file, name, "0", std::nullopt, [&outcome](int result) {
        outcome.end(result == BoxClient::success ? "" : "Box answered " + std::to_string(result));
    });
}

void boxGet(const std::string& name, const std::string& file, Outcome& outcome)
{
    BoxClient::shared()->listFolder("0", [&outcome, name, file](const auto& entries, int result) {
        if (!entries) return outcome.end("Box answered " + std::to_string(result) + " to the listing");
        for (const BoxEntry& entry : *entries) {
            if (entry.name != name || entry.isFolder()) continue;
            return BoxClient::shared()->download(entry.id, file, [&outcome](int result) {
                outcome.end(result == BoxClient::success ? "" : "Box answered " + std::to_string(result));
            });
        }
        outcome.end("no file " + name + " in the root folder");
    });
}

void drivePut(const std::string& file, const std::string& name, Outcome& outcome)
{
    GoogleDriveService::shared()->upload(
        file, name, "root", std::nullopt,
        [&outcome](const std::optional<std::string>& id) { outcome.end(id ? "" : "Drive refused the upload"); });
}

void driveGet(const std::string& name, const std::string& file, Outcome& outcome)
{
    GoogleDriveService::shared()->listFolder("root", [&outcome, name, file](const auto& items) {
        if (!items) return outcome.end("Drive refused the listing");
        for (const GoogleDriveItem& item : *items) {
            if (item.displayName != name || item.isFolder || !item.url) continue;
            return GoogleDriveService::shared()->fetch(
                *item.url, file, [&outcome](bool ok) { outcome.end(ok ? "" : "Drive refused the download"); });
        }
        outcome.end("no file " + name + " in the root folder");
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) return usage();
    const std::string service = argv[1], verb = argv[2], from = argv[3], to = argv[4];
    if ((service != "box" && service != "drive") || (verb != "put" && verb != "get")) return usage();

    ScratchContainer container("morvelt-cloud-transfer");
    Keychain::setShared(std::make_shared<MemoryKeychain>());
    const std::string access = environment("MORVELT_BENCH_ACCESS_TOKEN");
    const std::string refresh = environment("MORVELT_BENCH_REFRESH_TOKEN");
    Outcome outcome;
    if (service == "box") {
        if (!BoxAccount::save({"bench", "bench@example.org", "Bench"}, {access, refresh})) {
            std::fprintf(stderr, "morvelt-cloud-transfer: the account could not be saved\n");
            return 1;
        }
        if (verb == "put") boxPut(from, to, outcome);
        else boxGet(from, to, outcome);
    } else {
        if (!GoogleAuthorization::store({access, refresh})) {
            std::fprintf(stderr, "morvelt-cloud-transfer: the tokens could not be stored\n");
            return 1;
        }
        if (verb == "put") drivePut(from, to, outcome);
        else driveGet(from, to, outcome);
    }
    RunLoop::main().run();
    if (!outcome.failure.empty()) {
        std::fprintf(stderr, "morvelt-cloud-transfer: %s\n", outcome.failure.c_str());
        return 1;
    }
    std::printf(verb == "put" ? "uploaded\n" : "downloaded\n");
    return 0;
}
