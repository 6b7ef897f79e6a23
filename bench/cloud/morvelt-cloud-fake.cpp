// morvelt-cloud-fake box|drive: the fake Box or Google Drive of the tests in a process of its own, for
// the transfer benchmark. Prints the settings that point the application (or morvelt-cloud-transfer) at it,
// with the test CA as CA_BUNDLE, a signed-in token pair and its store folder, then serves until its
// standard input closes.
#include "cloud/box/tests/FakeBox.h"
#include "cloud/gdrive/tests/FakeDrive.h"

#include <iostream>
#include <memory>
#include <string>

using namespace morvelt::testing;

namespace {

void printTokens(const std::pair<std::string, std::string>& tokens)
{
    std::cout << "MORVELT_BENCH_ACCESS_TOKEN=" << tokens.first << "\n"
              << "MORVELT_BENCH_REFRESH_TOKEN=" << tokens.second << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string service = argc == 2 ? argv[1] : "";
    std::unique_ptr<FakeCloudServer> server;
    printSettings(std::cout, caBundleSettings());
    if (service == "box") {
        auto box = std::make_unique<FakeBox>();
        printSettings(std::cout, box->settings());
        printTokens(box->issueTokens());
        server = std::move(box);
    } else if (service == "drive") {
        auto drive = std::make_unique<FakeDrive>();
        printSettings(std::cout, drive->settings());
        printTokens(drive->issueTokens());
        server = std::move(drive);
    } else {
        std::cerr << "usage: morvelt-cloud-fake box|drive\n";
        return 2;
    }
    std::cout << "# store folder: " << server->storeFolder() << "\n"
              << "# serving until standard input closes" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {}
    return 0;
}
