#include "platform/sdl/DocumentHandOver.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"

#include <cerrno>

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
        mainQueue().async([copy = std::move(copy), finish] { finish(copy ? deliver(*copy) : copy); });
    });
}

Result<std::string> DocumentHandOver::copyIntoInbox(const std::string& path, const std::string& inbox)
{
    std::string name = Path::lastPathComponent(path);
    if (!FileManager::isSafeComponent(name)) return Error{"not a file name: " + name};
    if (auto made = FileManager::createFolder(inbox); !made) return made.error();

    // The first free name: "name.ext", then "name-1.ext", "name-2.ext"...; copyItem never replaces, so
    // a name taken meanwhile (another drop copying beside this one) just moves on to the next number.
    const std::string ext = Path::pathExtension(name);
    const std::string base = ext.empty() ? name : Path::stringByDeletingPathExtension(name);
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate = n == 0 ? name : base + "-" + std::to_string(n) + (ext.empty() ? "" : "." + ext);
        const std::string target = Path::stringByAppendingPathComponent(inbox, candidate);
        auto copied = FileManager::copyItem(path, target);
        if (copied) return target;
        if (copied.error().code != EEXIST) return copied.error();
    }
    return Error{"no free name in the hand-over folder for " + name};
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
