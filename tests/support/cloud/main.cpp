// morvelt-fake-cloud: the fake Dropbox, Box and Google Drive of the tests in one process, for runs of
// the application by hand. Prints the settings that point the application at them (the test CA as
// CA_BUNDLE, each store's hosts, sign-in pages and credentials) as MORVELT_SETTING_ lines a shell can
// export, then serves until its standard input closes. Each store signs in through its own screen: the
// authorize pages send the browser straight back with a code that the token endpoints take.
#include "cloud/box/tests/FakeBox.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "tests/support/cloud/FakeDropbox.h"

#include <iostream>
#include <string>

using namespace morvelt::testing;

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

    for (const auto& settings : {caBundleSettings(), dropbox.settings(), box.settings(), drive.settings()})
        printSettings(std::cout, settings);
    // The Dropbox store's files (benchmark scripts compare what arrived there).
    std::cout << "# store folder: " << dropbox.storeFolder() << "\n"
              << "# serving until standard input closes" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {}
    return 0;
}
