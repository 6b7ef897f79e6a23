/*
 * Maps each screen the shell asks for to its view controller class. Home, preview and the archive
 * drop zone have one class each, while a file source kind picks the browser class.
 */
#include "app/Screens.h"

#include "browser/ArchiveVC.h"
#include "browser/FolderVC.h"
#include "browser/HomeVC.h"
#include "browser/PreviewVC.h"
#include "browser/XFolderVC.h"
#include "cloud/box/BoxVC.h"
#include "cloud/dropbox/DropboxVC.h"
#include "cloud/gdrive/GoogleDriveVC.h"
#include "cloud/yandex/YandexDiskVC.h"
#include "photos/CameraVC.h"
#include "shell/AppDelegate.h"

#include "core/FileObject.h"

namespace morvelt {

std::shared_ptr<BasicVC> Screens::home(bool master)
{
    return HomeVC::create(master);
}

std::shared_ptr<BasicVC> Screens::browser(FileSourceKind kind, std::shared_ptr<FileObject> root)
{
    switch (kind) {
    case FileSourceKind::LocalFolders: {
        auto app = AppDelegate::shared();
        // The root is compared by value with the application's XFolder record, and only when both
        // the shared delegate and root exist; otherwise it gets a plain folder browser.
        if (app && root && *root == *app->xFolder()) return XFolderVC::create(std::move(root), false);
        return FolderVC::create(std::move(root), false);
    }
    case FileSourceKind::Box: return BoxVC::create(std::move(root), false);
    case FileSourceKind::Dropbox: return DropboxVC::create(std::move(root), false);
    case FileSourceKind::PhotoLibrary: return CameraVC::create();
    case FileSourceKind::YandexDisk: return YandexDiskVC::create(std::move(root), false);
    case FileSourceKind::GoogleDrive: return GoogleDriveVC::create(std::move(root), false);
    // Any other kind gives no screen, so callers get nullptr.
    default: return nullptr;
    }
}

std::shared_ptr<BasicVC> Screens::preview()
{
    return PreviewVC::create();
}

std::shared_ptr<BasicVC> Screens::archiveDropZone()
{
    return ArchiveVC::create();
}

bool Screens::handleSignInURL(const URL&)
{
    // Every URL is answered false.
    return false;
}

} // namespace morvelt
