#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/Orientation.h"

namespace morvelt {

// The device's screen. As on the platform, `bounds` and `applicationFrame` are in the device's fixed
// portrait space whatever the orientation (an iPad is 768 x 1024); the application frame leaves out
// the status bar, which lies along the top of the current interface orientation. Windows use the
// oriented size (`sizeForOrientation`). Main thread only.
class Screen {
public:
    static Screen& mainScreen();

    Rect bounds() const { return {{0, 0}, portraitSize_}; }
    Rect applicationFrame() const;
    double scale() const { return 1; }
    // The screen's size seen in `orientation`: width and height swap in landscape.
    Size sizeForOrientation(InterfaceOrientation orientation) const;

    // The host and the test driver choose the device's size (portrait). Defaults: 768 x 1024.
    void setPortraitSize(Size size) { portraitSize_ = size; }
    static Size defaultSize(UserInterfaceIdiom idiom);

private:
    Size portraitSize_{768, 1024};
};

} // namespace morvelt
