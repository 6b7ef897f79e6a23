#pragma once

#include "platform/services/DesktopEntry.h"

#include "platform/foundation/Result.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class ActionSheet;
class DocumentInteractionControllerDelegate;
class View;

// "Open in": offers one local file to the desktop's applications for its type. The options menu lists
// the handlers (DesktopApplications) and "Preview"; a pick starts the application on the file without
// a shell, or presents the platform's preview from the delegate's view controller. Main thread only.
class DocumentInteractionController : public ActionSheetDelegate,
                                      public std::enable_shared_from_this<DocumentInteractionController> {
public:
    // The controller for the file at `path` (interactionControllerWithURL: of its file URL), with the
    // handlers found beforehand (handlersForFile, off the main thread) or, when none are given, found
    // when the menu is presented.
    static std::shared_ptr<DocumentInteractionController>
    create(std::string path, std::optional<std::vector<DesktopEntry>> handlers = std::nullopt);
    // The applications for the file's type (through the lookup seam). Any thread.
    static std::vector<DesktopEntry> handlersForFile(const std::string& path);

    const std::string& path() const { return path_; }
    std::shared_ptr<DocumentInteractionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DocumentInteractionControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // NO (and nothing shown) when no application handles the file's type; else shows the menu over the
    // window of `view` (`rect`, in the view's space, is the place the menu is about) and answers YES.
    bool presentOptionsMenuFromRect(const Rect& rect, View& view, bool animated);
    void dismissMenuAnimated(bool animated);
    // The menu while shown.
    std::shared_ptr<ActionSheet> optionsMenu() const { return menu_; }
    // The handlers the menu offers, in its order.
    std::vector<DesktopEntry> handlers() const { return handlers_.value_or(std::vector<DesktopEntry>{}); }

    // What the controller asks of the desktop; tests replace them process-wide (empty restores).
    using HandlerLookup = std::function<std::vector<DesktopEntry>(const std::string& path)>;
    using Launcher = std::function<Result<void>(const std::vector<std::string>& arguments)>;
    static void setHandlerLookupForTesting(HandlerLookup lookup);
    static void setLauncherForTesting(Launcher launcher);
    // The real launcher: posix_spawnp of arguments[0] with the arguments as they are (no shell), the
    // child reaped by a waiting thread. Fails when the program cannot be started.
    static Result<void> spawn(const std::vector<std::string>& arguments);

    // ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) override;

private:
    DocumentInteractionController(std::string path, std::optional<std::vector<DesktopEntry>> handlers) :
        path_(std::move(path)),
        handlers_(std::move(handlers))
    {
    }
    void openWith(const DesktopEntry& handler);
    void presentPreview();

    std::string path_;
    std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
    std::optional<std::vector<DesktopEntry>> handlers_;
    std::shared_ptr<ActionSheet> menu_;
    int previewIndex_ = -1;
};

} // namespace morvelt
