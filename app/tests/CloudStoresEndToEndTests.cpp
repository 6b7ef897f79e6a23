// Each cloud store as a user meets it: the application launched with its own screens, the connection
// status read from the kernel's routes (nothing about it is set by the test), the store's server on
// loopback, a tap on the store's row of the home list, and the store's listing on screen. Only the
// sign-in is laid down beforehand, where the application keeps it. Where the machine has no default
// route, each test runs again alone in a network namespace that has one.

#include "app/Screens.h"
#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxClient.h"
#include "cloud/box/tests/FakeBox.h"
#include "cloud/common/CloudCall.h"
#include "cloud/dropbox/DropboxSession.h"
#include "cloud/gdrive/GoogleAuthorization.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "shell/AppDelegate.h"
#include "shell/YandexSignIn.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/OAuth2.h"
#include "platform/net/RouteReachabilitySource.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Application.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/driver/Driver.h"
#include "tests/support/screens/ScreenTestSupport.h"
#include "tests/support/servers/NetworkNamespace.h"
#include "tests/support/servers/NetworkTestContext.h"
#include "tests/support/servers/RcloneWebDavServer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace morvelt::testing {
namespace {

constexpr const char* inRoutedNamespace = "MORVELT_TEST_IN_ROUTED_NAMESPACE";

// Whether the running test goes on in this process: yes when the kernel's routes give a connection.
// Otherwise the test is run again alone in a network namespace with a default route through loopback
// (its result becomes this one's), or, where no namespace can be made, `skipReason` says why.
bool runsHere(std::string& skipReason)
{
    if (RouteReachabilitySource().status() != 0) return true;
    if (std::getenv(inRoutedNamespace)) {
        ADD_FAILURE() << "no connection status even in the namespace with a default route";
        return false;
    }
    if (auto reason = NetworkNamespace::unavailableReason()) {
        skipReason = "no default route here, and " + *reason;
        return false;
    }
    char self[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        ADD_FAILURE() << "cannot find this test program";
        return false;
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::printf("[ routes   ] no default route here: run again in a network namespace with one\n");
    auto run = NetworkNamespace::run({"link set lo up", "route add default dev lo"},
                                     {"env", std::string(inRoutedNamespace) + "=1", self,
                                      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                                     300);
    EXPECT_EQ(0, run.status) << "in a namespace with a default route:\n" << run.output;
    return false;
}

// Goes on with the test here, or returns once it ran elsewhere or was skipped.
#define GO_ON_WITH_A_DEFAULT_ROUTE()                                                                                   \
    do {                                                                                                               \
        std::string skipReason;                                                                                        \
        if (!runsHere(skipReason)) {                                                                                   \
            if (!skipReason.empty()) GTEST_SKIP() << skipReason;                                                       \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

// The application as main() launches it (its delegate over the application's screen maker), on a
// driver's window, in a fresh container, with a memory keychain and a system browser that opens
// nothing (a sign-in page asked for is recorded).
class LaunchedApplication {
public:
    LaunchedApplication()
    {
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            browserLaunches.push_back(argv.empty() ? std::string() : argv.back());
            return true;
        });
        // The stores' shared clients are made anew from the settings the test sets.
        BoxClient::setSharedForTesting(nullptr);
        GoogleDriveService::setSharedForTesting(nullptr);
        DropboxSession::setShared(nullptr);
        OAuth2::resetStatesForTesting();
    }
    ~LaunchedApplication()
    {
        driver_.reset();
        Application::shared().setDelegate({});
        appDelegate_.reset();
        BoxClient::setSharedForTesting(nullptr);
        GoogleDriveService::setSharedForTesting(nullptr);
        DropboxSession::setShared(nullptr);
        SystemBrowser::setLauncherForTesting(nullptr);
        Keychain::setShared(nullptr);
    }

    void launch()
    {
        driver_ = std::make_unique<Driver>(Driver::pad());
        appDelegate_ = AppDelegate::create(std::make_shared<Screens>());
        Application::shared().setDelegate(appDelegate_);
        appDelegate_->setWindow(driver_->windowPtr());
        Application::shared().finishLaunching();
        driver_->advance(1);
    }

    // Taps the home row named `row` and waits until a view showing `listedName` is on screen; answers
    // whether it came. A PNG of the screen goes to the snapshot folder.
    bool tapRowAndSeeListed(const std::string& row, const std::string& listedName, const std::string& snapshot)
    {
        auto cell = driver_->findByText(row);
        if (!cell) {
            ADD_FAILURE() << "no home row " << row << "\n" << driver_->describe();
            return false;
        }
        driver_->tap(*cell);
        driver_->advance(1);
        const bool listed = NetworkTestContext::runUntil(
            [&] {
                driver_->layout();
                auto shown = driver_->findByText(listedName);
                return shown && driver_->isOnScreen(*shown);
            },
            60);
        driver_->advance(1);
        useRendererForSnapshots();
        driver_->snapshot(snapshotPath(snapshot + ".png"));
        if (!listed) ADD_FAILURE() << listedName << " is not on screen:\n" << driver_->describe();
        return listed;
    }

    std::vector<std::string> browserLaunches;

private:
    std::unique_ptr<Driver> driver_;
    std::shared_ptr<AppDelegate> appDelegate_;
};

TEST(CloudStoresEndToEnd, YandexDiskListsFromTheHomeRowOverRclone)
{
    GO_ON_WITH_A_DEFAULT_ROUTE();
    NetworkTestContext context;
    RcloneWebDavServer server;
    ASSERT_TRUE(server.running()) << server.output();
    ASSERT_TRUE(FileManager::writeAtomically(server.folder() + "/from-webdav.txt", "Y"));
    ScopedSetting endpoint("YANDEX_WEBDAV_ENDPOINT", server.baseURL()), domain("YANDEX_WEB_DOMAIN", "disk.test"),
        client("YANDEX_CLIENT_ID", "0123456789abcdef0123456789abcdef"),
        authorize("YANDEX_AUTHORIZE_ENDPOINT", "https://127.0.0.1:9/authorize");
    LaunchedApplication app;
    // The sign-in return keeps the authorization in the keychain; rclone takes Basic "u:p".
    ASSERT_TRUE(Keychain::shared()->replace(YandexSignIn::keychainItem, "Basic dTpw"));
    app.launch();
    EXPECT_TRUE(app.tapRowAndSeeListed("Yandex Disk", "from-webdav.txt", "end-to-end-yandex"));
    EXPECT_TRUE(app.browserLaunches.empty()) << "no sign-in was asked for";
}

TEST(CloudStoresEndToEnd, DropboxListsFromTheHomeRow)
{
    GO_ON_WITH_A_DEFAULT_ROUTE();
    NetworkTestContext context;
    FakeDropbox server;
    server.installSettings();
    ScopedSetting domain("DROPBOX_WEB_DOMAIN", "dropbox.test");
    server.putFile("/from-dropbox.txt", "D");
    LaunchedApplication app;
    app.launch();
    // Signed in through the session's own flow: the authorize page answers with a code at once.
    auto session = DropboxSession::shared();
    ASSERT_TRUE(session->link());
    ASSERT_EQ(1u, app.browserLaunches.size());
    std::optional<CloudAnswer> answer;
    auto call =
        CloudCall::start(URLRequest(app.browserLaunches.back()), {}, {}, [&](const CloudAnswer& a) { answer = a; });
    ASSERT_TRUE(context.runUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(session->handleOpenURL(*URL::parse(answer->response.value("Location").value_or(""))));
    ASSERT_TRUE(context.runUntil([&] { return session->isLinked(); }));
    app.browserLaunches.clear();
    EXPECT_TRUE(app.tapRowAndSeeListed("Dropbox", "from-dropbox.txt", "end-to-end-dropbox"));
    EXPECT_TRUE(app.browserLaunches.empty()) << "no sign-in was asked for";
}

TEST(CloudStoresEndToEnd, BoxListsFromTheHomeRow)
{
    GO_ON_WITH_A_DEFAULT_ROUTE();
    NetworkTestContext context;
    FakeBox box;
    box.add("0", "from-box.txt", "file", "B");
    ScopedSetting settings[] = {
        {"BOX_API_HOST", box.apiHost()},
        {"BOX_API2_HOST", box.endpoints().api},
        {"BOX_UPLOAD_HOST", box.endpoints().upload},
        {"BOX_AUTHORIZE_ENDPOINT", box.endpoints().authorize},
        {"BOX_TOKEN_ENDPOINT", box.endpoints().token},
        {"BOX_API_KEY", FakeBox::apiKey},
        {"BOX_CLIENT_SECRET", FakeBox::clientSecret},
        {"BOX_WEB_DOMAIN", "box.test"},
    };
    LaunchedApplication app;
    auto [access, refresh] = box.issueTokens();
    ASSERT_TRUE(BoxAccount::save({"42", "me@example.org", "Me"}, {access, refresh}));
    app.launch();
    EXPECT_TRUE(app.tapRowAndSeeListed("Box", "from-box.txt", "end-to-end-box"));
    EXPECT_TRUE(app.browserLaunches.empty()) << "no sign-in was asked for";
}

TEST(CloudStoresEndToEnd, GoogleDriveListsFromTheHomeRow)
{
    GO_ON_WITH_A_DEFAULT_ROUTE();
    NetworkTestContext context;
    FakeDrive drive;
    drive.add("root", "from-drive.txt", "text/plain", "G");
    ScopedSetting settings[] = {
        {"GOOGLE_DRIVE_API_HOST", drive.endpoints().api},   {"GOOGLE_AUTHORIZE_ENDPOINT", drive.endpoints().authorize},
        {"GOOGLE_TOKEN_ENDPOINT", drive.endpoints().token}, {"GOOGLE_SCOPE_HOST", "https://scope.test"},
        {"GOOGLE_CLIENT_ID", FakeDrive::clientID},          {"GOOGLE_CLIENT_SECRET", FakeDrive::clientSecret},
        {"GOOGLE_DRIVE_WEB_DOMAIN", "drive.test"},          {"GOOGLE_CONTENT_ORIGINS", ""},
    };
    LaunchedApplication app;
    auto [access, refresh] = drive.issueTokens();
    ASSERT_TRUE(GoogleAuthorization::store({access, refresh}));
    app.launch();
    EXPECT_TRUE(app.tapRowAndSeeListed("Google Drive", "from-drive.txt", "end-to-end-google-drive"));
    EXPECT_TRUE(app.browserLaunches.empty()) << "no sign-in was asked for";
}

} // namespace
} // namespace morvelt::testing
