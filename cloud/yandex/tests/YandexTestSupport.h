#pragma once

#include "browser/tests/BrowserTestSupport.h"
#include "browser/tests/FolderTestSupport.h"
#include "cloud/webdav/WebDavClient.h"
#include "cloud/yandex/YandexAuthorization.h"
#include "cloud/yandex/YandexDiskVC.h"
#include "shell/YandexSignIn.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/Reachability.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Label.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <memory>
#include <string>
#include <vector>

namespace morvelt::testing {

// The Yandex Disk browser with its hand-overs to the base operations recorded instead of done:
// "open <copy>", "save <copy>", "preview <copy>", "mail <copy>|<copy>".
class RecordingYandexDiskVC : public YandexDiskVC {
public:
    static std::shared_ptr<RecordingYandexDiskVC> create()
    {
        auto browser = std::make_shared<RecordingYandexDiskVC>();
        auto root = FileObject::folderWithPath("/");
        root->setDisplayName("Yandex");
        browser->setRootFolder(root);
        browser->setIsMaster(true);
        return browser;
    }

    std::vector<std::string> handedOver;

protected:
    void openLocalCopy(const std::shared_ptr<FileObject>& copy, const Rect&) override
    {
        handedOver.push_back("open " + *copy->path());
    }
    void saveLocalCopy(const std::shared_ptr<FileObject>& copy) override
    {
        handedOver.push_back("save " + *copy->path());
    }
    void previewLocalCopy(const std::shared_ptr<FileObject>& copy) override
    {
        handedOver.push_back("preview " + *copy->path());
    }
    void mailLocalCopies(const FileSet& copies) override
    {
        std::string line = "mail";
        for (const auto& copy : copies) line += (line == "mail" ? " " : "|") + *copy->path();
        handedOver.push_back(line);
    }
};

// What every Yandex Disk browser test has around it: a network context (container, test CA), the
// settings of the service pointing at `endpoint`, a memory keychain holding `authorization`, a manual
// reachability source, a recorded system browser and, once `open()` ran, the browser on a master stack.
class YandexFixture {
public:
    static constexpr const char* clientID = "0123456789abcdef0123456789abcdef";
    static constexpr const char* webDomain = "disk.test";

    YandexFixture(const std::string& endpoint, const std::string& authorization) :
        endpointSetting_("YANDEX_WEBDAV_ENDPOINT", endpoint),
        domainSetting_("YANDEX_WEB_DOMAIN", webDomain),
        clientSetting_("YANDEX_CLIENT_ID", clientID),
        authorizeSetting_("YANDEX_AUTHORIZE_ENDPOINT", "https://127.0.0.1:9/authorize")
    {
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        YandexAuthorization::clear();
        YandexSignIn::cancel();
        if (!authorization.empty()) (void)Keychain::shared()->replace(YandexSignIn::keychainItem, authorization);
        Reachability::setSourceForTesting(reachability);
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            browserLaunches.push_back(argv.empty() ? std::string() : argv.back());
            return true;
        });
    }
    ~YandexFixture()
    {
        environment.reset();
        SystemBrowser::setLauncherForTesting(nullptr);
        Reachability::setSourceForTesting(nullptr);
        YandexAuthorization::clear();
        YandexSignIn::cancel();
        Keychain::setShared(nullptr);
    }

    // Pushes a new browser and waits for its first listing (or its failure).
    void open(DriverOptions options = Driver::pad())
    {
        browser = RecordingYandexDiskVC::create();
        environment = std::make_unique<BasicBrowserEnvironment<RecordingYandexDiskVC>>(options, browser);
        settle();
    }

    // Runs until nothing is outstanding: no batch, no listing, no download, no request of the client.
    bool settle()
    {
        return context.runUntil([this] {
            return browser->progressActionCounter() == 0 && !browser->listingInFlight() &&
                browser->downloadsInFlight() == 0 && browser->wdClient()->connectionCount() == 0;
        });
    }

    // The current listing, sorted, folders with a closing "/".
    std::string listed() const { return markedListing(*browser); }

    std::string quickMessage() const { return environment->quickMessage->label()->text(); }
    bool overlayShowing() const { return environment->hud->isShowing(); }

    NetworkTestContext context;
    std::shared_ptr<ManualReachabilitySource> reachability = std::make_shared<ManualReachabilitySource>(1);
    std::vector<std::string> browserLaunches;
    std::shared_ptr<RecordingYandexDiskVC> browser;
    std::unique_ptr<BasicBrowserEnvironment<RecordingYandexDiskVC>> environment;

private:
    ScopedSetting endpointSetting_, domainSetting_, clientSetting_, authorizeSetting_;
};

// "Basic " and base64 of "u:p": what the WebDAV test servers take (sent unchanged, as a token is).
inline constexpr const char* basicAuthorization = "Basic dTpw";

} // namespace morvelt::testing
