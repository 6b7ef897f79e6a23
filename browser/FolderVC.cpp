#include "browser/FolderVC.h"

#include "browser/LocalPaste.h"
#include "shell/AppDelegate.h"
#include "shell/NavBar.h"
#include "shell/ToolBar.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <cerrno>
#include <sys/stat.h>

namespace morvelt {

namespace {

// How many taken names a new folder or file tries before it gives up.
constexpr int maxNumberedTries = 10000;

// Claims `name` in `folder` with `create`; while the name is taken (or reserved), the numbered rule goes on.
bool claimNumbered(const std::string& folder, std::string name, const std::vector<std::string>& reserved,
                   const std::function<Result<void>(const std::string& path)>& create)
{
    for (int tries = 0; tries < maxNumberedTries; ++tries) {
        if (std::find(reserved.begin(), reserved.end(), name) != reserved.end()) {
            name = FileVC::nextNumberedName(name);
            continue;
        }
        auto made = create(Path::stringByAppendingPathComponent(folder, name));
        if (made) return true;
        if (made.error().code != EEXIST) {
            Log::line("FolderVC", made.error().message);
            return false;
        }
        name = FileVC::nextNumberedName(name);
    }
    return false;
}

} // namespace

std::shared_ptr<FolderVC> FolderVC::create(std::shared_ptr<FileObject> rootFolder, bool isMaster)
{
    auto controller = std::make_shared<FolderVC>();
    controller->setRootFolder(std::move(rootFolder));
    controller->setIsMaster(isMaster);
    return controller;
}

void FolderVC::customizeInterface()
{
    applyStoreLook(
        {"folderBorder",
         "folderNavBarIcon",
         "backBtnFolder",
         "listBtnFolder",
         "settingsBtnFolder",
         "previewBtnFolder",
         {"addBtnFolder", "shareBtnFolder", "ccpBtnFolder", "archiveBtnFolder", "deleteBtnFolder", "helpBtnFolder"},
         Color::rgba(1, 0.5, 0) /* the platform's orange */});
}

void FolderVC::viewDidLoad()
{
    FileVC::viewDidLoad();
    customizeInterface();
    reloadFiles();
}

// ---- Hooks ----

std::optional<FileVC::FileList> FolderVC::filesFromCurrentFolder()
{
    if (!currentFolder_ || !currentFolder_->path()) return FileList{};
    if (readListing_ && *readListing_->folder == *currentFolder_) {
        FileList files = std::move(readListing_->files);
        readListing_.reset();
        return files;
    }
    startListing();
    return std::nullopt;
}

void FolderVC::startListing()
{
    readListing_.reset();
    const uint64_t number = ++listingNumber_;
    // The records of the listing shown so far are released on the worker too: for a large folder that
    // is as much work as making them.
    auto shown = std::make_shared<std::optional<FileList>>(std::move(currentFileList_));
    currentFileList_.reset();
    std::weak_ptr<FolderVC> weak = sharedFolderVC();
    std::weak_ptr<AppDelegate> weakApp = appDelegate_;
    globalQueue(QueuePriority::High)
        .async([weak, weakApp, number, shown, folder = currentFolder_, path = *currentFolder_->path(),
                hidden = reservedNames()] {
            shown->reset();
            auto files = std::make_shared<FileList>(listFolder(path, hidden));
            mainQueue().async([weak, weakApp, number, folder = std::move(folder), files] {
                auto self = weak.lock();
                if (!self || !self->tableView()) {
                    // The browser or its views are gone: nothing to list into, and its "Loading" ends.
                    if (auto app = weakApp.lock()) app->hideProgressHUD(weak);
                    return;
                }
                // A newer listing was asked for meanwhile (another reload, another folder): this one
                // is stale and the newer one will be shown.
                if (number != self->listingNumber_) return;
                self->readListing_ = ReadListing{folder, std::move(*files)};
                self->reloadFiles();
            });
        });
}

std::vector<std::string> FolderVC::reservedNames() const
{
    auto app = appDelegate_.lock();
    if (!app || !currentFolder_ || !(*currentFolder_ == *app->documents())) return {};
    return {app->inbox()->displayName(), app->xFolder()->displayName(), "BoxUsernameInfo.bin"};
}

bool FolderVC::isReservedName(const std::string& name) const
{
    const auto reserved = reservedNames();
    return std::find(reserved.begin(), reserved.end(), name) != reserved.end();
}

bool FolderVC::isFileNameInCurrentFolder(const std::string& name) const
{
    return FileVC::isFileNameInCurrentFolder(name) || isReservedName(name);
}

FileVC::FileList FolderVC::listFolder(const std::string& folder, const std::vector<std::string>& hidden)
{
    FileList files;
    auto entries = FileManager::folderEntries(folder); // a link to a folder is a folder
    if (!entries) return files; // unreadable or gone: an empty folder
    files.reserve(entries->size());
    // A name read from a folder is one component, so the record's path is the folder's standard form,
    // a slash and the name, and its displayName is the name itself (as fileWithPath would make them).
    std::string prefix = Path::stringByAppendingPathComponent(folder, "");
    if (!prefix.empty() && prefix != "/") prefix += '/';
    for (auto& entry : *entries) {
        if (std::find(hidden.begin(), hidden.end(), entry.name) != hidden.end()) continue;
        auto file = std::make_shared<FileObject>();
        file->setPath(prefix + entry.name);
        file->setDisplayName(std::move(entry.name));
        file->setIsFolder(entry.isFolder);
        files.push_back(std::move(file));
    }
    return files;
}

std::optional<int64_t> FolderVC::freeSpace()
{
    // The shown folder may be on another file system than Documents (a link to a folder elsewhere).
    if (currentFolder_ && currentFolder_->path())
        if (auto space = FileManager::freeSpace(*currentFolder_->path())) return int64_t(*space);
    auto app = appDelegate_.lock();
    if (!app) return 0;
    auto space = FileManager::freeSpace(*app->documents()->path());
    return space ? int64_t(*space) : 0;
}

std::optional<std::string> FolderVC::pathInCurrentFolder(const std::string& name) const
{
    if (!currentFolder_ || !currentFolder_->path()) return std::nullopt;
    if (!FileManager::isSafeComponent(name)) {
        Log::line("FolderVC", "Refused a name that is not one path component");
        return std::nullopt;
    }
    return Path::stringByAppendingPathComponent(*currentFolder_->path(), name);
}

void FolderVC::report(bool ok, bool isPaste)
{
    mainQueue().async(
        [self = sharedFolderVC(), ok, isPaste] { isPaste ? self->finishPaste(ok) : self->doneAction(ok); });
}

void FolderVC::runThenReport(std::function<bool()> work, bool isPaste)
{
    globalQueue(QueuePriority::High).async([self = sharedFolderVC(), work = std::move(work), isPaste] {
        const bool ok = work();
        mainQueue().async([self, ok, isPaste] { isPaste ? self->finishPaste(ok) : self->doneAction(ok); });
    });
}

void FolderVC::remove(const std::shared_ptr<FileObject>& file)
{
    if (!file->path()) return report(false, false);
    runThenReport(
        [path = *file->path()] {
            auto removed = FileManager::removeItem(path);
            if (!removed && removed.error().code != ENOENT) Log::line("FolderVC", removed.error().message);
            return !FileManager::somethingAt(path);
        },
        false);
}

void FolderVC::paste(const std::shared_ptr<FileObject>& file, bool overWrite)
{
    const std::string name = file->pasteName().value_or(file->displayName());
    auto target = pathInCurrentFolder(name);
    if (!target) return report(false, true);
    const bool listed = isFileNameInCurrentFolder(name);
    // A skipped item counts as done; the report comes through the main queue like every other.
    if (listed && !overWrite) return report(true, true);
    // A name the listing hides (the inbox, the XFolder, the Box user record) is never replaced.
    if (isReservedName(name)) return report(false, true);

    auto& clipboard = ClipboardManager::sharedManager();
    if (clipboard.source() != FileSourceKind::LocalFolders) {
        // Only a listed name is replaced: a name on disk the listing does not show is left alone.
        if (!listed && FileManager::somethingAt(*target)) return report(false, true);
        auto source = clipboard.sourceDelegate();
        if (!source) return report(false, true);
        clipboard.setDestDelegate(std::static_pointer_cast<ClipboardDestinationDelegate>(sharedFolderVC()));
        source->needPasteToFolderFile(file, *target, listed);
        return;
    }

    if (!file->path()) return report(false, true);
    const auto mode = clipboard.mode() == ClipboardMode::Cut ? LocalPaste::Mode::Move : LocalPaste::Mode::Copy;
    globalQueue(QueuePriority::High).async([self = sharedFolderVC(), from = *file->path(), to = *target, mode, listed] {
        auto pasted = LocalPaste::paste(from, to, mode, listed);
        if (!pasted) Log::line("FolderVC", pasted.error().message);
        const bool ok = pasted.ok(), sourceLeft = ok && *pasted == LocalPaste::Outcome::SourceLeft;
        mainQueue().async(
            [self, ok, sourceLeft] { sourceLeft ? self->finishPasteLeavingSource() : self->finishPaste(ok); });
    });
}

void FolderVC::newFolder(const std::string& name)
{
    if (!pathInCurrentFolder(name)) return report(false, false);
    runThenReport(
        [folder = *currentFolder_->path(), name, reserved = reservedNames()] {
            return claimNumbered(folder, name, reserved, [](const std::string& path) {
                return FileManager::createFolder(path, Intermediates::No);
            });
        },
        false);
}

void FolderVC::newFile(const std::string& name, const std::string& content)
{
    if (!pathInCurrentFolder(name)) return report(false, false);
    runThenReport(
        [folder = *currentFolder_->path(), name, content, reserved = reservedNames()] {
            return claimNumbered(folder, name, reserved, [&content](const std::string& path) {
                return FileManager::createNewFile(path, content);
            });
        },
        false);
}

void FolderVC::rename(const std::shared_ptr<FileObject>& file, const std::string& newName)
{
    auto target = pathInCurrentFolder(newName);
    if (!target || !file->path() || isFileNameInCurrentFolder(newName)) return report(false, false);
    runThenReport(
        [from = *file->path(), to = *target] {
            auto moved = FileManager::moveItem(from, to);
            if (!moved) Log::line("FolderVC", moved.error().message);
            return moved.ok();
        },
        false);
}

// ClipboardDestinationDelegate

void FolderVC::fileDidPasteToFolder(bool success)
{
    report(success, true);
}

} // namespace morvelt
