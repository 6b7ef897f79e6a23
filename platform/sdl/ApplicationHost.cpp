/*
 * Sets up the application's folder, device and delegate, then runs it one of two ways: it lets the
 * run loop settle and draws the window content once into a PNG, or it opens an SDL window over the
 * same content and runs it until it ends. The shown window is kept in a file-level pointer only
 * while the SDL host runs, so raiseApplicationWindow can reach it. Outside that span the pointer
 * is null. Launch, activation and termination reach the application in that order on both paths.
 */
#include "platform/sdl/ApplicationHost.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/sdl/ApplicationWindowContent.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <iostream>

namespace morvelt {

namespace {

// The window runApplication shows, while it shows it.
SdlWindowHost* shownWindow = nullptr;

int writeScreenshot(ApplicationWindowContent& content, const std::string& path, double settleSeconds)
{
    // Runs the main run loop for the settle time, then draws into a bitmap of the window size
    // rounded to whole pixels. Answers 0 when the PNG is written, or 1 after a message on standard
    // error.
    RunLoop::main().runFor(settleSeconds);
    const Size size = content.windowSize();
    auto frame = Bitmap::create(int(std::lround(size.width)), int(std::lround(size.height)));
    {
        // The braces end the context's life before the bitmap is written.
        GraphicsContext context(*frame);
        content.draw(context);
    }
    if (auto written = frame->writePNG(path); !written) {
        std::cerr << "morvelt: " << written.error().message << " (" << path << ")\n";
        return 1;
    }
    return 0;
}

} // namespace

int runApplication(const HostOptions& options, std::shared_ptr<ApplicationDelegate> delegate)
{
    RunLoop::main().adoptCurrentThread();
    // A folder that cannot be opened ends the run with status 1 before the application or its
    // delegate is touched.
    auto container = Container::open(Container::resolveHome(options.home));
    if (!container) {
        std::cerr << "morvelt: cannot open the application's folder: " << container.error().message << "\n";
        return 1;
    }
    Container::setCurrent(*container);

    Application& app = Application::shared();
    // The idiom and screen are set before the delegate and the launch. A Pad starts in landscape
    // right, any other idiom in portrait.
    Device::current().setUserInterfaceIdiom(options.idiom);
    Screen::mainScreen().setPortraitSize(Screen::defaultSize(options.idiom));
    app.setStatusBarOrientation(options.idiom == UserInterfaceIdiom::Pad ? Orientation::LandscapeRight
                                                                         : Orientation::Portrait);
    app.setDelegate(delegate);

    ApplicationWindowContent content;
    // A launch that answers false is only logged; the run still becomes active.
    if (!app.finishLaunching()) Log::line("Application", "the launch answered NO");
    app.becomeActive();

    int status = 0;
    // A screenshot run goes from active straight to terminate, without resigning or entering the
    // background.
    if (options.screenshotPath) {
        status = writeScreenshot(content, *options.screenshotPath, options.settleSeconds);
    } else {
        auto host = SdlWindowHost::open(content, "Morvelt");
        if (!host) {
            std::cerr << "morvelt: " << host.error().message << "\n"
                      << "morvelt: without a display, use --screenshot FILE\n";
            status = 1;
        } else {
            // Points into the host only while run() executes, and is cleared before the host goes
            // out of scope.
            shownWindow = host->get();
            status = (*host)->run();
            shownWindow = nullptr;
        }
        // Reached whether or not the window opened, so a failed open still resigns and enters the
        // background before terminating.
        app.resignActive();
        app.enterBackground();
    }
    app.terminate();
    return status;
}

void raiseApplicationWindow()
{
    // Null outside the SDL run, so a screenshot run makes this do nothing.
    if (!shownWindow) return;
    Log::line("Application", "Raising the window at the request of another instance");
    shownWindow->raise();
}

} // namespace morvelt
