#pragma once

#include "platform/ui/Orientation.h"

#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class ApplicationDelegate;

// How the application is started, from the command line.
struct HostOptions {
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad;
    // The container's home; none: Container::resolveHome()'s default.
    std::optional<std::string> home;
    // Run without a display, settle, write the window to this PNG file and exit.
    std::optional<std::string> screenshotPath;
    // How long the run loop runs before the screenshot, in seconds of real time: long enough for the
    // launch's animations.
    double settleSeconds = 1.0;
};

// Starts the application: opens the container, sets the device (the idiom's screen: an iPad
// 1024 x 768 in landscape, an iPhone 320 x 480 in portrait), makes `delegate` the application's
// delegate and finishes launching, then shows the application's windows in an SDL window until it
// closes, or writes a screenshot. Dropped files are handed over as documents (DocumentHandOver).
// Answers the process exit status. Main thread only.
int runApplication(const HostOptions& options, std::shared_ptr<ApplicationDelegate> delegate);

// Brings the window of the running application to the front (restored when minimised): what a second
// start of a single-instance application does. Nothing while no window is shown (a screenshot run).
// Main thread only.
void raiseApplicationWindow();

} // namespace morvelt
