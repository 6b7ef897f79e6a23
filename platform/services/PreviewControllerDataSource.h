#pragma once

#include "platform/foundation/URL.h"

#include <optional>

namespace morvelt {

class PreviewController;

// Tells a preview controller what to show: how many items there are and the file URL of each.
class PreviewControllerDataSource {
public:
    virtual int numberOfPreviewItemsInPreviewController(PreviewController& controller) = 0;
    // The file URL of the item at `index`; none shows the "Could not open file" card.
    virtual std::optional<URL> previewControllerPreviewItemAtIndex(PreviewController& controller, int index) = 0;

protected:
    ~PreviewControllerDataSource() = default;
};

} // namespace morvelt
