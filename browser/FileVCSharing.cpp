// Handing files on (open in another application, mail, preview, the photo library) and the archive
// commands with their password prompt and the archive pane's notifications.
#include "browser/FileVC.h"

#include "browser/ArchiveTarget.h"
#include "shell/AppDelegate.h"
#include "shell/ModalView.h"
#include "shell/Notifications.h"
#include "shell/TQRSplitViewController.h"

#include "core/FileObject.h"
#include "core/Morvelt.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/foundation/Mime.h"
#include "platform/services/DocumentInteractionController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace morvelt {

// ---- Open in another application ----

void FileVC::open(const std::shared_ptr<FileObject>& file, const Rect& cellRect)
{
    if (!file || !file->path()) return;
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Opening"), weak_from_this());
    // Both blocks hold only weak pointers, so a queued lookup never keeps the browser or the app
    // delegate alive; a browser gone meanwhile simply shows no menu.
    std::weak_ptr<FileVC> weak = sharedFileVC();
    std::weak_ptr<AppDelegate> weakApp = appDelegate_;
    // The desktop's handlers are read off the main thread; the menu is made and shown on it.
    globalQueue(QueuePriority::High).async([weak, weakApp, path = *file->path(), cellRect] {
        auto handlers = DocumentInteractionController::handlersForFile(path);
        mainQueue().async([weak, weakApp, path, cellRect, handlers = std::move(handlers)]() mutable {
            auto self = weak.lock();
            // The handlers found on the worker are moved into the menu, not looked up again; the
            // HUD is hidden afterwards even when no menu could be shown.
            if (self) self->presentOptionsMenu(path, cellRect, std::move(handlers));
            if (auto app = weakApp.lock()) app->hideProgressHUD(weak);
        });
    });
}

void FileVC::presentOptionsMenu(const std::string& path, const Rect& cellRect, std::vector<DesktopEntry> handlers)
{
    auto app = appDelegate_.lock();
    // A browser that is no longer in a window gets no menu; its HUD is still hidden by the caller.
    if (!view()->window()) return; // left the screen meanwhile
    // The row's rectangle comes in the split container's space (the window's on the iPhone).
    std::shared_ptr<View> space;
    if (app && app->splitVC()) space = app->splitVC()->view();
    const Rect rect = view()->convertRectFromView(cellRect, space.get());
    auto controller = DocumentInteractionController::create(path, std::move(handlers));
    controller->setDelegate(std::static_pointer_cast<DocumentInteractionControllerDelegate>(sharedFileVC()));
    // The controller is kept only when its menu appeared; otherwise the local shared pointer is
    // the last holder and the user sees "Could not open file".
    if (controller->presentOptionsMenuFromRect(rect, *view(), true)) documentInteractionController_ = controller;
    else if (app) app->showQuickMesage(L("Could not open file"));
}

std::shared_ptr<ViewController>
FileVC::documentInteractionControllerViewControllerForPreview(DocumentInteractionController&)
{
    // On a pad with a split container, the preview is presented from the container; on other
    // devices, or without a container, it is presented from this browser.
    if (Device::current().isPad())
        if (auto app = appDelegate_.lock(); app && app->splitVC()) return app->splitVC();
    return sharedFileVC();
}

std::shared_ptr<View> FileVC::documentInteractionControllerViewForPreview(DocumentInteractionController& controller)
{
    // The preview's view is the presenter's own view, so the container and the browser stay
    // interchangeable here.
    auto presenter = documentInteractionControllerViewControllerForPreview(controller);
    return presenter ? presenter->view() : nullptr;
}

std::optional<Rect> FileVC::documentInteractionControllerRectForPreview(DocumentInteractionController& controller)
{
    auto shown = documentInteractionControllerViewForPreview(controller);
    // The preview starts from the full frame of that view; with no view there is no rectangle.
    return shown ? std::optional<Rect>(shown->frame()) : std::nullopt;
}

void FileVC::documentInteractionControllerDidDismissOptionsMenu(DocumentInteractionController& controller)
{
    // Identity is compared, so a late dismissal from an older controller never drops a newer one
    // that replaced it.
    if (&controller == documentInteractionController_.get()) documentInteractionController_.reset();
}

void FileVC::documentInteractionControllerDidFailToOpen(DocumentInteractionController&, const DesktopEntry&)
{
    if (auto app = appDelegate_.lock()) app->showQuickMesage(L("Could not open file"));
}

// ---- The photo library ----

bool FileVC::canSaveToCameraRoll() const
{
    // The check is made on the record only (exactly one selected item, judged an image); the bytes
    // are checked later, when saveToCameraRoll decodes them.
    return selectedFiles_.size() == 1 && AppDelegate::isImage(**selectedFiles_.begin());
}

void FileVC::saveToCameraRoll(const std::shared_ptr<FileObject>& file)
{
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Saving"), weak_from_this());
    std::weak_ptr<FileVC> weak = sharedFileVC();
    std::weak_ptr<AppDelegate> weakApp = appDelegate_;
    // The path is copied as an optional: a null record or one without a path gives none, and the
    // save then fails as "Not an image".
    globalQueue(QueuePriority::High).async([weak, weakApp, path = file ? file->path() : std::nullopt] {
        // Only a regular file is read (a FIFO would block); what does not decode is a failed save.
        std::shared_ptr<const Bitmap> image;
        if (path)
            if (auto bytes = FileManager::readRegularFile(*path)) image = Bitmap::decodeData(*bytes);
        // Two failures are told apart only in the log: bytes that do not decode, or a photo
        // library that refuses the image.
        std::optional<Error> error;
        if (!image) error = Error{"Not an image", EINVAL};
        else if (auto saved = PhotoLibrary::saveImage(*image); !saved) error = saved.error();
        // The HUD is hidden exactly once: by imageDidFinishSavingWithError when the browser lives,
        // otherwise directly by the app delegate.
        mainQueue().async([weak, weakApp, image, error] {
            if (auto self = weak.lock()) self->imageDidFinishSavingWithError(image, error);
            else if (auto app = weakApp.lock()) app->hideProgressHUD(weak);
        });
    });
}

void FileVC::imageDidFinishSavingWithError(const std::shared_ptr<const Bitmap>& image,
                                           const std::optional<Error>& error)
{
    (void)image;
    // Without an app delegate there is no HUD to hide and nowhere to show the message.
    auto app = appDelegate_.lock();
    if (!app) return;
    app->hideProgressHUD(weak_from_this());
    if (error) Log::line("FileVC", "Could not save image: " + error->message);
    // The user sees only success or failure; the reason goes to the log on the line above.
    app->showQuickMesage(L(error ? "Could not save image" : "Image was saved to Camera Roll"));
}

// ---- Mail ----

bool FileVC::canSendMail() const
{
    // At least one selected item must not be a folder; an empty selection or a selection of
    // folders only gives false.
    const bool anyFile =
        std::any_of(selectedFiles_.begin(), selectedFiles_.end(), [](const auto& file) { return !file->isFolder(); });
    return anyFile && MailComposeViewController::canSendMail();
}

void FileVC::sendMail(const FileSet& files)
{
    // This returns before the HUD is shown, so nothing is left to hide.
    if (!MailComposeViewController::canSendMail()) return;
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Loading"), weak_from_this());
    // The paths and names are taken on the main thread, because the records may change while the
    // worker runs.
    std::vector<std::pair<std::string, std::string>> sources; // path, name; folders are never attached
    for (const auto& file : files)
        if (!file->isFolder() && file->path()) sources.emplace_back(*file->path(), file->displayName());
    std::weak_ptr<FileVC> weak = sharedFileVC();
    std::weak_ptr<AppDelegate> weakApp = appDelegate_;
    globalQueue(QueuePriority::High).async([weak, weakApp, sources = std::move(sources)] {
        // Only regular files that can be opened are attached (a FIFO would block; it is opened
        // non-blocking and never read); one that cannot be is left out. The files are named, not read:
        // the composer reads them in pieces as the mail is sent.
        std::vector<MailAttachment> attachments;
        for (const auto& [path, name] : sources) {
            // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_CLOEXEC keeps the
            // descriptor out of child processes.
            FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            struct stat st {};
            // fstat is made on the opened descriptor, so the type checked and the size read belong
            // to the file that was actually opened, not to whatever the path names later.
            if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
                Log::line("FileVC",
                          "Not attached: " + name + (fd.valid() ? ": not a regular file" : ": cannot be opened"));
                continue;
            }
            const std::string extension = Path::pathExtension(name);
            // A name without an extension, such as "notes", gets Mime::defaultType; any other name
            // gets the type the shared table gives its extension.
            const std::string type = extension.empty() ? Mime::defaultType : Mime::shared().typeForExtension(extension);
            MailAttachment attachment;
            attachment.mimeType = type;
            attachment.fileName = name;
            attachment.path = path;
            // The size comes from the same fstat and is handed to the composer with the path.
            attachment.fileSize = uint64_t(st.st_size);
            attachments.push_back(std::move(attachment));
        }
        // The composer is presented even when every file was left out, and then it has no
        // attachments.
        mainQueue().async([weak, weakApp, attachments = std::move(attachments)]() mutable {
            if (auto self = weak.lock()) self->presentMailComposer(std::move(attachments));
            if (auto app = weakApp.lock()) app->hideProgressHUD(weak);
        });
    });
}

void FileVC::presentMailComposer(std::vector<MailAttachment> attachments)
{
    auto app = appDelegate_.lock();
    // A missing delegate, window or root view controller means no composer is shown.
    auto root = app && app->window() ? app->window()->rootViewController() : nullptr;
    if (!root) return;
    auto composer = MailComposeViewController::create();
    composer->setSubject(L("Send file"));
    for (auto& attachment : attachments)
        composer->addAttachmentFile(attachment.path, attachment.fileSize, attachment.mimeType, attachment.fileName);
    // This browser becomes the delegate, so mailComposeControllerDidFinishWithResult is the one
    // that dismisses the composer.
    composer->setMailComposeDelegate(std::static_pointer_cast<MailComposeViewControllerDelegate>(sharedFileVC()));
    root->presentViewController(composer, true);
}

void FileVC::mailComposeControllerDidFinishWithResult(MailComposeViewController& controller, MailComposeResult,
                                                      const std::optional<Error>&)
{
    // Sent, cancelled and failed mails end alike: the composer goes.
    auto app = appDelegate_.lock();
    auto root = app && app->window() ? app->window()->rootViewController() : nullptr;
    // When no root view controller can be found, the composer is asked to dismiss itself instead.
    if (root) root->dismissViewController(true);
    else controller.dismissViewController(true);
}

// ---- Preview ----

void FileVC::preview(const std::shared_ptr<FileObject>& file)
{
    UserInfo info;
    info.set(FILE_KEY, file);
    // The browser itself does no preview work: it posts the record under FILE_KEY, and whatever
    // observes PREVIEW_FILE_NOTIFICATION shows it.
    NotificationCenter::defaultCenter().post(PREVIEW_FILE_NOTIFICATION, notificationSender(), std::move(info));
}

// ---- Archives ----

std::shared_ptr<ArchiveJobQueue> FileVC::archiveJobs()
{
    // The queue is made on first use and then reused; it takes this browser's engine when there is
    // one, otherwise a newly created engine.
    if (!archiveJobs_) archiveJobs_ = ArchiveJobQueue::create(morvelt_ ? morvelt_ : Morvelt::create());
    return archiveJobs_;
}

void FileVC::runArchiveJob(const std::string& progressText, ArchiveJobQueue::Work work, const char* successText,
                           const char* failureText)
{
    // The counter of actions in progress goes up before the job is queued; the completion reports
    // through doneAction.
    setProgressActionCounter(progressActionCounter_ + 1);
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L(progressText), weak_from_this());
    std::weak_ptr<FileVC> weak = sharedFileVC();
    std::weak_ptr<AppDelegate> weakApp = appDelegate_;
    // The texts are plain C strings captured by pointer and localized only when the job ends; the
    // message is shown even when the browser is gone.
    archiveJobs()->run(std::move(work), [weak, weakApp, successText, failureText](bool ok) {
        auto app = weakApp.lock();
        if (app) app->showQuickMesage(L(ok ? successText : failureText));
        if (auto self = weak.lock()) self->doneAction(ok);
        else if (app) app->hideProgressHUD(weak); // the browser is gone: its batch ends here
    });
}

std::optional<std::string> FileVC::currentFolderPath() const
{
    // There is no folder path when there is no current folder or when the folder has no path; the
    // archive jobs then fail at once.
    return currentFolder_ ? currentFolder_->path() : std::nullopt;
}

void FileVC::zip(const FileSet& files, const std::optional<std::string>& password)
{
    // The job works on copies: the records on the main thread may change while it runs.
    FileSet records;
    for (const auto& file : files) records.insert(FileObject::fileWithFile(*file));
    // zipNameForFiles may give no name; the job then returns false and the user sees "Could not
    // create archive".
    std::optional<std::string> name = AppDelegate::zipNameForFiles(records);
    // The free name is chosen on the main thread, where the listing is read; a taken name goes
    // through duplicateName.
    if (name && isFileNameInCurrentFolder(*name)) name = duplicateName(*name, false);
    runArchiveJob(
        "Creating ZIP",
        [records, folder = currentFolderPath(), name, password](Morvelt& engine) {
            if (!folder || !name) return false;
            // The closure gets the path to write and a stop value; the value is given to the
            // engine before zip starts, so that it applies to this run.
            auto made = ArchiveTarget::packThenName(*folder, *name, [&](const std::string& archive, auto stop) {
                engine.setStopFlag(stop);
                return engine.zip(records, archive, password);
            });
            if (!made) Log::line("FileVC", "Could not create the archive: " + made.error().message);
            // The job's answer is whether ArchiveTarget reported success, not the engine's own
            // return alone.
            return bool(made);
        },
        "Archiving completed successfully", "Could not create archive");
}

void FileVC::unZip(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& password)
{
    // The target name is chosen on the main thread before the job is queued, as in zip.
    const std::optional<std::string> name = extractionFolderName(file);
    runArchiveJob(
        "UnZIP",
        [file = file ? FileObject::fileWithFile(*file) : nullptr, folder = currentFolderPath(), name,
         password](Morvelt& engine) {
            return extractIntoNewFolder(folder, name, [&](const std::string& target, TargetFolder kind, auto stop) {
                engine.setStopFlag(stop);
                return engine.unZip(file, target, password, kind);
            });
        },
        "Unarchiving completed successfully", "Could not unarchive");
}

void FileVC::unRar(const std::shared_ptr<FileObject>& file)
{
    const std::optional<std::string> name = extractionFolderName(file);
    runArchiveJob(
        "UnRAR",
        [file = file ? FileObject::fileWithFile(*file) : nullptr, folder = currentFolderPath(), name](Morvelt& engine) {
            // The engine's stop flag is set for this run before unRar begins, as in unZip.
            return extractIntoNewFolder(folder, name, [&](const std::string& target, TargetFolder kind, auto stop) {
                engine.setStopFlag(stop);
                return engine.unRar(file, target, kind);
            });
        },
        "Unarchiving completed successfully", "Could not unarchive");
}

std::optional<std::string> FileVC::extractionFolderName(const std::shared_ptr<FileObject>& archive)
{
    if (!archive) return std::nullopt;
    // The folder name is derived from the archive's displayed name, then passed through
    // duplicateName when the current folder already holds it.
    std::string name = ArchiveTarget::extractionFolderName(archive->displayName());
    return isFileNameInCurrentFolder(name) ? duplicateName(name, false) : name;
}

bool FileVC::extractIntoNewFolder(
    const std::optional<std::string>& folder, const std::optional<std::string>& name,
    const std::function<bool(const std::string& target, TargetFolder kind, ArchiveTarget::Stop stop)>& extract)
{
    // With no folder or no name nothing is extracted, and the job fails.
    if (!folder || !name) return false;
    auto made = ArchiveTarget::extractThenName(*folder, *name, extract);
    // The log names the planned folder; the user sees only "Could not unarchive".
    if (!made) Log::line("FileVC", "Could not extract into " + *name + ": " + made.error().message);
    return bool(made);
}

void FileVC::unZipError(const std::shared_ptr<FileObject>& file)
{
    // On the engine's thread: only hop to the main queue.
    std::weak_ptr<Responder> weak = weak_from_this();
    mainQueue().async([weak, file] {
        // The weak pointer is held as a Responder and cast back, so this is expected to be called
        // only on a FileVC.
        if (auto self = std::static_pointer_cast<FileVC>(weak.lock())) {
            UserInfo info;
            // The prompt's userInfo carries the mission and the record, so the answer to the
            // prompt knows to retry UnZip on this file.
            info.set(PasswordMissionKey, int64_t(PasswordMission::UnZip));
            info.set(FILE_KEY, file);
            self->showPasswordModalView(std::move(info));
        }
    });
}

void FileVC::showPasswordModalViewToZip(const FileSet& files)
{
    UserInfo info;
    info.set(PasswordMissionKey, int64_t(PasswordMission::Zip));
    // Under FILE_KEY, a Zip mission stores a FileSet, while an UnZip mission stores a single
    // record; a reader must check the mission before reading the file.
    info.set(FILE_KEY, files);
    showPasswordModalView(std::move(info));
}

void FileVC::showPasswordModalView(UserInfo info)
{
    auto dialog = passwordModalView();
    dialog->setUserInfo(std::move(info));
    dialog->show();
}

void FileVC::zipNotification(const Notification& notification)
{
    // A notification without a FileSet under FILE_KEY is ignored.
    const auto* files = notification.userInfo.get<FileSet>(FILE_KEY);
    if (!files) return;
    // A missing PASSWORD_KEY counts as false: the files are zipped at once without a password.
    const auto* askPassword = notification.userInfo.get<bool>(PASSWORD_KEY);
    if (askPassword && *askPassword) showPasswordModalViewToZip(*files);
    else zip(*files, std::nullopt);
}

void FileVC::unZipNotification(const Notification& notification)
{
    // A missing or null record is ignored; the first try never has a password, and a failure can
    // lead to the prompt through unZipError.
    if (const auto* file = notification.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY); file && *file)
        unZip(*file, std::nullopt);
}

void FileVC::unRarNotification(const Notification& notification)
{
    if (const auto* file = notification.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY); file && *file)
        unRar(*file);
}

} // namespace morvelt
