// Handing files on (open in another application, mail, preview, the photo library) and the archive
// commands with their notifications from the archive pane.
#include "browser/FileVC.h"

#include "shell/AppDelegate.h"
#include "shell/Notifications.h"

#include "core/FileObject.h"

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

void FileVC::unZip(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& password)
{
    (void)file, (void)password;
    // FIXME: extracting zip archives is not built yet.
}

void FileVC::zip(const FileSet& files, const std::optional<std::string>& password)
{
    (void)files, (void)password;
    // FIXME: creating zip archives is not built yet.
}

void FileVC::unRar(const std::shared_ptr<FileObject>& file)
{
    (void)file;
    // FIXME: extracting RAR archives is not built yet.
}

void FileVC::zipNotification(const Notification&)
{
    // FIXME: zipping for the archive pane is not built yet.
}

void FileVC::unZipNotification(const Notification&)
{
    // FIXME: extracting for the archive pane is not built yet.
}

void FileVC::unRarNotification(const Notification&)
{
    // FIXME: extracting for the archive pane is not built yet.
}

} // namespace morvelt
