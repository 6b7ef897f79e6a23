#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvelt {

class Application;

// Opens web pages in the desktop's browser through `xdg-open`, started without a shell and reaped by
// a waiting thread. Only http and https URLs are opened. Main thread only.
class SystemBrowser {
public:
    // YES when `url` is an http(s) URL and the browser could be started.
    static bool openURL(const std::string& url);

    // Makes the application's openURL open web pages here.
    static void installAsOpenURLHandler(Application& application);

    // Replaces the launch of `xdg-open` (tests record the arguments); nullptr restores it.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
    static void setLauncherForTesting(Launcher launcher);
};

} // namespace morvelt
