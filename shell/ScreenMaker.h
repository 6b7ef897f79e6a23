#pragma once

#include "core/FileSourceKind.h"

#include <memory>

namespace morvelt {

class BasicVC;
class FileObject;
class URL;

// Makes the screens the shell puts up without knowing their classes. The application's composition
// root implements it; AppDelegate owns the one in use, and screens reach it through the app delegate.
// Main thread only.
class ScreenMaker {
public:
    // A new home list for the master pane (`master` YES) or the detail pane.
    virtual std::shared_ptr<BasicVC> home(bool master) = 0;
    // A new browser of the store showing `root`; none for a store whose screen is not built.
    virtual std::shared_ptr<BasicVC> browser(FileSourceKind kind, std::shared_ptr<FileObject> root) = 0;
    // A new preview screen (the iPad preview pane, the iPhone slide-in panel); none when there is none.
    virtual std::shared_ptr<BasicVC> preview() = 0;
    // A new archive drop zone for the iPad detail pane; none when there is none.
    virtual std::shared_ptr<BasicVC> archiveDropZone() = 0;
    // A sign-in return of a store other than Dropbox and Yandex Disk; YES when one took it.
    virtual bool handleSignInURL(const URL& url) = 0;

protected:
    ~ScreenMaker() = default;
};

} // namespace morvelt
