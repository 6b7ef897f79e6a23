#pragma once

#include "shell/BasicVC.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/services/PreviewControllerDataSource.h"
#include "platform/services/PreviewLoadLane.h"

#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class PreviewController;

// Shows one local file with the platform's preview controller. On the iPad it is the detail pane's
// screen in preview mode (bar "Preview", borders); on the iPhone the bare content of a screen's slide-in
// preview panel (no bar, no borders). From viewDidLoad until `clean` every PREVIEW_FILE_NOTIFICATION,
// from any sender and whether or not the screen is visible, replaces the shown file; a notice without
// a record of an absolute local path is logged and changes nothing. Main thread only.
class PreviewVC : public BasicVC, public PreviewControllerDataSource {
public:
    // init: a label bar and no tool bar.
    static std::shared_ptr<PreviewVC> create();
    PreviewVC();
    ~PreviewVC() override;

    // Replaces the preview by a new controller for the file at `path`, framed between the bar and the
    // bottom border (the whole view when there are none).
    void previewFile(const std::string& path);
    void fileDidSelect(const Notification& notification);
    void customizeInterface();
    // Stops observing and lets go of the preview and the file.
    void clean();

    std::shared_ptr<PreviewController> previewer() const { return previewer_; }
    const std::optional<URL>& fileToPreview() const { return fileToPreview_; }

    // ViewController
    void viewDidLoad() override;
    void viewDidUnload() override;

    // PreviewControllerDataSource
    int numberOfPreviewItemsInPreviewController(PreviewController&) override { return 1; }
    std::optional<URL> previewControllerPreviewItemAtIndex(PreviewController&, int) override { return fileToPreview_; }

private:
    std::shared_ptr<PreviewController> previewer_;
    std::optional<URL> fileToPreview_;
    // Shared by the preview controllers this pane shows one after the other, so that a newer file's load
    // waits for the cancelled load of the one before: one decode of the pane in memory at a time.
    std::shared_ptr<PreviewLoadLane> loadLane_ = PreviewLoadLane::create();
    NotificationToken fileObserver_;
};

} // namespace morvelt
