// The session's sign-in return for an app key with capital letters: URL schemes compare without case,
// and the desktop may hand the scheme over in any case.
#include "cloud/common/CloudCall.h"
#include "cloud/dropbox/DropboxSession.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/URL.h"
#include "platform/net/OAuth2.h"
#include "platform/services/SystemBrowser.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

namespace morvelt::testing {
namespace {

TEST(DropboxSession, TakesItsReturnWhateverTheCaseOfTheScheme)
{
    NetworkTestContext context;
    FakeDropbox server("TestKey");
    server.installSettings();
    Keychain::setShared(std::make_shared<MemoryKeychain>());
    OAuth2::resetStatesForTesting();
    std::vector<std::string> opened;
    SystemBrowser::setLauncherForTesting([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
    });
    auto session = DropboxSession::create("TestKey", "secret", true);

    for (const std::string scheme : {"db-TestKey", "db-testkey", "DB-TESTKEY"}) {
        SCOPED_TRACE(scheme);
        ASSERT_TRUE(session->link());
        // The service sends the browser back to the redirect URI as the application gave it.
        std::optional<CloudAnswer> answer;
        auto call = CloudCall::start(URLRequest(opened.back()), {}, {}, [&](const CloudAnswer& a) { answer = a; });
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        const std::string back = answer->response.value("Location").value_or("");
        ASSERT_TRUE(back.starts_with("db-TestKey://2/token?")) << back;
        EXPECT_TRUE(session->handleOpenURL(*URL::parse(scheme + back.substr(back.find("://")))));
        EXPECT_TRUE(NetworkTestContext::runUntil([&] { return session->isLinked(); }));
        session->unlink();
    }
    EXPECT_FALSE(session->handleOpenURL(*URL::parse("db-TestKeys://2/token?code=a&state=b")));
    EXPECT_FALSE(session->handleOpenURL(*URL::parse("db-otherkey://2/token?code=a&state=b")));
    SystemBrowser::setLauncherForTesting(nullptr);
    Keychain::setShared(nullptr);
}

} // namespace
} // namespace morvelt::testing
