#pragma once

#include "platform/graphics/Geometry.h"

#include <string>

namespace morvelt {

// How one kind of popover background looks: the arrow and background images (by name), the caps of
// the stretchable background, the content's insets from the background's edges, and where the panel
// lies inside the background (its shadow insets: the background image's margins around the panel it
// shows). Popover controllers refer to a style by its name (the platform's background view class); the
// renderer draws from the same record (see PopoverView for the geometry).
struct PopoverBackgroundStyle {
    std::string arrowImageName;
    std::string backgroundImageName;
    EdgeInsets capInsets;
    EdgeInsets contentViewInsets{8, 8, 8, 8};
    EdgeInsets shadowInsets;
    // The rounding of the panel's corners (the background image's own when there is one); the arrow
    // stays off them.
    double cornerRadius = 8;
    // The arrow's length out of the popover and its width along the edge; taken from the arrow image
    // (drawn pointing up) when it exists.
    double arrowHeight = 13;
    double arrowBase = 37;
};

// The registry of popover background styles. The unnamed style "" is the platform's default. Main
// thread only.
class PopoverBackgroundStyles {
public:
    // Makes the default style available (called by the first popover; calling it again changes nothing).
    static void setup();
    // Adds or replaces a style. Arrow sizes come from the arrow image when it can be loaded.
    static void registerStyle(const std::string& name, PopoverBackgroundStyle style);
    static bool has(const std::string& name);
    // The style of that name; the default style for an unknown name.
    static const PopoverBackgroundStyle& style(const std::string& name);
    static void resetForTesting();
};

} // namespace morvelt
