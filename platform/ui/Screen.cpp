/*
 * One static screen whose sizes stay in portrait space; the application frame cuts the status
 * bar's strip from whichever portrait edge the status bar's orientation puts it on.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

namespace morvelt {

Screen& Screen::mainScreen()
{
    static Screen screen;
    return screen;
}

Size Screen::defaultSize(UserInterfaceIdiom idiom)
{
    return idiom == UserInterfaceIdiom::Pad ? Size{768, 1024} : Size{320, 480};
}

Size Screen::sizeForOrientation(InterfaceOrientation orientation) const
{
    if (Orientation::isLandscape(orientation)) return {portraitSize_.height, portraitSize_.width};
    return portraitSize_;
}

Rect Screen::applicationFrame() const
{
    auto& app = Application::shared();
    const double bar = app.statusBarHeight();
    const double w = portraitSize_.width, h = portraitSize_.height;
    // Example, 768 x 1024 with a 20 bar: portrait gives {0, 20, 768, 1004}, LandscapeLeft {20, 0,
    // 748, 1024}.
    switch (app.statusBarOrientation()) {
    case Orientation::PortraitUpsideDown: return {0, 0, w, h - bar};
    case Orientation::LandscapeLeft: return {bar, 0, w - bar, h};
    case Orientation::LandscapeRight: return {0, 0, w - bar, h};
    default: return {0, bar, w, h - bar};
    }
}

} // namespace morvelt
