#include "platform/sdl/DocumentHandOver.h"

#include "platform/foundation/Container.h"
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

Result<std::string> DocumentHandOver::handOver(const std::string& path, const Container& container)
{
    if (!handler() && !Application::shared().delegate()) {
        Log::line("DocumentHandOver", "nothing takes handed-over documents yet; ignored " + path);
        return Error{"no application takes documents"};
    }
    std::string name = Path::lastPathComponent(path);
    if (!FileManager::isSafeComponent(name)) return Error{"not a file name: " + name};
    const std::string inbox = inboxFolder(container);
    if (auto made = FileManager::createFolder(inbox); !made) return made.error();

    // The first free name: "name.ext", then "name-1.ext", "name-2.ext"...; copyItem never replaces, so
    // a name taken meanwhile just moves on to the next number.
    const std::string ext = Path::pathExtension(name);
    const std::string base = ext.empty() ? name : Path::stringByDeletingPathExtension(name);
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate = n == 0 ? name : base + "-" + std::to_string(n) + (ext.empty() ? "" : "." + ext);
        const std::string target = Path::stringByAppendingPathComponent(inbox, candidate);
        auto copied = FileManager::copyItem(path, target);
        if (copied) {
            if (Handler h = handler()) h(target); // a copy: the handler may replace itself
            else Application::shared().handleOpenURL(URL::fileURL(target).absoluteString());
            return target;
        }
        if (copied.error().code != EEXIST) return copied.error();
    }
    return Error{"no free name in the hand-over folder for " + name};
}

} // namespace morvelt
