// morvelt-fake-cloud: the fake Dropbox, Box and Google Drive of the tests in one process, for runs of
// the application by hand. Prints the settings that point the application at them (the test CA as
// CA_BUNDLE, each store's hosts, sign-in pages and credentials) as MORVELT_SETTING_ lines a shell can
// export, then serves until its standard input closes. Each store signs in through its own screen: the
// authorize pages send the browser straight back with a code that the token endpoints take.
#include "cloud/box/tests/FakeBox.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/servers/TestCertificates.h"

#include <iostream>
#include <string>

using namespace morvelt::testing;

namespace {

void printSetting(const std::string& name, const std::string& value)
{
    std::cout << "MORVELT_SETTING_" << name << "=" << value << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string appKey = argc > 1 ? argv[1] : "testkey";
    FakeDropbox dropbox(appKey);
    FakeBox box;
    FakeDrive drive;
    // Something to see on each store's first listing.
    dropbox.putFile("/Welcome.txt", "Hello from the fake Dropbox\n");
    dropbox.makeFolder("/Photos");
    box.add(box.add("0", "Documents", "folder"), "Welcome.txt", "file", "Hello from the fake Box\n");
    drive.add("root", "Welcome.txt", "text/plain", "Hello from the fake Google Drive\n");
    drive.add("root", "Shared", "application/vnd.google-apps.folder");

    printSetting("CA_BUNDLE", TestCertificates::shared().caFile);
    const std::string dropboxBase = dropbox.baseURL();
    printSetting("DROPBOX_APP_KEY", appKey);
    printSetting("DROPBOX_AUTHORIZE_ENDPOINT", dropboxBase + "/oauth2/authorize");
    printSetting("DROPBOX_TOKEN_ENDPOINT", dropboxBase + "/oauth2/token");
    printSetting("DROPBOX_API_HOST", dropboxBase);
    printSetting("DROPBOX_CONTENT_HOST", dropboxBase);
    const auto boxEndpoints = box.endpoints();
    printSetting("BOX_API_HOST", box.apiHost());
    printSetting("BOX_API2_HOST", boxEndpoints.api);
    printSetting("BOX_UPLOAD_HOST", boxEndpoints.upload);
    printSetting("BOX_AUTHORIZE_ENDPOINT", boxEndpoints.authorize);
    printSetting("BOX_TOKEN_ENDPOINT", boxEndpoints.token);
    printSetting("BOX_API_KEY", FakeBox::apiKey);
    printSetting("BOX_CLIENT_SECRET", FakeBox::clientSecret);
    const auto driveEndpoints = drive.endpoints();
    printSetting("GOOGLE_DRIVE_API_HOST", driveEndpoints.api);
    printSetting("GOOGLE_AUTHORIZE_ENDPOINT", driveEndpoints.authorize);
    printSetting("GOOGLE_TOKEN_ENDPOINT", driveEndpoints.token);
    printSetting("GOOGLE_SCOPE_HOST", driveEndpoints.scopeHost);
    printSetting("GOOGLE_CLIENT_ID", FakeDrive::clientID);
    printSetting("GOOGLE_CLIENT_SECRET", FakeDrive::clientSecret);
    printSetting("GOOGLE_CONTENT_ORIGINS", driveEndpoints.api);
    // The Dropbox store's files (benchmark scripts compare what arrived there).
    std::cout << "# store folder: " << dropbox.storeFolder() << "\n"
              << "# serving until standard input closes" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {}
    return 0;
}
