// Handing files on (open in another application, mail, preview, the photo library) and the archive
// commands with their password prompt and the archive pane's notifications.
#include "browser/FileVC.h"

#include "browser/ArchiveTarget.h"
#include "shell/AppDelegate.h"
#include "shell/ModalView.h"
#include "shell/Notifications.h"

#include "core/FileObject.h"
#include "core/Morvelt.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"

namespace morvelt {

void FileVC::open(const std::shared_ptr<FileObject>& file, const Rect& cellRect)
{
    (void)file, (void)cellRect;
    // FIXME: offering the file to other applications is not built yet.
}

void FileVC::saveToCameraRoll(const std::shared_ptr<FileObject>& file)
{
    (void)file;
    // FIXME: saving to the photo library is not built yet.
}

void FileVC::sendMail(const FileSet& files)
{
    (void)files;
    // FIXME: mailing files is not built yet.
}

bool FileVC::canSaveToCameraRoll()
{
    return selectedFiles_.size() == 1 && AppDelegate::isImage(**selectedFiles_.begin());
}

bool FileVC::canSendMail()
{
    // FIXME: mail cannot be sent until the mail composer exists.
    return false;
}

void FileVC::preview(const std::shared_ptr<FileObject>& file)
{
    UserInfo info;
    info.set(FILE_KEY, file);
    NotificationCenter::defaultCenter().post(PREVIEW_FILE_NOTIFICATION, notificationSender(), std::move(info));
}

// ---- Archives ----

std::shared_ptr<ArchiveJobQueue> FileVC::archiveJobs()
{
    if (!archiveJobs_) archiveJobs_ = ArchiveJobQueue::create(morvelt_ ? morvelt_ : Morvelt::create());
    return archiveJobs_;
}

void FileVC::runArchiveJob(const std::string& progressText, ArchiveJobQueue::Work work, const char* successText,
                           const char* failureText)
{
    setProgressActionCounter(progressActionCounter_ + 1);
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L(progressText));
    std::weak_ptr<FileVC> weak = sharedFileVC();
    std::weak_ptr<AppDelegate> weakApp = appDelegate_;
    archiveJobs()->run(std::move(work), [weak, weakApp, successText, failureText](bool ok) {
        auto app = weakApp.lock();
        if (app) app->showQuickMesage(L(ok ? successText : failureText));
        if (auto self = weak.lock()) self->doneAction(ok);
        else if (app) app->hideProgressHUD(); // the browser is gone: its batch ends here
    });
}

std::optional<std::string> FileVC::currentFolderPath() const
{
    return currentFolder_ ? currentFolder_->path() : std::nullopt;
}

void FileVC::zip(const FileSet& files, const std::optional<std::string>& password)
{
    const FileSet records = files;
    std::optional<std::string> name = AppDelegate::zipNameForFiles(records);
    if (name && isFileNameInCurrentFolder(*name)) name = duplicateName(*name, false);
    runArchiveJob(
        "Creating ZIP",
        [records, folder = currentFolderPath(), name, password](Morvelt& engine) {
            if (!folder || !name) return false;
            // The archive is finished under a hidden name and then claimed without replacing anything.
            const std::string finished =
                FileManager::temporaryPathBeside(Path::stringByAppendingPathComponent(*folder, *name), "zip");
            if (!engine.zip(records, finished, password)) return false;
            auto claimed = ArchiveTarget::claimByRenaming(finished, *folder, *name);
            if (claimed) return true;
            Log::line("FileVC", "Could not name the archive: " + claimed.error().message);
            (void)FileManager::removeItem(finished);
            return false;
        },
        "Archiving completed successfully", "Could not create archive");
}

void FileVC::unZip(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& password)
{
    std::optional<std::string> name;
    if (file) {
        name = ArchiveTarget::extractionFolderName(file->displayName());
        if (isFileNameInCurrentFolder(*name)) name = duplicateName(*name, false);
    }
    runArchiveJob(
        "UnZIP",
        [file, folder = currentFolderPath(), name, password](Morvelt& engine) {
            auto target = claimExtractionFolder(folder, name);
            return target && engine.unZip(file, *target, password, TargetFolder::ClaimedForThisRun);
        },
        "Unarchiving completed successfully", "Could not unarchive");
}

void FileVC::unRar(const std::shared_ptr<FileObject>& file)
{
    std::optional<std::string> name;
    if (file) {
        name = ArchiveTarget::extractionFolderName(file->displayName());
        if (isFileNameInCurrentFolder(*name)) name = duplicateName(*name, false);
    }
    runArchiveJob(
        "UnRAR",
        [file, folder = currentFolderPath(), name](Morvelt& engine) {
            auto target = claimExtractionFolder(folder, name);
            return target && engine.unRar(file, *target, TargetFolder::ClaimedForThisRun);
        },
        "Unarchiving completed successfully", "Could not unarchive");
}

std::optional<std::string> FileVC::claimExtractionFolder(const std::optional<std::string>& folder,
                                                         const std::optional<std::string>& name)
{
    if (!folder || !name) return std::nullopt;
    auto claimed = ArchiveTarget::claimFolder(*folder, *name);
    if (claimed) return *claimed;
    Log::line("FileVC", "Could not make the extraction folder: " + claimed.error().message);
    return std::nullopt;
}

void FileVC::unZipError(const std::shared_ptr<FileObject>& file)
{
    // On the engine's thread: only hop to the main queue.
    std::weak_ptr<Responder> weak = weak_from_this();
    mainQueue().async([weak, file] {
        if (auto self = std::static_pointer_cast<FileVC>(weak.lock())) {
            UserInfo info;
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
    const auto* files = notification.userInfo.get<FileSet>(FILE_KEY);
    if (!files) return;
    const auto* askPassword = notification.userInfo.get<bool>(PASSWORD_KEY);
    if (askPassword && *askPassword) showPasswordModalViewToZip(*files);
    else zip(*files, std::nullopt);
}

void FileVC::unZipNotification(const Notification& notification)
{
    if (const auto* file = notification.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY); file && *file)
        unZip(*file, std::nullopt);
}

void FileVC::unRarNotification(const Notification& notification)
{
    if (const auto* file = notification.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY); file && *file)
        unRar(*file);
}

} // namespace morvelt
