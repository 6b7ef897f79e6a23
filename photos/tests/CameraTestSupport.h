#pragma once

#include "photos/CameraItem.h"
#include "photos/CameraVC.h"

#include "shell/tests/ShellTestSupport.h"

#include "core/ClipboardManager.h"
#include "core/tests/ZipTestSupport.h" // writeFile

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

namespace morvelt::testing {

// A w x h picture of one colour.
inline std::shared_ptr<Bitmap> plainPicture(const Color& color, int w = 60, int h = 40)
{
    auto bitmap = Bitmap::create(w, h);
    GraphicsContext context(*bitmap);
    context.setFillColor(color);
    context.fillRect({0, 0, double(w), double(h)});
    return bitmap;
}

// The launched application (real split view on the iPad) in a fresh container, with the photo library in
// a folder of its own, and a CameraVC pushed on the master stack (or the detail stack).
class CameraEnvironment {
public:
    explicit CameraEnvironment(DriverOptions options) : shell(options)
    {
        ClipboardManager::sharedManager().resetForTesting();
        (void)FileManager::createFolder(library);
        EXPECT_TRUE(Application::shared().finishLaunching());
        shell.driver.advance(1);
    }
    ~CameraEnvironment()
    {
        settle();
        ClipboardManager::sharedManager().resetForTesting(); // it owns its delegates
        Application::shared().setDelegate({});
        ImagePickerController::setCameraFolderForTesting(std::nullopt);
    }

    // A photo file in the library, its modification time `second` (the library's order).
    void addPhoto(const std::string& name, const Color& color, time_t second)
    {
        writeFile(library + "/" + name, plainPicture(color)->jpegData(0.9).value());
        const timespec times[2] = {{second, 0}, {second, 0}};
        ::utimensat(AT_FDCWD, (library + "/" + name).c_str(), times, 0);
    }

    std::shared_ptr<CameraVC> open(bool master = true)
    {
        camera = CameraVC::create();
        camera->setIsMaster(master);
        auto nc = master ? app().masterNC() : app().detailNC();
        nc->pushViewController(camera, false);
        settle();
        return camera;
    }

    // Runs workers and the main queue until both are idle, and lets the display settle.
    void settle()
    {
        for (int i = 0; i < 50; ++i) {
            waitForGlobalQueues();
            RunLoop::main().drain();
            RunLoop::main().runUntil([] { return PhotoLibrary::shared().pendingThumbnails() == 0; }, 10);
            if (!anyWork()) break;
        }
        shell.driver.advance(0.5);
        waitForGlobalQueues();
        RunLoop::main().drain();
    }

    AppDelegate& app() { return *shell.appDelegate; }
    Driver& driver() { return shell.driver; }
    bool hudShowing() { return app().progressHUD() && app().progressHUD()->isShowing(); }

    ShellEnvironment shell;
    std::string library = shell.container.home() + "/Library/photos-under-test";
    ScopedEnv librarySetting{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", library};
    std::shared_ptr<CameraVC> camera;

private:
    static bool anyWork() { return RunLoop::main().secondsUntilNextWork() == 0; }
};

// A point in the window at the middle of a tile.
inline Point centerOf(const CameraItem& item)
{
    return item.convertPointToView(Point{item.bounds().width() / 2 + 10, item.bounds().height() / 2 + 10}, nullptr);
}

} // namespace morvelt::testing
