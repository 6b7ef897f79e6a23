#include "platform/sdl/DocumentHandOver.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HandOverFolder.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PendingTemporary.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace morvelt {

namespace {

DocumentHandOver::Handler& handler()
{
    static DocumentHandOver::Handler h;
    return h;
}

bool anyoneTakesDocuments()
{
    return handler() || Application::shared().delegate();
}

} // namespace

void DocumentHandOver::setHandler(Handler h)
{
    handler() = std::move(h);
}

bool DocumentHandOver::hasHandler()
{
    return bool(handler());
}

std::string DocumentHandOver::inboxFolder(const Container& container)
{
    return Path::stringByAppendingPathComponent(container.documents(), "Inbox");
}

void DocumentHandOver::handOver(const std::string& path, const Container& container, Completion done)
{
    handOver(path, container, std::move(done), globalQueue());
}

void DocumentHandOver::handOver(const std::string& path, const Container& container, Completion done, Queue& worker)
{
    auto finish = [done = std::move(done)](const Result<std::string>& result) {
        if (done) done(result);
    };
    if (!anyoneTakesDocuments()) {
        Log::line("DocumentHandOver", "nothing takes handed-over documents yet; ignored " + path);
        finish(Error{"no application takes documents"});
        return;
    }
    worker.async([path, inbox = inboxFolder(container), finish = std::move(finish)] {
        auto copy = copyIntoInbox(path, inbox);
        if (!copy) Log::line("DocumentHandOver", "Could not hand over " + path + ": " + copy.error().message);
        mainQueue().async([copy = std::move(copy), finish] { finish(copy ? deliver(*copy) : copy); });
    });
}

Result<std::string> DocumentHandOver::copyIntoInbox(const std::string& path, const std::string& inbox)
{
    const std::string name = Path::lastPathComponent(path);
    if (!FileManager::isSafeComponent(name)) return Error{"not a file name: " + name};
    auto source = itemNamedBy(path);
    if (!source) return source.error();
    auto folder = HandOverFolder::Use::enter(inbox);
    if (!folder) return folder.error();

    // The copy is written under a hidden temporary name (noted, so that the next launch removes what a
    // crash leaves; a quit stops it) and takes its real name only when complete.
    const std::string temp =
        FileManager::temporaryPathBeside(Path::stringByAppendingPathComponent(inbox, name), "paste");
    PendingTemporary pending(temp);
    auto copied = FileManager::copyItem(*source, temp, PendingTemporary::stopFlag(), LinksInside::LeaveOut);
    if (!copied) return copied.error(); // the copy left nothing behind
    // The first free name: "name.ext", then "name-1.ext", "name-2.ext"...; the placing never replaces,
    // so a name taken meanwhile (another drop beside this one) just moves on to the next number.
    const std::string ext = Path::pathExtension(name);
    const std::string base = ext.empty() ? name : Path::stringByDeletingPathExtension(name);
    Error failure{"no free name in the hand-over folder for " + name, EEXIST};
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate = n == 0 ? name : base + "-" + std::to_string(n) + (ext.empty() ? "" : "." + ext);
        const std::string target = Path::stringByAppendingPathComponent(inbox, candidate);
        if (FileManager::attributesOfItem(target)) continue;
        auto placed = FileManager::moveIntoPlace(temp, target);
        if (placed) return target;
        if (placed.error().code != EEXIST) {
            failure = placed.error();
            break;
        }
    }
    if (auto removed = FileManager::removeOwnItem(temp); !removed)
        Log::line("DocumentHandOver", removed.error().message);
    return failure;
}

Result<std::string> DocumentHandOver::itemNamedBy(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Error{"nothing at " + path, errno};
    if (!S_ISLNK(st.st_mode)) return path;
    // What the link names is handed over, never the link: a link put into the container would dangle
    // (a relative one) or open what it names (a system folder) inside it.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return Error{"a link to nothing: " + path, errno};
    if (::stat(resolved, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return Error{"a link to neither a file nor a folder: " + path, EINVAL};
    return std::string(resolved);
}

Result<std::string> DocumentHandOver::deliver(const std::string& copy)
{
    // Whoever takes documents is asked again: the application may have changed during the copy.
    if (Handler h = handler()) h(copy); // a copy: the handler may replace itself
    else if (Application::shared().delegate()) Application::shared().handleOpenURL(URL::fileURL(copy).absoluteString());
    else return Error{"no application takes documents; the copy stays at " + copy};
    return copy;
}

} // namespace morvelt
