/*
 * Resolves the photo-library folder. A non-empty PhotoLibraryFolder setting wins. Next comes the
 * XDG Pictures folder, parsed from user-dirs.dirs in the config folder, when it is an existing
 * folder. Otherwise the answer is Media/Photos under the container's home.
 */
#include "platform/services/PhotoLibraryFolder.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace morvelt {

namespace {

std::string environmentVariable(const char* name)
{
    // An unset variable and an empty one both come back as "".
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG_PICTURES_DIR from user-dirs.dirs ("$HOME/Pictures" or an absolute path), or "".
std::string userPicturesFolder()
{
    const std::string home = environmentVariable("HOME");
    std::string config = environmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config; with no HOME either, there
    // is nothing to read.
    if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
    if (config.empty()) return {};
    auto text = FileManager::readStateFile(config + "/user-dirs.dirs", FollowLinks::Yes);
    if (!text) {
        // A missing file stays silent; any other read error is logged and treated as no Pictures
        // folder.
        if (text.error().code != ENOENT)
            Log::line("PhotoLibraryFolder", "Ignoring user folders: " + text.error().message);
        return {};
    }
    std::istringstream dirs(*text);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(dirs, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.empty() || value.back() != '"') return {};
        value.pop_back();
        // Five is the length of "$HOME": with HOME /home/a, "$HOME/Pictures" becomes
        // /home/a/Pictures.
        if (value.rfind("$HOME", 0) == 0) value = home.empty() ? "" : home + value.substr(5);
        if (value.empty() || value[0] != '/') return {};
        // A Pictures folder that is the home itself means "not configured".
        if (value == home || value == home + "/") return {};
        return value;
    }
    return {};
}

} // namespace

std::string PhotoLibraryFolder::path()
{
    const std::string chosen = Settings::current()->string(setting::PhotoLibraryFolder);
    if (!chosen.empty()) return chosen;
    const std::string pictures = userPicturesFolder();
    if (!pictures.empty() && FileManager::isFolder(pictures)) return pictures;
    return Container::current()->home() + "/Media/Photos";
}

} // namespace morvelt
