#include "platform/services/DesktopApplications.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Mime.h"
#include "platform/foundation/Path.h"

#include <algorithm>
#include <fnmatch.h>
#include <map>
#include <set>
#include <sstream>

namespace morvelt {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> absoluteFolders(const std::string& list)
{
    std::vector<std::string> folders;
    std::stringstream in(list);
    std::string folder;
    while (std::getline(in, folder, ':'))
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
    return folders;
}

std::string userFolder(const char* variable, const char* fallbackBelowHome)
{
    std::string folder = environment(variable);
    if (!folder.empty() && folder[0] == '/') return folder;
    const std::string home = environment("HOME");
    return home.empty() ? std::string() : home + "/" + fallbackBelowHome;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// Every .desktop file below `folder`, with its desktop file id (sub-folders joined with "-").
void collectEntries(const std::string& folder, const std::string& prefix,
                    std::vector<std::pair<std::string, std::string>>& found, int depth = 0)
{
    auto names = FileManager::contentsOfDirectory(folder);
    if (!names || depth > 8) return;
    std::sort(names->begin(), names->end());
    for (const auto& name : *names) {
        const std::string path = Path::stringByAppendingPathComponent(folder, name);
        if (FileManager::isFolder(path)) collectEntries(path, prefix + name + "-", found, depth + 1);
        else if (Path::pathExtension(name) == "desktop") found.emplace_back(prefix + name, path);
    }
}

// The ids that mimeapps.list files give for the type: defaults in order, and the removed ones.
struct Associations {
    std::vector<std::string> defaults;
    std::set<std::string> removed;
};

void readMimeapps(const std::string& file, const std::string& mimeType, Associations& associations)
{
    auto text = FileManager::readRegularFile(file);
    if (!text) return;
    std::string group;
    for (auto line : split(*text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            group = line;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.substr(0, equals) != mimeType) continue;
        for (const auto& id : split(line.substr(equals + 1), ';')) {
            if (id.empty()) continue;
            if (group == "[Default Applications]") associations.defaults.push_back(id);
            else if (group == "[Removed Associations]") associations.removed.insert(id);
        }
    }
}

} // namespace

std::vector<std::string> DesktopApplications::dataFolders()
{
    std::vector<std::string> folders;
    const std::string home = userFolder("XDG_DATA_HOME", ".local/share");
    if (!home.empty()) folders.push_back(home);
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (auto& folder : absoluteFolders(dirs)) folders.push_back(folder);
    return folders;
}

std::string DesktopApplications::mimeTypeForFile(const std::string& path)
{
    const std::string name = Path::lastPathComponent(path);
    struct Best {
        int weight = -1;
        size_t length = 0;
        std::string type;
    } best;
    for (const auto& folder : dataFolders()) {
        auto globs = FileManager::readRegularFile(folder + "/mime/globs2");
        if (!globs) continue;
        for (const auto& line : split(*globs, '\n')) {
            if (line.empty() || line[0] == '#') continue;
            // weight:type:pattern[:flags]
            auto fields = split(line, ':');
            if (fields.size() < 3) continue;
            const int weight = std::atoi(fields[0].c_str());
            const std::string& pattern = fields[2];
            const bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
            if (fnmatch(pattern.c_str(), name.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) != 0) continue;
            if (weight > best.weight || (weight == best.weight && pattern.size() > best.length))
                best = {weight, pattern.size(), fields[1]};
        }
        if (!best.type.empty()) break; // the first folder that knows the name decides
    }
    if (!best.type.empty()) return best.type;
    const std::string extension = Path::pathExtension(name);
    return extension.empty() ? Mime::defaultType : Mime::shared().typeForExtension(extension);
}

std::vector<DesktopEntry> DesktopApplications::handlersForType(const std::string& mimeType,
                                                               const std::string& excludedId)
{
    const auto folders = dataFolders();
    Associations associations;
    std::vector<std::string> mimeapps;
    const std::string config = userFolder("XDG_CONFIG_HOME", ".config");
    if (!config.empty()) mimeapps.push_back(config + "/mimeapps.list");
    for (const auto& folder : folders) mimeapps.push_back(folder + "/applications/mimeapps.list");
    for (const auto& file : mimeapps) readMimeapps(file, mimeType, associations);

    std::map<std::string, DesktopEntry> byId; // the first folder's entry of an id wins
    std::vector<std::string> order;
    for (const auto& folder : folders) {
        std::vector<std::pair<std::string, std::string>> found;
        collectEntries(folder + "/applications", "", found);
        for (const auto& [id, path] : found) {
            if (byId.count(id)) continue;
            auto text = FileManager::readRegularFile(path);
            if (!text) continue;
            auto entry = DesktopEntry::parse(*text, id);
            if (!entry) continue;
            byId.emplace(id, *entry);
            order.push_back(id);
        }
    }
    auto usable = [&](const std::string& id) {
        auto it = byId.find(id);
        // Handlers start without a terminal, so one that needs it is left out, as file managers do.
        if (it == byId.end() || it->second.hidden || it->second.terminal || id == excludedId ||
            associations.removed.count(id))
            return false;
        const auto& types = it->second.mimeTypes;
        return std::find(types.begin(), types.end(), mimeType) != types.end();
    };
    std::vector<DesktopEntry> handlers;
    std::set<std::string> taken;
    for (const auto& id : associations.defaults)
        if (usable(id) && taken.insert(id).second) handlers.push_back(byId.at(id));
    for (const auto& id : order)
        if (usable(id) && taken.insert(id).second) handlers.push_back(byId.at(id));
    return handlers;
}

} // namespace morvelt
