/*
 * Runs the "open in" menu for one file. presentOptionsMenuFromRect finds the handlers unless they
 * were given, then fills an ActionSheet with one button per handler followed by Preview and
 * Cancel. The controller, as the sheet's delegate, maps the clicked index to a handler started
 * through launchHandler, or to the preview. Two file-level overrides behind one mutex let tests
 * replace the handler lookup and the launcher for the whole process.
 */
#include "platform/services/DocumentInteractionController.h"

#include "platform/services/DesktopApplications.h"
#include "platform/services/DocumentInteractionControllerDelegate.h"
#include "platform/services/PreviewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// The process environment, passed unchanged to started programs.
extern char** environ;

namespace morvelt {

namespace {

// Guards both overrides, which may be set and read from different threads.
std::mutex seamMutex;
DocumentInteractionController::HandlerLookup lookupOverride;
DocumentInteractionController::Launcher launcherOverride;

Result<void> launchHandler(const std::vector<std::string>& arguments)
{
    {
        std::lock_guard lock(seamMutex);
        // The override runs with the lock held, so it must not call the setters.
        if (launcherOverride) return launcherOverride(arguments);
    }
    return DocumentInteractionController::spawn(arguments);
}

} // namespace

std::shared_ptr<DocumentInteractionController>
DocumentInteractionController::create(std::string path, std::optional<std::vector<DesktopEntry>> handlers)
{
    // The constructor is private, which make_shared cannot reach, and a shared_ptr owner is needed
    // for shared_from_this.
    return std::shared_ptr<DocumentInteractionController>(
        new DocumentInteractionController(std::move(path), std::move(handlers)));
}

std::vector<DesktopEntry> DocumentInteractionController::handlersForFile(const std::string& path)
{
    {
        std::lock_guard lock(seamMutex);
        if (lookupOverride) return lookupOverride(path);
    }
    return DesktopApplications::handlersForType(DesktopApplications::mimeTypeForFile(path));
}

void DocumentInteractionController::setHandlerLookupForTesting(HandlerLookup lookup)
{
    std::lock_guard lock(seamMutex);
    lookupOverride = std::move(lookup);
}

void DocumentInteractionController::setLauncherForTesting(Launcher launcher)
{
    std::lock_guard lock(seamMutex);
    launcherOverride = std::move(launcher);
}

Result<void> DocumentInteractionController::spawn(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) return Error{"Nothing to start", EINVAL};
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // argv[0] is searched along $PATH when it has no slash, and the error number comes back as the
    // result rather than in errno.
    const int failed = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failed != 0) return Error{std::string("Cannot start ") + arguments[0] + ": " + std::strerror(failed), failed};
    // The child runs on its own; a thread waits for it so that it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return {};
}

bool DocumentInteractionController::presentOptionsMenuFromRect(const Rect& rect, View& view, bool animated)
{
    (void)rect, (void)animated; // the menu rises over the whole window
    // The handlers are looked up once and cached, so a second presentation reuses the list.
    if (!handlers_) handlers_ = handlersForFile(path_);
    if (handlers_->empty()) return false;
    // shared_from_this needs the controller to be owned by a shared_ptr, which create ensures.
    menu_ = ActionSheet::create("", std::static_pointer_cast<ActionSheetDelegate>(shared_from_this()));
    // Handler buttons come first because the click handler takes any index below the handler count
    // as a handler.
    for (const auto& handler : *handlers_) menu_->addButtonWithTitle(handler.name);
    previewIndex_ = menu_->addButtonWithTitle(L("Preview"));
    menu_->setCancelButtonIndex(menu_->addButtonWithTitle(L("Cancel")));
    menu_->showInView(view);
    return true;
}

void DocumentInteractionController::dismissMenuAnimated(bool animated)
{
    if (menu_ && menu_->isVisible()) menu_->dismissWithClickedButtonIndex(menu_->cancelButtonIndex(), animated);
}

void DocumentInteractionController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int buttonIndex)
{
    if (&sheet != menu_.get()) return;
    auto self = shared_from_this(); // the delegate may let go of the controller meanwhile
    // handlers_ is always set here, since the menu exists only after it is filled. Cancel's index
    // matches neither branch, so it does nothing.
    if (buttonIndex >= 0 && size_t(buttonIndex) < handlers_->size()) openWith((*handlers_)[size_t(buttonIndex)]);
    else if (buttonIndex == previewIndex_) presentPreview();
}

void DocumentInteractionController::actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int)
{
    if (&sheet != menu_.get()) return;
    auto self = shared_from_this();
    // The menu is dropped before the delegate hears of it, so optionsMenu() is empty during the
    // call. self keeps the controller alive if the owner lets go.
    menu_.reset();
    if (auto d = delegate()) d->documentInteractionControllerDidDismissOptionsMenu(*this);
}

void DocumentInteractionController::openWith(const DesktopEntry& handler)
{
    auto arguments = handler.arguments(path_);
    // A malformed Exec is reported the same way as a failed start, without launching anything.
    auto started = arguments ? launchHandler(*arguments) : Result<void>(arguments.error());
    if (started) return;
    Log::line("DocumentInteractionController", handler.id + ": " + started.error().message);
    if (auto d = delegate()) d->documentInteractionControllerDidFailToOpen(*this, handler);
}

void DocumentInteractionController::presentPreview()
{
    auto d = delegate();
    auto presenter = d ? d->documentInteractionControllerViewControllerForPreview(*this) : nullptr;
    if (!presenter) return;
    presenter->presentViewController(PreviewController::createForFile(path_), true);
}

} // namespace morvelt
