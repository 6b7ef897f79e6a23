#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvelt {

class Application;

// Opens web pages in the desktop's browser through `xdg-open`, started without a shell and reaped by
// a waiting thread. Only http and https URLs are opened. xdg-open's environment names the application's
// container (MORVELT_HOME), so a return the browser hands to a new `morvelt` reaches this one. Main
// thread only.
class SystemBrowser {
public:
    // Runs once on the main thread, on a later turn of the run loop, when the page could not be shown:
    // the URL is not a web address, xdg-open could not be started, or it ended with a failure status (no
    // browser found, or the browser it started failed). A browser still showing the page reports nothing.
    using Failed = std::function<void()>;

    // YES when `url` is an http(s) URL and xdg-open could be started (it may fail later: see Failed).
    static bool openURL(const std::string& url, Failed failed = nullptr);

    // Makes the application's openURL open web pages here.
    static void installAsOpenURLHandler(Application& application);

    // Replaces the launch of `xdg-open` (tests record the arguments); answering NO stands for a browser
    // that could not be started. nullptr restores it.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
    static void setLauncherForTesting(Launcher launcher);
};

} // namespace morvelt
