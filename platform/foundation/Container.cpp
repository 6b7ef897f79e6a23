/*
 * Works out which folder the application uses as its home, creates its standard folders, and keeps
 * one process-wide current container. `resolveHome` picks the path from an explicit argument or
 * the environment, `open` makes the path absolute and creates Documents, Library/Caches,
 * Library/Preferences and tmp, and `current` calls both once on first use. The shared pointer is
 * kept under a mutex, so `current` and `setCurrent` may be called from any thread. A caller that
 * already holds a container keeps it after `setCurrent` replaces the current one.
 */
#include "platform/foundation/Container.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace morvelt {

namespace {

std::mutex currentMutex;
std::shared_ptr<const Container> currentContainer;

// A variable that is unset or set to the empty string gives nullopt, so `HOME=` counts as no home.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string userHome()
{
    if (auto home = environment("HOME")) return *home;
    // Without $HOME the user's password-database entry is used, and "/" is the last fallback.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/') return Path::stringByAppendingPathComponent(path, "");
    // The working folder is read into a 4096-byte buffer. When getcwd fails, for example with a
    // longer folder, the relative path is returned unchanged.
    std::string cwd(4096, '\0');
    if (!::getcwd(cwd.data(), cwd.size())) return path;
    // Cuts the buffer at getcwd's terminating NUL, so the padding does not end up in the joined
    // path.
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    return Path::stringByAppendingPathComponent(cwd, path);
}

} // namespace

std::string Container::resolveHome(const std::optional<std::string>& explicitHome)
{
    if (explicitHome && !explicitHome->empty()) return absolute(*explicitHome);
    // A relative $MORVELT_HOME is resolved against the working folder at call time.
    if (auto home = environment("MORVELT_HOME")) return absolute(*home);
    // Only an absolute XDG_DATA_HOME is used, so a relative one falls through to the user's home.
    // For example, XDG_DATA_HOME=/data gives /data/morvelt.
    if (auto data = environment("XDG_DATA_HOME"); data && data->front() == '/')
        return Path::stringByAppendingPathComponent(*data, "morvelt");
    return Path::stringByAppendingPathComponent(userHome(), ".local/share/morvelt");
}

Result<std::shared_ptr<const Container>> Container::open(const std::string& home)
{
    auto container = std::make_shared<const Container>(absolute(home));
    // The first folder that cannot be created ends the loop with its error. Any folders made
    // before it stay on disk.
    for (const std::string& folder :
         {container->documents(), container->caches(), container->preferences(), container->tmp()}) {
        auto made = FileManager::createFolder(folder);
        if (!made) return made.error();
    }
    return std::shared_ptr<const Container>(container);
}

std::shared_ptr<const Container> Container::current()
{
    std::lock_guard lock(currentMutex);
    // When opening fails, the error is logged and an unopened container on the same path is kept,
    // so this never returns null. After `setCurrent(nullptr)` the next call resolves and opens the
    // home again.
    if (!currentContainer) {
        std::string home = resolveHome();
        auto opened = open(home);
        if (opened) {
            currentContainer = *opened;
        } else {
            Log::line("Container", opened.error().message);
            currentContainer = std::make_shared<const Container>(home);
        }
    }
    return currentContainer;
}

void Container::setCurrent(std::shared_ptr<const Container> container)
{
    std::lock_guard lock(currentMutex);
    currentContainer = std::move(container);
}

} // namespace morvelt
