/*
 * Builds one test fixture per cloud store. Each constructor fills a loopback server with one file
 * to list and layers settings over the application's own that point it at that server. signIn puts
 * credentials where the application reads them, and setSpace passes a quota on to the fake. The
 * case table pairs each fixture's factory with its row title, listed file and snapshot name.
 */
#include "app/tests/StoresUnderTest.h"

#include "cloud/box/BoxAccount.h"
#include "cloud/common/CloudCall.h"
#include "cloud/dropbox/DropboxSession.h"
#include "cloud/gdrive/GoogleAuthorization.h"
#include "shell/YandexSignIn.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/URL.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace morvelt::testing {

YandexUnderTest::YandexUnderTest()
{
    // With no server, no file is written and no settings are added; fault() then carries the
    // server's output.
    if (!server_.running()) return;
    (void)FileManager::writeAtomically(server_.folder() + "/from-webdav.txt", "Y");
    settings_.add({{"YANDEX_WEBDAV_ENDPOINT", server_.baseURL()},
                   {"YANDEX_WEB_DOMAIN", "disk.test"},
                   {"YANDEX_CLIENT_ID", "0123456789abcdef0123456789abcdef"},
                   {"YANDEX_AUTHORIZE_ENDPOINT", "https://127.0.0.1:9/authorize"}});
}

std::string YandexUnderTest::fault() const
{
    // An empty string means the server is up, as the base class expects.
    return server_.running() ? std::string() : "rclone did not start: " + server_.output();
}

// The sign-in return keeps the authorization in the keychain; rclone takes Basic "u:p".
void YandexUnderTest::signIn()
{
    // A failed ASSERT here records a fatal failure and returns from signIn only, so the caller has
    // to check for it.
    ASSERT_TRUE(Keychain::shared()->replace(YandexSignIn::keychainItem, "Basic dTpw"));
}

// settings_ is built from the fake's settings, so server_ must be declared before settings_, as it
// is in the class.
DropboxUnderTest::DropboxUnderTest() : settings_(server_.settings())
{
    settings_.add({{"DROPBOX_WEB_DOMAIN", "dropbox.test"}});
    server_.putFile("/from-dropbox.txt", "D");
}

// The session's own flow: the authorize page answers with a code at once, which the return hands on.
void DropboxUnderTest::signIn()
{
    auto session = DropboxSession::shared();
    // link only records the authorize URL here; the test then fetches that URL itself.
    session->link(); // the authorize page is followed here, whether a system browser opened it or not
    ASSERT_FALSE(session->lastAuthorizeURL().empty());
    std::optional<CloudAnswer> answer;
    // `call` stays alive until the answer arrives because the callback writes the local `answer`
    // by reference.
    auto call =
        CloudCall::start(URLRequest(session->lastAuthorizeURL()), {}, {}, [&](const CloudAnswer& a) { answer = a; });
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
    // The authorize page answers with a redirect whose Location is the return URL. A missing
    // header becomes an empty string, which the next ASSERT stops on if it does not parse.
    auto back = URL::parse(answer->response.value("Location").value_or(""));
    ASSERT_TRUE(back);
    ASSERT_TRUE(session->handleOpenURL(*back));
    // Linking finishes after the return URL is handled, so the run loop is pumped until the
    // session reports it.
    ASSERT_TRUE(NetworkTestContext::runUntil([&] { return session->isLinked(); }));
}

bool DropboxUnderTest::setSpace(int64_t total, int64_t used)
{
    // The fake always reports a quota, so this always answers true.
    server_.setSpace(uint64_t(total), uint64_t(used));
    return true;
}

BoxUnderTest::BoxUnderTest() : settings_(box_.settings())
{
    settings_.add({{"BOX_WEB_DOMAIN", "box.test"}});
    box_.add("0", "from-box.txt", "file", "B");
}

void BoxUnderTest::signIn()
{
    // The fake issues the tokens itself, so it accepts them on later calls.
    auto [access, refresh] = box_.issueTokens();
    ASSERT_TRUE(BoxAccount::save({"42", "me@example.org", "Me"}, {access, refresh}));
}

bool BoxUnderTest::setSpace(int64_t total, int64_t used)
{
    box_.setSpace(total, used);
    return true;
}

DriveUnderTest::DriveUnderTest() : settings_(drive_.settings())
{
    settings_.add({{"GOOGLE_DRIVE_WEB_DOMAIN", "drive.test"}});
    drive_.add("root", "from-drive.txt", "text/plain", "G");
}

void DriveUnderTest::signIn()
{
    auto [access, refresh] = drive_.issueTokens();
    ASSERT_TRUE(GoogleAuthorization::store({access, refresh}));
}

bool DriveUnderTest::setSpace(int64_t total, int64_t used)
{
    // The fake takes its quota as decimal text, so 5000 becomes "5000".
    drive_.setQuota(std::to_string(total), std::to_string(used));
    return true;
}

std::ostream& operator<<(std::ostream& out, const StoreCase& c)
{
    // Prints the case's name, which gtest uses when it shows a parameter.
    return out << c.name;
}

// Kept apart from quotaCases because its server reports no quota.
const StoreCase yandexCase{"YandexDiskOverRclone", "Yandex Disk", "from-webdav.txt", "end-to-end-yandex",
                           [] { return std::make_unique<YandexUnderTest>(); }};
// Each factory builds a new fixture, so every test gets its own server and settings.
const StoreCase quotaCases[3] = {
    {"Dropbox", "Dropbox", "from-dropbox.txt", "end-to-end-dropbox",
     [] { return std::make_unique<DropboxUnderTest>(); }},
    {"Box", "Box", "from-box.txt", "end-to-end-box", [] { return std::make_unique<BoxUnderTest>(); }},
    {"GoogleDrive", "Google Drive", "from-drive.txt", "end-to-end-google-drive",
     [] { return std::make_unique<DriveUnderTest>(); }},
};

} // namespace morvelt::testing
