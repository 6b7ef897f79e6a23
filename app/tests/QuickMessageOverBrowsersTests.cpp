// The quick-message bar over the browser of each store, in the launched application on both idioms: the
// bar is in front of everything its screen shows, and its text is legible.
#include "app/Screens.h"

#include "shell/QuickMessage.h"
#include "shell/tests/ShellTestSupport.h"

#include "core/FileObject.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/graphics/Bitmap.h"
#include "platform/net/Reachability.h"
#include "platform/render/Renderer.h"
#include "platform/services/DocumentInteractionController.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <functional>
#include <sstream>

namespace morvelt::testing {
namespace {

struct Store {
    const char* name;
    FileSourceKind kind;
    std::function<std::shared_ptr<FileObject>(AppDelegate&)> root;
    bool cloud;
};

const std::vector<Store>& stores()
{
    static const std::vector<Store> list = {
        {"my-files", FileSourceKind::LocalFolders, [](AppDelegate& app) { return app.documents(); }, false},
        {"photos", FileSourceKind::PhotoLibrary, [](AppDelegate&) { return nullptr; }, false},
        {"dropbox", FileSourceKind::Dropbox, [](AppDelegate&) { return FileObject::folderWithPath("/"); }, true},
        {"box", FileSourceKind::Box, [](AppDelegate&) { return FileObject::folderWithID("0", "Box"); }, true},
        {"yandex", FileSourceKind::YandexDisk, [](AppDelegate&) { return FileObject::folderWithPath("/"); }, true},
        {"google-drive", FileSourceKind::GoogleDrive,
         [](AppDelegate&) { return FileObject::folderWithID("root", "Google"); }, true},
    };
    return list;
}

// The bar drawn alone, in its own coordinates: the points of its letters (nearly white, where its box is
// dark) and the points of its box well away from the letters and the edge.
struct BarPoints {
    std::vector<Point> letters, box;
};

BarPoints barPoints(QuickMessage& bar)
{
    auto alone = Renderer::snapshot(bar);
    const int w = alone->width(), h = alone->height();
    auto inked = [&](int x, int y) {
        const Color c = alone->pixel(x, y);
        return c.r > 0.3 || c.g > 0.3 || c.b > 0.3;
    };
    BarPoints points;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color c = alone->pixel(x, y);
            if (c.a > 0.95 && c.r > 0.95 && c.g > 0.95 && c.b > 0.95) points.letters.push_back({double(x), double(y)});
            if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) continue;
            bool nearInk = false;
            for (int dy = -2; dy <= 2 && !nearInk; ++dy)
                for (int dx = -2; dx <= 2 && !nearInk; ++dx) nearInk = inked(x + dx, y + dy);
            if (!nearInk) points.box.push_back({double(x), double(y)});
        }
    return points;
}

// The application launched in a fresh container with the real screens, no network and nothing that
// leaves the process.
class LaunchedApp {
public:
    explicit LaunchedApp(DriverOptions options) :
        library_("PHOTO_LIBRARY_FOLDER", container_.home() + "/Media/Photos"),
        driver(options)
    {
        SystemBrowser::setLauncherForTesting([](const std::vector<std::string>&) { return false; });
        DocumentInteractionController::setLauncherForTesting([](const std::vector<std::string>&) -> Result<void> {
            return Error{"no launching here", EPERM};
        });
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        Reachability::setSourceForTesting(std::make_shared<ManualReachabilitySource>(Reachability::NotReachable));
        app = AppDelegate::create(std::make_shared<Screens>());
        Application::shared().setDelegate(app);
        app->setWindow(driver.windowPtr());
        Application::shared().finishLaunching();
        driver.advance(1);
    }
    ~LaunchedApp()
    {
        Application::shared().setDelegate({});
        Reachability::setSourceForTesting(nullptr);
        Keychain::setShared(nullptr);
        SystemBrowser::setLauncherForTesting(nullptr);
        DocumentInteractionController::setLauncherForTesting(nullptr);
    }
    // The stack a browser is pushed on: the detail pane's on the iPad, the one stack on the iPhone.
    std::shared_ptr<NavigationController> stack() const { return app->detailNC() ? app->detailNC() : app->masterNC(); }

private:
    TempContainer container_;
    ScopedSetting library_;

public:
    Driver driver;
    std::shared_ptr<AppDelegate> app;
};

// Each message shown over each store's browser: every letter of the message is drawn white in the
// window, so nothing of the screen (the free-space footer, the tool bar's Help button, a pane pushed
// later) is drawn over it, and what lies under the box does not show through across the letters.
TEST(QuickMessage, EachMessageIsInFrontOfEachStoresBrowserAndLegible)
{
    const std::vector<std::string> messages = {"", "Need authorization", "Failed to copy some files",
                                               "Could not open file", "Only images will be copied"};
    for (auto [options, idiom] : {std::pair{Driver::pad(), "ipad"}, std::pair{Driver::phone(), "iphone"}}) {
        for (const Store& store : stores()) {
            for (const std::string& message : messages) {
                // The cloud browsers show their own message at once: without a connection they say so.
                if (message.empty() && !store.cloud) continue;
                const std::string what = message.empty() ? "no-connection" : message;
                SCOPED_TRACE(std::string(idiom) + " " + store.name + ": " + what);
                LaunchedApp launched(options);
                useRendererForSnapshots();
                auto& driver = launched.driver;
                auto browser = Screens().browser(store.kind, store.root(*launched.app));
                ASSERT_TRUE(browser);
                if (!launched.app->splitVC()) browser->setIsMaster(true);
                launched.stack()->pushViewController(browser, false);
                if (!message.empty()) launched.app->showQuickMesage(message);
                driver.advance(0.3);
                // What comes later on the screen stays under the bar: on the iPad a move of the split
                // lays the panes out again (and brings the detail pane forward).
                if (auto split = launched.app->splitVC()) split->setSplitPosition(split->splitPosition() + 40);
                // Before a cloud browser without a connection leaves (1 s), the bar at 0.95 of its fade.
                driver.advance(0.65);
                auto bar = launched.app->quickMessage();
                ASSERT_TRUE(bar);
                ASSERT_FALSE(bar->isHidden());
                if (message.empty()) EXPECT_NE(std::string::npos, bar->label()->text().find("could not connect"));
                else EXPECT_EQ(message, bar->label()->text());
                EXPECT_EQ(bar, bar->superview()->subviews().back()) << "the front view of its screen";

                std::string file = std::string("quick-message-") + idiom + "-" + store.name + "-" + what + ".png";
                for (char& c : file)
                    if (c == ' ') c = '-';
                const std::string path = snapshotPath(file);
                ASSERT_TRUE(driver.snapshot(path));
                auto drawn = Bitmap::decodeFile(path);
                ASSERT_TRUE(drawn);
                const Rect frame = driver.frameInWindow(*bar);
                const BarPoints points = barPoints(*bar);
                ASSERT_GT(points.letters.size(), 50u);
                ASSERT_GT(points.box.size(), 1000u);
                // Every letter white: nothing is drawn over the bar.
                int covered = 0;
                std::string first;
                for (const Point& p : points.letters) {
                    const int x = int(frame.x() + p.x), y = int(frame.y() + p.y);
                    const Color c = drawn->pixel(x, y);
                    if (c.r < 0.85 || c.g < 0.85 || c.b < 0.85)
                        if (!covered++) first = std::to_string(x) + "," + std::to_string(y);
                }
                EXPECT_EQ(0, covered) << "letters not drawn white, the first at " << first << " of "
                                      << points.letters.size();
                // The box dark and even all over: what lies under it (a footer's text, an icon, light or
                // dark) does not show through to compete with the letters.
                double darkest = 1, lightest = 0;
                for (const Point& p : points.box) {
                    const Color c = drawn->pixel(int(frame.x() + p.x), int(frame.y() + p.y));
                    darkest = std::min(darkest, std::min({c.r, c.g, c.b}));
                    lightest = std::max(lightest, std::max({c.r, c.g, c.b}));
                }
                EXPECT_LE(lightest, 0.2) << "the lightest point of the box";
                EXPECT_LE(lightest - darkest, 0.16) << "the box from " << darkest << " to " << lightest;
            }
        }
    }
}

} // namespace
} // namespace morvelt::testing
