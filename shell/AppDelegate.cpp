#include "shell/AppDelegate.h"

#include "shell/QuickMessage.h"
#include "shell/TQRSplitViewController.h"

#include "core/FileObject.h"
#include "core/FileSet.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UUID.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace morvelt {

namespace {

void createFolderIfNeeded(const FileObject& folder)
{
    const auto& path = folder.path();
    if (!path || FileManager::fileExists(*path)) return;
    (void)FileManager::createFolder(*path, Intermediates::Yes);
}

} // namespace

std::shared_ptr<AppDelegate> AppDelegate::shared()
{
    return std::dynamic_pointer_cast<AppDelegate>(Application::shared().delegate());
}

void AppDelegate::initPopoverBgViews()
{
    PopoverBackgroundStyles::setup();
    // The tool bar popovers differ only in their images and how far the content stays off the bottom.
    auto toolbarStyle = [](const char* arrowImage, const char* backgroundImage, double contentBottomInset) {
        PopoverBackgroundStyle style;
        style.arrowImageName = arrowImage;
        style.backgroundImageName = backgroundImage;
        style.capInsets = {10, 20, 20, 20};
        style.contentViewInsets = {3, 5, contentBottomInset, 5};
        style.shadowInsets = {0, 4, 13, 4};
        return style;
    };
    PopoverBackgroundStyles::registerStyle(PopoverBgViewToolbarDark,
                                           toolbarStyle("ToolbarDarkPopoverArrow", "ToolbarDarkPopoverBg", 18));
    PopoverBackgroundStyles::registerStyle(PopoverBgViewToolbarRed,
                                           toolbarStyle("ToolbarRedPopoverArrow", "ToolbarRedPopoverBg", 15));
}

bool AppDelegate::isImage(const FileObject& file)
{
    static const std::array<const char*, 10> imageExtensions = {"tiff", "tif",  "jpg", "jpeg", "png",
                                                                "bmp",  "bmpf", "ico", "cur",  "xbm"};
    std::string ext = Path::pathExtension(file.displayName());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(imageExtensions.begin(), imageExtensions.end(), ext) != imageExtensions.end();
}

std::shared_ptr<FileObject> AppDelegate::cache()
{
    if (!cache_) cache_ = FileObject::folderWithPath(Container::current()->caches());
    return cache_;
}

std::shared_ptr<FileObject> AppDelegate::documents()
{
    if (!documents_) documents_ = FileObject::folderWithPath(Container::current()->documents());
    return documents_;
}

std::shared_ptr<FileObject> AppDelegate::inbox()
{
    // "Inbox " with its trailing blank: the application's own inbox, not the hand-over folder "Inbox".
    if (!inbox_)
        inbox_ = FileObject::folderWithPath(Path::stringByAppendingPathComponent(*documents()->path(), "Inbox "));
    return inbox_;
}

std::shared_ptr<FileObject> AppDelegate::xFolder()
{
    if (!xFolder_)
        xFolder_ = FileObject::folderWithPath(Path::stringByAppendingPathComponent(*documents()->path(), ".XFolder"));
    return xFolder_;
}

void AppDelegate::createInboxIfNeeded()
{
    createFolderIfNeeded(*inbox());
}

void AppDelegate::createCacheIfNeeded()
{
    createFolderIfNeeded(*cache());
}

void AppDelegate::createXFilesIfNeeded()
{
    createFolderIfNeeded(*xFolder());
}

bool AppDelegate::stringIsOK(const std::string& text)
{
    return text.find_first_not_of(' ') != std::string::npos;
}

std::optional<std::string> AppDelegate::zipNameForFiles(const FileSet* files)
{
    if (!files || files->empty()) return std::nullopt;
    if (files->size() == 1)
        return Path::stringByDeletingPathExtension(files->records().front()->displayName()) + ".zip";
    return L("Archive") + ".zip";
}

std::string AppDelegate::uniqString()
{
    return UUID::random().UUIDString();
}

void AppDelegate::showProgressHUDWithText(const std::string& text)
{
    if (!progressHUD_) return;
    if (!progressHUD_->isShowing()) progressHUD_->show(true);
    progressHUD_->setLabelText(text);
}

void AppDelegate::hideProgressHUD()
{
    if (progressHUD_) progressHUD_->hide(true);
}

void AppDelegate::showQuickMesage(const std::string& text)
{
    if (!quickMessage_) return;
    if (auto parent = quickMessage_->superview()) {
        parent->bringSubviewToFront(quickMessage_);
        Size size = parent->bounds().size;
        quickMessage_->setFrame({0, size.height - 49, size.width, 44});
        // Made over the whole parent with a flexible height, the bar would take all of a turn's
        // change of height; at 44 points it keeps its height and its place above the bottom edge.
        quickMessage_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    }
    quickMessage_->showWithText(text);
}

} // namespace morvelt
