#pragma once

#include "shell/AppDelegate.h"

namespace morvelt {

// Stands in for the application's launch until it exists: the application services (folders, progress
// overlay, quick message, popover styles) and one navigation stack showing My Files.
// FIXME: the launch with the home list and the iPad split view replaces this.
class MyFilesLaunch final : public AppDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(Application& application, const UserInfo& options) override;
};

} // namespace morvelt
