// morvelt-fake-cloud: the fake Dropbox service for runs by hand. Prints the settings that point the
// application at it (with the test CA as CA_BUNDLE), then serves until its standard input closes.
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/servers/TestCertificates.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const std::string appKey = argc > 1 ? argv[1] : "testkey";
    morvelt::testing::FakeDropbox server(appKey);
    const std::string base = server.baseURL();
    std::cout << "MORVELT_SETTING_CA_BUNDLE=" << morvelt::testing::TestCertificates::shared().caFile << "\n"
              << "MORVELT_SETTING_DROPBOX_APP_KEY=" << appKey << "\n"
              << "MORVELT_SETTING_DROPBOX_AUTHORIZE_ENDPOINT=" << base << "/oauth2/authorize\n"
              << "MORVELT_SETTING_DROPBOX_TOKEN_ENDPOINT=" << base << "/oauth2/token\n"
              << "MORVELT_SETTING_DROPBOX_API_HOST=" << base << "\n"
              << "MORVELT_SETTING_DROPBOX_CONTENT_HOST=" << base << "\n"
              << "# store folder: " << server.storeFolder() << "\n"
              << "# serving until standard input closes" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {}
    return 0;
}
