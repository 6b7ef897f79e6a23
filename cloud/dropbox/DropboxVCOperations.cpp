// The storage operations and the pastes into Dropbox, each ending in exactly one doneAction or
// finishPaste.
#include "cloud/dropbox/DropboxVC.h"

#include "cloud/dropbox/DropboxSession.h"
#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UUID.h"

namespace morvelt {

namespace {

// True when path is ancestor itself or lies below it; the '/' check after the shared prefix keeps
// a sibling that only starts with the same letters out. Example: holds("/a", "/a/b") is true,
// while holds("/a", "/ab") fails because "/ab" has 'b' where the '/' would be.
bool holds(const std::string& ancestor, const std::string& path)
{
    return path == ancestor ||
        (path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
         path[ancestor.size()] == '/');
}

} // namespace

// Falls back to the root when there is no current folder or it has no path, and strips trailing
// slashes before joining, so the root "/" becomes "" and gives "/x.txt" rather than "//x.txt";
// likewise "/Docs/" with "x.txt" gives "/Docs/x.txt".
std::string DropboxVC::pathInCurrentFolder(const std::string& name) const
{
    std::string folder = currentFolder_ && currentFolder_->path() ? *currentFolder_->path() : "/";
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/" + name;
}

// The result is posted to the main queue instead of being delivered inline, so the caller returns
// before doneAction or finishPaste runs; the captured shared pointer keeps the controller alive
// until then. isPaste picks finishPaste, otherwise doneAction.
void DropboxVC::reportLater(bool ok, bool isPaste)
{
    mainQueue().async(
        [self = sharedDropboxVC(), ok, isPaste] { isPaste ? self->finishPaste(ok) : self->doneAction(ok); });
}

// ---- Remove, new folder, new file, rename ----

void DropboxVC::remove(const std::shared_ptr<FileObject>& file)
{
    // A file without a path cannot be named to the service, so the remove is reported as failed at
    // once.
    if (!file->path()) return reportLater(false, false);
    // Cleared for a plain remove; paste sets it to whether the paste target name is already
    // listed.
    removeForOverwrite_ = false;
    dropCopy(*file->path());
    // The Pending record tracked under the request id carries the purpose and the file, which the
    // answer handling reads when the delete ends.
    track(restClient()->deletePath(*file->path()), {Purpose::Remove, file, {}, {}, {}, {}, {}});
}

void DropboxVC::newFolder(const std::string& name)
{
    // Unlike the rename and remove paths, an unlinked session is sent to noAuthorization here
    // rather than reported as a failed action.
    if (!DropboxSession::shared()->isLinked()) return noAuthorization();
    // A name holding a separator would place the folder outside the current folder, so only a
    // single component is accepted.
    if (!FileManager::isSafeComponent(name)) {
        Log::line("DropboxVC", "Refused a folder name that is not one path component");
        return reportLater(false, false);
    }
    track(restClient()->createFolder(pathInCurrentFolder(name)), {Purpose::CreateFolder, {}, {}, {}, {}, {}, {}});
}

void DropboxVC::newFile(const std::string& name, const std::string& content)
{
    if (!DropboxSession::shared()->isLinked()) return noAuthorization();
    if (!FileManager::isSafeComponent(name)) {
        Log::line("DropboxVC", "Refused a file name that is not one path component");
        return reportLater(false, false);
    }
    // The bytes go up from a staging file of their own in tmp/, never from a place a local copy has.
    auto container = Container::current();
    // Without a container the staging folder falls back to /tmp.
    const std::string folder = container ? container->tmp() : std::string("/tmp");
    (void)FileManager::createFolder(folder);
    // The random UUID gives each staged file its own name, so two new files started together do
    // not write over each other.
    const std::string staged = folder + "/dropbox-new-" + UUID::random().UUIDString();
    if (auto made = FileManager::createNewFile(staged, content); !made) {
        Log::line("DropboxVC", "Could not write the new file: " + made.error().message);
        return reportLater(false, false);
    }
    // Set only for this upload; the paste uploads clear it, which lets the shared answer handling
    // tell the two apart.
    uploadNewFile_ = true;
    const std::string target = pathInCurrentFolder(name);
    dropCopy(target);
    // The staged path goes in the last Pending field so it can be found again when the upload
    // ends.
    Pending pending{Purpose::NewFile, {}, {}, {}, {}, {}, staged};
    // The overwrite flag is true only when the name is already listed; with false the service
    // keeps both and stores the upload under a numbered name such as "a (1).txt".
    track(restClient()->uploadFile(staged, target, isFileNameInCurrentFolder(name)), std::move(pending));
}

void DropboxVC::rename(const std::shared_ptr<FileObject>& file, const std::string& newName)
{
    // A missing path, or a new name that is not one component (which could move the file into
    // another folder), fails before any request is made.
    if (!file->path() || !FileManager::isSafeComponent(newName)) {
        Log::line("DropboxVC", "Refused a new name that is not one path component");
        return reportLater(false, false);
    }
    dropCopy(*file->path());
    // Set for a rename move; the cut-paste move clears it, so the answer handling can tell which
    // kind of move ended.
    moveForRename_ = true;
    // The new path is built from the current folder, not from the file's own path.
    track(restClient()->movePath(*file->path(), pathInCurrentFolder(newName)),
          {Purpose::Rename, file, {}, {}, {}, {}, {}});
}

// ---- Paste into Dropbox ----

void DropboxVC::paste(const std::shared_ptr<FileObject>& file, bool overWrite)
{
    // An unlinked paste shows a message and ends the paste as failed through finishPaste, so a
    // batch of pastes still reaches its end.
    if (!DropboxSession::shared()->isLinked()) {
        if (auto app = appDelegate_.lock()) app->showQuickMesage(L("Need authorization"));
        return reportLater(false, true);
    }
    // The paste name wins over the display name when one is set.
    const std::string name = file->pasteName().value_or(file->displayName());
    if (!FileManager::isSafeComponent(name)) {
        Log::line("DropboxVC", "Refused a paste name that is not one path component");
        return reportLater(false, true);
    }
    const bool taken = isFileNameInCurrentFolder(name);
    // Reported with ok true, so a skipped item does not fail the batch.
    if (taken && !overWrite) return reportLater(true, true); // skipped: counts as done
    // Records whether this paste replaces an item that is already listed.
    removeForOverwrite_ = taken;
    pasteToDB(file, pathInCurrentFolder(name), taken);
}

void DropboxVC::pasteToDB(const std::shared_ptr<FileObject>& file, const std::string& target, bool over)
{
    auto& clipboard = ClipboardManager::sharedManager();
    // The clipboard source picks the route: a direct upload from a local path, a copy or move
    // inside the service, or asking the source delegate for a local cache file first.
    switch (clipboard.source()) {
    case FileSourceKind::LocalFolders:
        if (file->isFolder() || !file->path()) return reportLater(false, true); // folders stay in their store
        uploadNewFile_ = false;
        dropCopy(target);
        // Onto a listed file the upload overwrites in place: the old file stays until the new one is whole.
        track(restClient()->uploadFile(*file->path(), target, over), {Purpose::Paste, file, {}, {}, {}, {}, {}});
        return;
    case FileSourceKind::Dropbox: {
        if (!file->path()) return reportLater(false, true);
        const std::string source = *file->path();
        // A target that is the source, or holds it, would lose the source.
        if (holds(target, source) || holds(source, target)) return reportLater(false, true);
        // A cut becomes a move inside the service; any other mode becomes a copy, leaving the
        // source in place.
        const bool cut = clipboard.mode() == ClipboardMode::Cut;
        // aside is the name the replaced item was moved to, or empty when nothing was moved aside;
        // it is stored in the Pending record so pasteEnded can clean up.
        auto work = [this, file, source, target, cut](const std::string& aside) {
            Pending pending{Purpose::Paste, file, {}, aside, target, {}, {}};
            dropCopy(target);
            if (cut) {
                dropCopy(source);
                // Cleared so the move's answer is treated as a paste, not a rename.
                moveForRename_ = false;
                track(restClient()->movePath(source, target), std::move(pending));
            } else {
                track(restClient()->copyPath(source, target), std::move(pending));
            }
        };
        // When the target is taken, the existing item is moved aside first and work runs only
        // after that move's answer, with the aside name.
        if (over) return moveAsideThen(target, work);
        return work({});
    }
    default: {
        // Without a source delegate there is nothing that can produce the bytes, so the paste
        // fails.
        auto sourceDelegate = clipboard.sourceDelegate();
        if (!sourceDelegate) return reportLater(false, true);
        // The overwrite choice is kept by FileObject address until fileDidPasteToCache reads and
        // erases it.
        pasteOverwrites_[file.get()] = over;
        // Makes this controller the destination that receives the fileDidPasteToCache callback.
        clipboard.setDestDelegate(std::static_pointer_cast<ClipboardDestinationDelegate>(sharedDropboxVC()));
        sourceDelegate->needPasteToCacheFile(file);
        return;
    }
    }
}

void DropboxVC::moveAsideThen(const std::string& target, std::function<void(const std::string& aside)> work)
{
    // The aside name sits beside the target in the same folder, e.g. "/a.txt" becomes
    // "/a.txt.morvelt-aside-" followed by a fresh UUID, so it cannot clash with a listed name.
    const std::string aside = target + ".morvelt-aside-" + UUID::random().UUIDString();
    // The continuation captures the aside name so the paste it starts carries it on to pasteEnded.
    Pending pending{Purpose::Aside, {}, {}, aside, target, [work, aside] { work(aside); }, {}};
    track(restClient()->movePath(target, aside), std::move(pending));
}

void DropboxVC::pasteEnded(const Pending& pending, bool ok)
{
    // Nothing was moved aside, so the paste result is final.
    if (pending.aside.empty()) return finishPaste(ok);
    // The old item waits aside: deleted after success, moved back after a failure; the paste ends
    // once that is done, with its own result.
    std::weak_ptr<DropboxVC> weak = sharedDropboxVC();
    Pending end{Purpose::AsideEnd,
                {},
                {},
                pending.aside,
                pending.target,
                [weak, ok] {
                    if (auto self = weak.lock()) self->finishPaste(ok);
                },
                {}};
    // Success deletes the aside copy; failure moves it back to the target, restoring the old item.
    const uint64_t id =
        ok ? restClient()->deletePath(pending.aside) : restClient()->movePath(pending.aside, pending.target);
    track(id, std::move(end));
}

void DropboxVC::fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path)
{
    // A missing file or a cache path the source could not produce ends the paste as failed.
    if (!file || !path) return finishPaste(false);
    const std::string name = file->pasteName().value_or(file->displayName());
    if (!FileManager::isSafeComponent(name)) return finishPaste(false);
    bool over = false;
    // With no stored entry the upload does not overwrite, and the service stores it under a
    // numbered name if the name is taken.
    if (auto it = pasteOverwrites_.find(file.get()); it != pasteOverwrites_.end()) {
        over = it->second;
        pasteOverwrites_.erase(it);
    }
    // Cleared so the upload's answer is handled as a paste, not as a new file.
    uploadNewFile_ = false;
    const std::string target = pathInCurrentFolder(name);
    dropCopy(target);
    track(restClient()->uploadFile(*path, target, over), {Purpose::Paste, file, {}, {}, {}, {}, {}});
}

} // namespace morvelt
