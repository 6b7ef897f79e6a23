#pragma once

#include "platform/ui/Orientation.h"

namespace morvelt {

// The device: its interface idiom (chosen at start) and the physical orientation it is held in. The
// orientation changes through Application::setDeviceOrientation, which posts
// `Device::OrientationDidChangeNotification` (sender: the device) after the interface has turned.
class Device {
public:
    static Device& current();

    UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { idiom_ = idiom; }
    bool isPad() const { return idiom_ == UserInterfaceIdiom::Pad; }

    InterfaceOrientation orientation() const { return orientation_; }

    static constexpr const char* OrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

private:
    friend class Application;
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Pad;
    InterfaceOrientation orientation_ = Orientation::Portrait;
};

} // namespace morvelt
