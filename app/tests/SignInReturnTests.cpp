// Sign-in returns of the four stores, each against its own server: a return that carries the pending
// sign-in's state is taken once. An `error` return ends the attempt and the user is told; a later return
// with the same state, an error or a good code, is refused and starts no token exchange.
#include "app/Screens.h"

#include "browser/tests/BrowserTestSupport.h"
#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxClient.h"
#include "cloud/box/BoxVC.h"
#include "cloud/box/tests/FakeBox.h"
#include "cloud/common/CloudCall.h"
#include "cloud/dropbox/DropboxSession.h"
#include "cloud/gdrive/GoogleDriveService.h"
#include "cloud/gdrive/GoogleDriveVC.h"
#include "cloud/gdrive/tests/FakeDrive.h"
#include "cloud/yandex/YandexAuthorization.h"
#include "core/FileObject.h"
#include "shell/Notifications.h"
#include "shell/YandexSignIn.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/OAuth2.h"
#include "platform/net/Reachability.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/servers/LoopbackGet.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace morvelt::testing {
namespace {

constexpr const char* yandexClient = "0123456789abcdef0123456789abcdef";

// One store's browser, opened signed out through the application's screens, with the store's server, a
// recorded system browser, a memory keychain and a connection that is there.
struct SignInFixture {
    SignInFixture()
    {
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        OAuth2::resetStatesForTesting();
        Reachability::setSourceForTesting(reachability);
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            launches.push_back(argv.empty() ? std::string() : argv.back());
            return browserStarts;
        });
        yandexObserver = NotificationCenter::defaultCenter().observe(
            YANDEX_TOKEN_NOTIFICATION, [this](const Notification&) { ++yandexTokenNotices; });
    }
    ~SignInFixture()
    {
        environment.reset();
        browser.reset();
        SystemBrowser::setLauncherForTesting(nullptr);
        Reachability::setSourceForTesting(nullptr);
        DropboxSession::setShared(nullptr);
        BoxClient::setSharedForTesting(nullptr);
        GoogleDriveService::setSharedForTesting(nullptr);
        YandexSignIn::cancel();
        YandexAuthorization::clear();
        Keychain::setShared(nullptr);
    }
    void set(const std::string& name, const std::string& value)
    {
        settings.push_back(std::make_unique<ScopedSetting>(name, value));
    }
    void open(FileSourceKind kind, std::shared_ptr<FileObject> root)
    {
        browser = Screens().browser(kind, std::move(root));
        ASSERT_TRUE(browser);
        browser->setIsMaster(true);
        environment = std::make_unique<BasicBrowserEnvironment<BasicVC>>(Driver::pad(), browser);
        environment->driver.advance(1); // a sign-in screen is presented and opens the system browser
    }
    // The query pairs of the page the system browser was last sent to.
    QueryPairs lastPage() const { return launches.empty() ? QueryPairs{} : OAuth2::queryParameters(launches.back()); }
    std::string pageValue(const std::string& name) const { return OAuth2::value(lastPage(), name).value_or(""); }
    uint16_t loopbackPort() const
    {
        auto redirect = URL::parse(pageValue("redirect_uri"));
        return redirect && redirect->port() ? uint16_t(*redirect->port()) : 0;
    }

    // What the user was told: the quick message and the message of each alert on the window.
    std::string told() const
    {
        std::vector<std::string> texts;
        if (auto text = environment->quickMessage->label()->text(); !text.empty()) texts.push_back(text);
        for (auto& alert : alerts()) texts.push_back(alert->message());
        std::string out;
        for (auto& text : texts) out += (out.empty() ? "" : " | ") + text;
        return out;
    }
    void forgetWhatWasTold()
    {
        environment->quickMessage->label()->setText({});
        for (auto& alert : alerts()) alert->dismissWithClickedButtonIndex(0, false);
        environment->driver.advance(1);
    }
    std::vector<std::shared_ptr<AlertView>> alerts() const
    {
        std::vector<std::shared_ptr<AlertView>> found;
        std::function<void(const View&)> find = [&](const View& view) {
            for (auto& sub : view.subviews()) {
                if (auto alert = std::dynamic_pointer_cast<AlertView>(sub)) found.push_back(alert);
                find(*sub);
            }
        };
        find(environment->driver.window());
        return found;
    }

    NetworkTestContext context;
    std::shared_ptr<ManualReachabilitySource> reachability = std::make_shared<ManualReachabilitySource>(1);
    std::vector<std::string> launches;
    bool browserStarts = true; // whether the system browser can be started
    std::vector<std::unique_ptr<ScopedSetting>> settings;
    std::unique_ptr<FakeDropbox> dropbox;
    std::unique_ptr<FakeBox> box;
    std::unique_ptr<FakeDrive> drive;
    std::string goodCode; // a code the store's token endpoint would take for this sign-in
    int yandexTokenNotices = 0;
    NotificationToken yandexObserver;
    std::shared_ptr<BasicVC> browser;
    std::unique_ptr<BasicBrowserEnvironment<BasicVC>> environment;
};

// How a store's sign-in is started and answered. `start` opens the store's browser signed out and
// answers the state its sign-in sent. `deliver` brings a return with that state and `pairs` back the
// way the store takes it (the URL hand-over, or the loopback listener) and answers whether it was
// taken. `exchanges` counts what a taken code or token did: token requests at the server, or tokens
// stored.
struct StoreSignIn {
    const char* name;
    std::function<std::string(SignInFixture&)> start;
    std::function<bool(SignInFixture&, const std::string& state, const std::string& pairs)> deliver;
    std::function<size_t(const SignInFixture&)> exchanges;
    std::string told; // what the user is told of an error return
};

bool handOver(const std::string& url)
{
    const bool taken = Application::shared().handleOpenURL(url);
    RunLoop::main().drain();
    return taken;
}

// A loopback return: taken when the listener answers it with 200.
bool getLoopback(SignInFixture& f, uint16_t port, const std::string& path, const std::string& state,
                 const std::string& pairs)
{
    const int status = getFromLoopback(port, path + "?state=" + state + "&" + pairs);
    if (status == 200) {
        EXPECT_TRUE(f.context.runUntil([&] { return !f.alerts().empty(); }));
    }
    RunLoop::main().drain();
    f.environment->driver.advance(1);
    return status == 200;
}

std::vector<StoreSignIn> signInStores()
{
    return {
        {"Dropbox",
         [](SignInFixture& f) {
             f.dropbox = std::make_unique<FakeDropbox>("testkey");
             for (auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                      {"DROPBOX_AUTHORIZE_ENDPOINT", f.dropbox->baseURL() + "/oauth2/authorize"},
                      {"DROPBOX_TOKEN_ENDPOINT", f.dropbox->baseURL() + "/oauth2/token"},
                      {"DROPBOX_API_HOST", f.dropbox->baseURL()},
                      {"DROPBOX_CONTENT_HOST", f.dropbox->baseURL()},
                      {"DROPBOX_APP_KEY", "testkey"},
                      {"DROPBOX_WEB_DOMAIN", "dropbox.test"}})
                 f.set(name, value);
             DropboxSession::setShared(nullptr); // made again from these settings
             f.open(FileSourceKind::Dropbox, FileObject::folderWithPath("/"));
             // The service's authorize page grants a code; the return carrying it is kept for later.
             std::optional<CloudAnswer> answer;
             auto call =
                 CloudCall::start(URLRequest(f.launches.at(0)), {}, {}, [&](const CloudAnswer& a) { answer = a; });
             EXPECT_TRUE(f.context.runUntil([&] { return answer.has_value(); }));
             const auto granted = OAuth2::queryParameters(answer->response.value("Location").value_or(""));
             f.goodCode = OAuth2::value(granted, "code").value_or("");
             return f.pageValue("state");
         },
         [](SignInFixture&, const std::string& state, const std::string& pairs) {
             return handOver("db-testkey://2/token?" + pairs + "&state=" + state);
         },
         [](const SignInFixture& f) { return f.dropbox->callCount("/oauth2/token"); }, "Need authorization"},
        {"Yandex Disk",
         [](SignInFixture& f) {
             f.set("YANDEX_CLIENT_ID", yandexClient);
             f.set("YANDEX_AUTHORIZE_ENDPOINT", "https://127.0.0.1:9/authorize");
             f.set("YANDEX_WEBDAV_ENDPOINT", "https://127.0.0.1:9");
             f.set("YANDEX_WEB_DOMAIN", "disk.test");
             YandexAuthorization::clear();
             auto root = FileObject::folderWithPath("/");
             root->setDisplayName("Yandex");
             f.open(FileSourceKind::YandexDisk, root);
             f.goodCode = "yandex-token";
             return f.pageValue("state");
         },
         [](SignInFixture&, const std::string& state, const std::string& pairs) {
             return handOver(std::string("yandex-") + yandexClient + "://token#" + pairs + "&state=" + state);
         },
         [](const SignInFixture& f) { return size_t(f.yandexTokenNotices) + (YandexSignIn::storedToken() ? 1 : 0); },
         "Need authorization"},
        {"Box",
         [](SignInFixture& f) {
             f.box = std::make_unique<FakeBox>();
             const auto endpoints = f.box->endpoints();
             for (auto& [name, value] :
                  std::vector<std::pair<std::string, std::string>>{{"BOX_API_HOST", f.box->apiHost()},
                                                                   {"BOX_API2_HOST", endpoints.api},
                                                                   {"BOX_UPLOAD_HOST", endpoints.upload},
                                                                   {"BOX_AUTHORIZE_ENDPOINT", endpoints.authorize},
                                                                   {"BOX_TOKEN_ENDPOINT", endpoints.token},
                                                                   {"BOX_API_KEY", FakeBox::apiKey},
                                                                   {"BOX_CLIENT_SECRET", FakeBox::clientSecret},
                                                                   {"BOX_REDIRECT_URI", "http://127.0.0.1:0/box"},
                                                                   {"BOX_WEB_DOMAIN", "box.test"}})
                 f.set(name, value);
             BoxClient::setSharedForTesting(BoxClient::create(endpoints, {FakeBox::apiKey, FakeBox::clientSecret}));
             f.open(FileSourceKind::Box, FileObject::folderWithID("0", "Box"));
             f.goodCode = FakeBox::acceptedCode;
             return f.pageValue("state");
         },
         [](SignInFixture& f, const std::string& state, const std::string& pairs) {
             return getLoopback(f, f.loopbackPort(), "/box", state, pairs);
         },
         [](const SignInFixture& f) { return f.box->callCount("/oauth2/token"); },
         "Wrong username/password. Please try again."},
        {"Google Drive",
         [](SignInFixture& f) {
             f.drive = std::make_unique<FakeDrive>();
             const auto endpoints = f.drive->endpoints();
             for (auto& [name, value] :
                  std::vector<std::pair<std::string, std::string>>{{"GOOGLE_DRIVE_API_HOST", endpoints.api},
                                                                   {"GOOGLE_AUTHORIZE_ENDPOINT", endpoints.authorize},
                                                                   {"GOOGLE_TOKEN_ENDPOINT", endpoints.token},
                                                                   {"GOOGLE_SCOPE_HOST", "https://scope.test"},
                                                                   {"GOOGLE_CLIENT_ID", FakeDrive::clientID},
                                                                   {"GOOGLE_CLIENT_SECRET", FakeDrive::clientSecret},
                                                                   {"GOOGLE_DRIVE_WEB_DOMAIN", "drive.test"},
                                                                   {"GOOGLE_CONTENT_ORIGINS", ""}})
                 f.set(name, value);
             GoogleDriveService::setSharedForTesting(
                 GoogleDriveService::create(endpoints, {FakeDrive::clientID, FakeDrive::clientSecret}));
             f.open(FileSourceKind::GoogleDrive, FileObject::folderWithID("root", "Google"));
             f.drive->expectChallenge(f.pageValue("code_challenge"));
             f.goodCode = FakeDrive::acceptedCode;
             return f.pageValue("state");
         },
         [](SignInFixture& f, const std::string& state, const std::string& pairs) {
             return getLoopback(f, f.loopbackPort(), "/", state, pairs);
         },
         [](const SignInFixture& f) { return f.drive->callCount("/token"); },
         "Wrong username/password. Please try again."},
    };
}

TEST(SignInReturn, AnErrorReturnEndsTheAttemptAndItsStateIsNotTakenAgain)
{
    for (const auto& store : signInStores()) {
        SCOPED_TRACE(store.name);
        SignInFixture f;
        const std::string state = store.start(f);
        ASSERT_FALSE(state.empty()) << "the sign-in page carries a state";
        ASSERT_EQ(f.launches.size(), 1u);
        ASSERT_FALSE(f.goodCode.empty());
        const std::string good =
            std::string(store.name) == "Yandex Disk" ? "access_token=" + f.goodCode : "code=" + f.goodCode;

        EXPECT_EQ(f.told(), "");
        EXPECT_TRUE(store.deliver(f, state, "error=access_denied")) << "the return of the pending sign-in";
        EXPECT_EQ(f.told(), store.told);
        EXPECT_EQ(store.exchanges(f), 0u);

        f.forgetWhatWasTold();
        for (const std::string& later : {std::string("error=access_denied"), good}) {
            SCOPED_TRACE(later);
            EXPECT_FALSE(store.deliver(f, state, later)) << "a used state is refused";
            EXPECT_EQ(store.exchanges(f), 0u) << "no token exchange";
            EXPECT_EQ(f.told(), "") << "nothing more is said";
        }
        EXPECT_EQ(f.launches.size(), 1u) << "no new sign-in was started";
    }
}

// Where the system browser cannot be started, each store says so rather than wait for a sign-in that
// cannot come, and "Try Again" opens the sign-in page again.
TEST(SignInReturn, ABrowserThatCannotStartIsToldAndTriedAgain)
{
    for (const auto& store : signInStores()) {
        SCOPED_TRACE(store.name);
        SignInFixture f;
        f.browserStarts = false;
        store.start(f);
        f.environment->driver.advance(1);
        ASSERT_EQ(f.launches.size(), 1u);
        EXPECT_EQ(f.told(), std::string("Morvelt could not start a web browser to sign in to ") + store.name + ".");
        auto alerts = f.alerts();
        ASSERT_EQ(alerts.size(), 1u);
        const int tryAgain = alerts[0]->firstOtherButtonIndex();
        ASSERT_EQ(alerts[0]->buttonTitleAtIndex(tryAgain), "Try Again");

        // It still cannot start: the user is told again.
        f.environment->driver.tap(*alerts[0]->buttons().at(size_t(tryAgain)));
        f.environment->driver.advance(1);
        EXPECT_EQ(f.launches.size(), 2u);
        ASSERT_EQ(f.alerts().size(), 1u);

        // Now it starts: the page is open and nothing more is said.
        f.browserStarts = true;
        f.environment->driver.tap(*f.alerts()[0]->buttons().at(size_t(tryAgain)));
        f.environment->driver.advance(1);
        EXPECT_EQ(f.launches.size(), 3u);
        EXPECT_EQ(f.told(), "");
    }
}

// The same through the real launch of xdg-open: one that finds no browser ends with a failure status.
TEST(SignInReturn, AnXdgOpenThatFindsNoBrowserIsTold)
{
    SignInFixture f;
    SystemBrowser::setLauncherForTesting(nullptr);
    const std::string bin = f.context.scratch() + "/bin";
    ASSERT_TRUE(FileManager::createFolder(bin));
    ASSERT_TRUE(FileManager::createNewFile(bin + "/xdg-open", "#!/bin/sh\necho \"no method available\" >&2\nexit 3\n"));
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));
    const auto yandex = signInStores().at(1);
    ASSERT_EQ(std::string(yandex.name), "Yandex Disk");
    yandex.start(f);
    EXPECT_TRUE(f.context.runUntil([&] { return !f.alerts().empty(); }, 20));
    EXPECT_EQ(f.told(), "Morvelt could not start a web browser to sign in to Yandex Disk.");
}

} // namespace
} // namespace morvelt::testing
