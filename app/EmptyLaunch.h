#pragma once

#include "platform/ui/ApplicationDelegate.h"

#include <memory>

namespace morvelt {

class Window;

// Stands in for the application's launch until it exists: a window with an empty root screen.
class EmptyLaunch final : public ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(Application& application, const UserInfo& options) override;

private:
    std::shared_ptr<Window> window_;
};

} // namespace morvelt
