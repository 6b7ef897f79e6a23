/*
 * Test support for the Box browser. RecordingBoxVC overrides the open, preview and mail hand-overs
 * to record one line each in handedOver instead of acting on them. BoxFixture builds the
 * surroundings: its ScopedSetting members point the Box hosts and keys at the fake, and its
 * constructor installs a memory keychain, saves a signed-in account unless asked not to, and swaps
 * the shared BoxClient, reachability source and system-browser launcher for test doubles. Tests
 * call open() to create the browser and its environment, then settle() after each step; the
 * destructor removes the shared doubles again.
 */
#pragma once

#include "browser/tests/BrowserTestSupport.h"
#include "browser/tests/FolderTestSupport.h"
#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxClient.h"
#include "cloud/box/BoxVC.h"
#include "cloud/box/tests/FakeBox.h"
#include "cloud/common/tests/CloudBrowserTestSupport.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Label.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace morvelt::testing {

// The Box browser with its hand-overs to the base operations recorded instead of done.
class RecordingBoxVC : public BoxVC {
public:
    // Roots the browser at folder id "0", the id tests add top-level fake items under, and makes
    // it the master browser.
    static std::shared_ptr<RecordingBoxVC> create()
    {
        auto browser = std::make_shared<RecordingBoxVC>();
        browser->setRootFolder(FileObject::folderWithID("0", "Box"));
        browser->setIsMaster(true);
        return browser;
    }
    // One entry per hand-over: "open <path>", "preview <path>" or "mail <names>".
    std::vector<std::string> handedOver;

protected:
    void openLocalCopy(const std::shared_ptr<FileObject>& copy, const Rect&) override
    {
        handedOver.push_back("open " + *copy->path());
    }
    void previewLocalCopy(const std::shared_ptr<FileObject>& copy) override
    {
        handedOver.push_back("preview " + *copy->path());
    }
    // Paths are sorted, then cut to their last component, so a mail of ".../c.txt" and ".../b.txt"
    // records "mail b.txt c.txt". A path without '/' makes rfind answer npos, and npos + 1 wraps
    // to 0, keeping the whole name.
    void mailLocalCopies(const FileSet& copies) override
    {
        std::vector<std::string> names;
        for (const auto& copy : copies) names.push_back(*copy->path());
        std::sort(names.begin(), names.end());
        std::string line = "mail";
        for (auto& name : names) line += " " + name.substr(name.rfind('/') + 1);
        handedOver.push_back(line);
    }
};

// What every Box browser test has around it: a network context, a FakeBox the settings and the shared
// client point at, a memory keychain (signed in unless asked otherwise), a manual reachability source,
// a recorded system browser and, once `open()` ran, the browser on a master stack.
class BoxFixture {
public:
    // The body runs after every member is built, so the settings and the fake are already in
    // place. signedIn=false leaves the keychain empty for the sign-in screen tests.
    explicit BoxFixture(bool signedIn = true)
    {
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        if (signedIn) {
            auto [access, refresh] = box.issueTokens();
            BoxAccount::save({"42", "me@example.org", "Me"}, {access, refresh});
        }
        BoxClient::setSharedForTesting(BoxClient::create(box.endpoints(), {FakeBox::apiKey, FakeBox::clientSecret}));
        Reachability::setSourceForTesting(reachability);
        // Records the launched URL, the last argument, or an empty string for no arguments, and
        // reports success without starting anything.
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            browserLaunches.push_back(argv.empty() ? std::string() : argv.back());
            return true;
        });
    }
    // The environment, and with it the browser's screens, goes first while the test doubles are
    // still installed. settings_, the last member, is destroyed right after this body and restores
    // the settings.
    ~BoxFixture()
    {
        environment.reset();
        SystemBrowser::setLauncherForTesting(nullptr);
        Reachability::setSourceForTesting(nullptr);
        BoxClient::setSharedForTesting(nullptr);
        Keychain::setShared(nullptr);
    }

    static std::shared_ptr<RecordingBoxVC> makeBrowser() { return RecordingBoxVC::create(); }
    // Defaults to the pad driver; screenshot tests pass the phone driver too.
    void open(DriverOptions options = Driver::pad())
    {
        browser = makeBrowser();
        environment = std::make_unique<BasicBrowserEnvironment<RecordingBoxVC>>(options, browser);
        settle();
    }

    // Runs until no batch and no request is outstanding, then runs what those answers posted.
    bool settle() { return settleBrowser(*browser); }

    // The current listing, sorted, folders with a closing "/".
    std::string listed() const { return markedListing(*browser); }
    std::shared_ptr<FileObject> listedFile(const std::string& name) const { return listedFileNamed(*browser, name); }

    std::string quickMessage() const { return environment->quickMessage->label()->text(); }
    bool overlayShowing() const { return environment->hud->isShowing(); }
    size_t pagesOpened() const { return browserLaunches.size(); }

    NetworkTestContext context;
    FakeBox box;
    // Starts at status 1; tests set 0 to take the connection away.
    std::shared_ptr<ManualReachabilitySource> reachability = std::make_shared<ManualReachabilitySource>(1);
    std::vector<std::string> browserLaunches;
    std::shared_ptr<RecordingBoxVC> browser;
    std::unique_ptr<BasicBrowserEnvironment<RecordingBoxVC>> environment;

private:
    // Declared after box, so the fake exists when these read its hosts. As the last member they
    // are built before the constructor body and taken down first once the destructor body ends.
    ScopedSetting settings_[8] = {
        {"BOX_API_HOST", box.apiHost()},
        {"BOX_API2_HOST", box.endpoints().api},
        {"BOX_UPLOAD_HOST", box.endpoints().upload},
        {"BOX_AUTHORIZE_ENDPOINT", box.endpoints().authorize},
        {"BOX_TOKEN_ENDPOINT", box.endpoints().token},
        {"BOX_API_KEY", FakeBox::apiKey},
        {"BOX_CLIENT_SECRET", FakeBox::clientSecret},
        {"BOX_WEB_DOMAIN", "box.test"},
    };
};

} // namespace morvelt::testing
