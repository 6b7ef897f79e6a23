#pragma once

#include "shell/ScreenMaker.h"

namespace morvelt {

// The one place that knows every screen class: the application's screen maker. A new screen is one
// method here (or one case of `browser`). Main thread only.
class Screens final : public ScreenMaker {
public:
    std::shared_ptr<BasicVC> home(bool master) override;
    // Local folders (the XFolder's record gets its own browser class), the photo library and the four cloud stores.
    std::shared_ptr<BasicVC> browser(FileSourceKind kind, std::shared_ptr<FileObject> root) override;
    std::shared_ptr<BasicVC> preview() override;
    std::shared_ptr<BasicVC> archiveDropZone() override;
    bool handleSignInURL(const URL& url) override;
};

} // namespace morvelt
