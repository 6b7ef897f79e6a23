#pragma once

#include "shell/DetailViewMode.h"

#include "platform/graphics/Geometry.h"

namespace morvelt {

// The screen behind a navigation bar. Not implemented (the defaults): the tap does nothing.
class NavBarDelegate {
public:
    // A touch ended inside the icon; `iconFrame` is the icon's frame in the bar's coordinates.
    virtual void clickedNavBarIcon(const Rect& iconFrame) { (void)iconFrame; }
    // The back button was tapped (style 2).
    virtual void backButtonClick() {}
    // The custom button was tapped while it is the preview toggle (type 2).
    virtual void previewButtonClick() {}
    // An entry of the view-mode menu was chosen: the detail pane should show a list, a preview or the
    // archive drop zone.
    virtual void navBarDidChooseViewMode(DetailViewMode mode) { (void)mode; }

protected:
    ~NavBarDelegate() = default;
};

} // namespace morvelt
