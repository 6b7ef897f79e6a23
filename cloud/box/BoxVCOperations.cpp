// The storage operations and the pastes into Box, each ending in exactly one doneAction or finishPaste.
#include "cloud/box/BoxVC.h"

#include "cloud/box/BoxAccount.h"
#include "cloud/box/BoxClient.h"
#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"

#include <algorithm>

namespace morvelt {

namespace {

BoxItemType typeOfEntry(const BoxEntry& entry)
{
    return entry.isFolder() ? BoxItemType::Folder : BoxItemType::File;
}

// A file of its own for content that goes up from memory, in the cache's tmp/ folder.
std::optional<std::string> stagedFile(const std::string& content)
{
    // The result of creating the folder is ignored, as it may already exist; a failure still shows
    // when createNewFile fails.
    const std::string folder = Container::current()->caches() + "/tmp";
    (void)FileManager::createFolder(folder);
    // A random name per call keeps two new files created close together from sharing one staged
    // file.
    const std::string path = folder + "/box-new-" + UUID::random().UUIDString();
    if (!FileManager::createNewFile(path, content)) return std::nullopt;
    return path;
}

} // namespace

// ---- Remove, new folder, new file, rename ----

void BoxVC::remove(const std::shared_ptr<FileObject>& file)
{
    // With no identifier the failure is reported on a later turn through report, like any answer.
    if (!file->ID()) return report(false, false);
    // The local copy is dropped before the remove is sent, whatever the remove's result.
    if (auto copies = localCopies()) copies->drop(*file->ID());
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    client()->remove(*file->ID(), typeOf(*file), [weak](int result) {
        if (auto self = weak.lock()) self->doneAction(result == BoxClient::success);
    });
}

void BoxVC::newFolder(const std::string& name)
{
    // Signed out: nothing is sent and the sign-in problem is reported instead.
    if (!BoxAccount::isSignedIn()) return noAuthorization();
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    client()->createFolder(name, currentFolderID(), [weak](int result) {
        if (auto self = weak.lock()) self->doneAction(result == BoxClient::success);
    });
}

void BoxVC::newFile(const std::string& name, const std::string& content)
{
    if (!BoxAccount::isSignedIn()) return noAuthorization();
    auto staged = stagedFile(content);
    if (!staged) {
        Log::line("BoxVC", "Could not stage the new file");
        return report(false, false);
    }
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    client()->upload(*staged, name, currentFolderID(), std::nullopt, [weak, staged](int result) {
        (void)FileManager::removeItem(*staged);
        if (auto self = weak.lock()) self->doneAction(result == BoxClient::success);
    });
}

void BoxVC::rename(const std::shared_ptr<FileObject>& file, const std::string& newName)
{
    if (!file->ID()) return report(false, false);
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    client()->rename(*file->ID(), typeOf(*file), newName, [weak](int result) {
        if (auto self = weak.lock()) self->doneAction(result == BoxClient::success);
    });
}

// ---- Paste into Box ----

std::optional<BoxEntry> BoxVC::listedEntry(const std::string& name, bool& several) const
{
    // Returns the last matching entry; several is set when two or more listed entries share the
    // name.
    std::optional<BoxEntry> found;
    several = false;
    for (auto& entry : listedEntries_) {
        if (entry.name != name) continue;
        if (found) several = true;
        found = entry;
    }
    return found;
}

void BoxVC::paste(const std::shared_ptr<FileObject>& file, bool overWrite)
{
    if (!BoxAccount::isSignedIn()) return noAuthorization();
    const std::string name = file->pasteName().value_or(file->displayName());
    // No clash by name in the current folder: a plain paste.
    if (!isFileNameInCurrentFolder(name)) return pasteToBox(file, name, std::nullopt);
    if (!overWrite) return report(true, true); // skipped: counts as done
    bool several = false;
    auto clash = listedEntry(name, several);
    // An overwrite needs exactly one listed entry of that name; none or several fail the paste.
    if (!clash || several) return report(false, true);
    // Items from other stores cannot be the clashing entry or lie inside it, so they go straight
    // on.
    if (ClipboardManager::sharedManager().source() != FileSourceKind::Box) return pasteToBox(file, name, clash);
    // An overwrite whose old entry is the pasted item itself, or a folder that holds it, cannot be done.
    if (file->ID() == clash->id) return report(false, true);
    // A clashing file, or an item without an identifier, cannot hold the pasted item.
    if (!clash->isFolder() || !file->ID()) return pasteToBox(file, name, clash);
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    // The pasted item's path collection is fetched; if the clashing folder is one of its
    // ancestors, replacing that folder would take the item with it.
    client()->item(*file->ID(), typeOf(*file), [weak, file, name, clash](const std::optional<BoxEntry>& item) {
        auto self = weak.lock();
        if (!self) return;
        if (!item || std::ranges::count(item->pathCollection, clash->id) > 0) return self->finishPaste(false);
        self->pasteToBox(file, name, clash);
    });
}

void BoxVC::pasteToBox(const std::shared_ptr<FileObject>& file, const std::string& name,
                       const std::optional<BoxEntry>& clash)
{
    auto& clipboard = ClipboardManager::sharedManager();
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    switch (clipboard.source()) {
    case FileSourceKind::LocalFolders:
        if (file->isFolder() || !file->path()) return report(false, true); // folders stay in their store
        return uploadPaste(*file->path(), name, clash);
    case FileSourceKind::Box: {
        // A Box item without an identifier cannot be copied or moved.
        if (!file->ID()) return report(false, true);
        const std::string id = *file->ID(), folder = currentFolderID();
        const BoxItemType type = typeOf(*file);
        // Copy sends the chosen name; move sends none, so a moved item keeps its own Box name.
        if (clipboard.mode() == ClipboardMode::Copy) {
            // Named as the file browser chose, so a copy into its own folder does not clash.
            return replacing(clash, [weak, id, type, folder, name](std::function<void(bool)> done) {
                if (auto self = weak.lock())
                    self->client()->copy(id, type, folder, name,
                                         [done](int result, auto&) { done(result == BoxClient::success); });
            });
        }
        return replacing(clash, [weak, id, type, folder](std::function<void(bool)> done) {
            if (auto self = weak.lock())
                self->client()->move(id, type, folder, [done](int result) { done(result == BoxClient::success); });
        });
    }
    default: {
        // Any other store: this controller becomes the destination, and the source brings the file
        // into the cache, which continues in fileDidPasteToCache.
        auto source = clipboard.sourceDelegate();
        if (!source) return report(false, true);
        clipboard.setDestDelegate(std::static_pointer_cast<ClipboardDestinationDelegate>(sharedBoxVC()));
        source->needPasteToCacheFile(file);
        return;
    }
    }
}

void BoxVC::fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path)
{
    // No file or no cached path: the source could not deliver, so the paste fails.
    if (!file || !path) return finishPaste(false);
    const std::string name = file->pasteName().value_or(file->displayName());
    bool several = false;
    auto clash = listedEntry(name, several);
    // The clash is looked up again by name against the listing on screen, as in paste.
    if (several) return finishPaste(false);
    uploadPaste(*path, name, clash);
}

void BoxVC::uploadPaste(const std::string& localPath, const std::string& name, const std::optional<BoxEntry>& clash)
{
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    const std::string folder = currentFolderID();
    // A clash with a file becomes a new version of it, so no entry is renamed aside or removed.
    if (clash && !clash->isFolder()) {
        // Onto a listed file: a new version of it.
        return client()->upload(localPath, name, folder, clash->id, [weak](int result) {
            if (auto self = weak.lock()) self->finishPaste(result == BoxClient::success);
        });
    }
    // A clashing folder, or no clash at all, goes through replacing as a new upload.
    replacing(clash, [weak, localPath, name, folder](std::function<void(bool)> done) {
        if (auto self = weak.lock())
            self->client()->upload(localPath, name, folder, std::nullopt,
                                   [done](int result) { done(result == BoxClient::success); });
    });
}

void BoxVC::replacing(const std::optional<BoxEntry>& clash, std::function<void(std::function<void(bool)>)> write)
{
    std::weak_ptr<BoxVC> weak = sharedBoxVC();
    if (!clash) {
        return write([weak](bool ok) {
            if (auto self = weak.lock()) self->finishPaste(ok);
        });
    }
    const BoxEntry old = *clash;
    const BoxItemType type = typeOfEntry(old);
    // The aside name is the old name plus ".replaced-" and eight characters of a random UUID, so
    // it is unlikely to meet an existing entry.
    const std::string aside = old.name + ".replaced-" + UUID::random().UUIDString().substr(0, 8);
    client()->rename(old.id, type, aside, [weak, old, type, write](int renamed) {
        auto self = weak.lock();
        if (!self) return;
        // If the old entry cannot be moved aside, nothing is written and the paste fails.
        if (renamed != BoxClient::success) return self->finishPaste(false);
        write([weak, old, type](bool ok) {
            auto self = weak.lock();
            if (!self) return;
            if (ok) {
                // The replacement is there: the old entry goes.
                return self->client()->remove(old.id, type, [weak](int) {
                    if (auto self = weak.lock()) self->finishPaste(true);
                });
            }
            // The write failed: the old entry takes its name back and the paste fails, whether or
            // not that rename succeeds.
            self->client()->rename(old.id, type, old.name, [weak](int) {
                if (auto self = weak.lock()) self->finishPaste(false);
            });
        });
    });
}

} // namespace morvelt
