#pragma once

#include <cstdint>

namespace morvelt {

// What the iPad detail pane shows (AppDelegate::detailViewMode). The view-mode menu of the navigation
// bar sets List, Preview or Archive when it replaces the detail pane's screen.
enum class DetailViewMode : int32_t {
    None = 0, // nothing set: the iPhone, which has no detail pane
    List = 1, // a second home list and the browsers opened from it (set at iPad launch)
    Preview = 2, // the preview pane
    Archive = 3, // the archive drop zone
};

} // namespace morvelt
