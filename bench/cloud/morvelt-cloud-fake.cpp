// morvelt-cloud-fake box|drive: the fake Box or Google Drive of the tests in a process of its own, for
// the transfer benchmark. Prints the settings that point the application (or morvelt-cloud-transfer) at it,
// with the test CA as CA_BUNDLE, a signed-in token pair and its store folder, then serves until its
// standard input closes.
#include "cloud/box/tests/FakeBox.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "tests/support/servers/TestCertificates.h"

#include <iostream>
#include <memory>
#include <string>

using namespace morvelt::testing;

namespace {

void printSetting(const std::string& name, const std::string& value)
{
    std::cout << "MORVELT_SETTING_" << name << "=" << value << "\n";
}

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
    printSetting("CA_BUNDLE", TestCertificates::shared().caFile);
    if (service == "box") {
        auto box = std::make_unique<FakeBox>();
        const auto endpoints = box->endpoints();
        printSetting("BOX_API2_HOST", endpoints.api);
        printSetting("BOX_UPLOAD_HOST", endpoints.upload);
        printSetting("BOX_AUTHORIZE_ENDPOINT", endpoints.authorize);
        printSetting("BOX_TOKEN_ENDPOINT", endpoints.token);
        printSetting("BOX_API_KEY", FakeBox::apiKey);
        printSetting("BOX_CLIENT_SECRET", FakeBox::clientSecret);
        printTokens(box->issueTokens());
        server = std::move(box);
    } else if (service == "drive") {
        auto drive = std::make_unique<FakeDrive>();
        const auto endpoints = drive->endpoints();
        printSetting("GOOGLE_DRIVE_API_HOST", endpoints.api);
        printSetting("GOOGLE_AUTHORIZE_ENDPOINT", endpoints.authorize);
        printSetting("GOOGLE_TOKEN_ENDPOINT", endpoints.token);
        printSetting("GOOGLE_CLIENT_ID", FakeDrive::clientID);
        printSetting("GOOGLE_CLIENT_SECRET", FakeDrive::clientSecret);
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
