#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>

namespace morvelt {

class DocumentInteractionController;
class View;
class ViewController;
struct DesktopEntry;

// The owner of an "open in" controller (held weakly). Every operation is optional; main thread.
class DocumentInteractionControllerDelegate {
public:
    // Where "Preview" shows the file: it is presented modally from this controller (none: no preview).
    virtual std::shared_ptr<ViewController>
    documentInteractionControllerViewControllerForPreview(DocumentInteractionController&)
    {
        return nullptr;
    }
    // The view and rectangle the preview grows from (the preview here appears without growing, so
    // they are not asked).
    virtual std::shared_ptr<View> documentInteractionControllerViewForPreview(DocumentInteractionController&)
    {
        return nullptr;
    }
    virtual std::optional<Rect> documentInteractionControllerRectForPreview(DocumentInteractionController&)
    {
        return std::nullopt;
    }
    // The options menu closed (after a pick or a cancel); the owner may let go of the controller.
    virtual void documentInteractionControllerDidDismissOptionsMenu(DocumentInteractionController&) {}
    // The picked application could not be started.
    virtual void documentInteractionControllerDidFailToOpen(DocumentInteractionController&, const DesktopEntry&) {}

protected:
    ~DocumentInteractionControllerDelegate() = default;
};

} // namespace morvelt
