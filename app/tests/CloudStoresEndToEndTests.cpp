// Each cloud store as a user meets it: the application launched with its own screens, the connection
// status read from the kernel's routes (nothing about it is set by the test), the store's server on
// loopback, a tap on the store's row of the home list, and the store's listing on screen. Only the
// sign-in is laid down beforehand, where the application keeps it. Where the machine has no default
// route, each test runs again alone in a network namespace that has one. Every store runs through the same
// steps: a table gives each its server, settings and sign-in.

#include "app/Screens.h"
#include "app/tests/StoresUnderTest.h"
#include "cloud/box/BoxClient.h"
#include "browser/FileVC.h"
#include "core/ClipboardManager.h"
#include "core/FileSourceKind.h"
#include "cloud/dropbox/DropboxSession.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "cloud/yandex/YandexAuthorization.h"
#include "shell/AppDelegate.h"
#include "shell/YandexSignIn.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/OAuth2.h"
#include "platform/net/RouteReachabilitySource.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/cloud/FakeSettings.h"
#include "tests/support/driver/Driver.h"
#include "tests/support/screens/ScreenTestSupport.h"
#include "tests/support/servers/NetworkNamespace.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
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
        YandexAuthorization::clear();
    }
    ~LaunchedApplication()
    {
        driver_.reset();
        Application::shared().setDelegate({});
        appDelegate_.reset();
        BoxClient::setSharedForTesting(nullptr);
        GoogleDriveService::setSharedForTesting(nullptr);
        DropboxSession::setShared(nullptr);
        // The process keeps the Yandex Disk authorization it read: it goes with the keychain it came from,
        // or it would sign in the Yandex Disk browsers of every later test in this process.
        YandexAuthorization::clear();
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
        tap(*cell);
        const bool listed = seesOnScreen(listedName);
        driver_->advance(1);
        useRendererForSnapshots();
        driver_->snapshot(snapshotPath(snapshot + ".png"));
        if (!listed) ADD_FAILURE() << listedName << " is not on screen:\n" << driver_->describe();
        return listed;
    }

    void tap(const View& view)
    {
        driver_->tap(view);
        driver_->advance(1);
    }
    std::shared_ptr<View> find(const std::string& text) const { return driver_->findByText(text); }
    void advance(double seconds) { driver_->advance(seconds); }

    // Whether a view showing `text` comes on screen within the bounded wait.
    bool seesOnScreen(const std::string& text)
    {
        return NetworkTestContext::runUntil(
            [&] {
                driver_->layout();
                auto shown = driver_->findByText(text);
                return shown && driver_->isOnScreen(*shown);
            },
            60);
    }

    // The browser on top of the master pane.
    std::shared_ptr<FileVC> browser() const
    {
        return std::dynamic_pointer_cast<FileVC>(appDelegate_->masterNC()->topViewController());
    }

    std::string describe() const { return driver_->describe(); }

    std::vector<std::string> browserLaunches;

private:
    std::unique_ptr<Driver> driver_;
    std::shared_ptr<AppDelegate> appDelegate_;
};

// The store's server up, the application launched and signed in to it; `ready` says whether all went.
struct LaunchedStore {
    explicit LaunchedStore(const StoreCase& c, const std::function<void(StoreUnderTest&)>& beforeLaunch = {}) :
        store(c.make())
    {
        const std::string fault = store->fault();
        if (!fault.empty()) {
            ADD_FAILURE() << c.name << ": " << fault;
            return;
        }
        if (beforeLaunch) beforeLaunch(*store);
        app = std::make_unique<LaunchedApplication>();
        store->signIn();
        if (::testing::Test::HasFatalFailure()) return;
        app->browserLaunches.clear(); // a sign-in page the store's own flow asked for
        app->launch();
        ready = true;
    }

    NetworkTestContext context;
    std::unique_ptr<StoreUnderTest> store;
    std::unique_ptr<LaunchedApplication> app;
    bool ready = false;
};

class CloudStoresEndToEnd : public ::testing::TestWithParam<StoreCase> {};
class CloudStoresFreeSpace : public ::testing::TestWithParam<StoreCase> {};

TEST_P(CloudStoresEndToEnd, ListsFromTheHomeRow)
{
    GO_ON_WITH_A_DEFAULT_ROUTE();
    const StoreCase& c = GetParam();
    {
        LaunchedStore launched(c);
        ASSERT_TRUE(launched.ready);
        auto& app = *launched.app;
        EXPECT_TRUE(app.tapRowAndSeeListed(c.row, c.listed, c.snapshot));
        EXPECT_TRUE(app.browserLaunches.empty()) << "no sign-in was asked for";
    }
    // Left over, a sign-in would reach the Yandex Disk browsers of later tests in this process.
    EXPECT_EQ("", YandexAuthorization::value()) << "the sign-in outlived the application";
}

INSTANTIATE_TEST_SUITE_P(Stores, CloudStoresEndToEnd,
                         ::testing::Values(yandexCase, quotaCases[0], quotaCases[1], quotaCases[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// Every listing reads the quota anew, the one after an upload too: a paste from a local folder into
// the store shows the free space less what it uploaded. (rclone reports no quota: Yandex Disk is
// left out.)
TEST_P(CloudStoresFreeSpace, ReadAgainAfterAPasteIntoTheStore)
{
    GO_ON_WITH_A_DEFAULT_ROUTE();
    const StoreCase& c = GetParam();
    LaunchedStore launched(c, [](StoreUnderTest& store) { ASSERT_TRUE(store.setSpace(1000, 100)); });
    ASSERT_TRUE(launched.ready);
    auto& app = *launched.app;
    ASSERT_TRUE(app.tapRowAndSeeListed(c.row, c.listed, std::string(c.snapshot) + "-free-space"));
    EXPECT_TRUE(app.seesOnScreen("Free: 900 bytes")) << app.describe();

    const std::string here = launched.context.scratch();
    const std::string local = here + "/hundred.txt";
    ASSERT_TRUE(FileManager::writeAtomically(local, std::string(100, 'h')));
    FileSet files;
    files.insert(FileObject::fileWithPath(local));
    ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::LocalFolders, FileObject::folderWithPath(here));
    auto browser = app.browser();
    ASSERT_TRUE(browser);
    browser->prepareToPasteFromClipBoard();
    EXPECT_TRUE(app.seesOnScreen("hundred.txt")) << app.describe();
    EXPECT_TRUE(app.seesOnScreen("Free: 800 bytes")) << app.describe();
    ClipboardManager::sharedManager().resetForTesting();
}

INSTANTIATE_TEST_SUITE_P(Stores, CloudStoresFreeSpace, ::testing::ValuesIn(quotaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A WebDAV endpoint set to plain http is refused before anything goes out (that stays: the token
// would travel in clear), and the user is told so with the connection failure's message before the
// browser goes back, rather than being sent back in silence.
TEST(CloudStoresRefusals, YandexDiskOverPlainHttpSaysItCouldNotConnect)
{
    GO_ON_WITH_A_DEFAULT_ROUTE();
    NetworkTestContext context;
    ScopedFakeSettings settings({{"YANDEX_WEBDAV_ENDPOINT", "http://127.0.0.1:9"},
                                 {"YANDEX_WEB_DOMAIN", "disk.test"},
                                 {"YANDEX_CLIENT_ID", "0123456789abcdef0123456789abcdef"},
                                 {"YANDEX_AUTHORIZE_ENDPOINT", "https://127.0.0.1:9/authorize"}});
    LaunchedApplication app;
    ASSERT_TRUE(Keychain::shared()->replace(YandexSignIn::keychainItem, "Basic dTpw"));
    app.launch();
    auto row = app.find("Yandex Disk");
    ASSERT_TRUE(row);
    app.tap(*row);
    EXPECT_TRUE(app.seesOnScreen("Morvelt could not connect to disk.test")) << app.describe();
    EXPECT_TRUE(app.browserLaunches.empty()) << "no sign-in was asked for";
    app.advance(1.1);
    EXPECT_FALSE(app.browser()) << "the browser went back after the message";
}

} // namespace
} // namespace morvelt::testing
