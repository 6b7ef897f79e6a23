/*
 * Finds the MIME type of a file and the applications that can open it, reading the XDG data and
 * config folders afresh on each call and keeping no state between calls. dataFolders gives the
 * ordered folder list that both lookups walk. mimeTypeForFile matches the file name against each
 * folder's mime/globs2 until one folder matches, then falls back on Mime by extension.
 * handlersForType gathers mimeapps.list defaults and removals, walks each folder's applications
 * tree with EntryWalk, parses what readEntry returns with DesktopEntry::parse, and then filters
 * and orders the result.
 */
#include "platform/services/DesktopApplications.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Mime.h"
#include "platform/foundation/Path.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fnmatch.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Splits a colon-separated list and keeps only the absolute entries, in order:
// "/usr/share::share:/opt/x" gives {"/usr/share", "/opt/x"}.
std::vector<std::string> absoluteFolders(const std::string& list)
{
    std::vector<std::string> folders;
    std::stringstream in(list);
    std::string folder;
    while (std::getline(in, folder, ':'))
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
    return folders;
}

// Gives the variable's value when it is absolute, else $HOME joined with the fallback, else empty:
// with XDG_DATA_HOME="share" and HOME=/home/u the result is "/home/u/.local/share".
std::string userFolder(const char* variable, const char* fallbackBelowHome)
{
    std::string folder = environment(variable);
    if (!folder.empty() && folder[0] == '/') return folder;
    const std::string home = environment("HOME");
    return home.empty() ? std::string() : home + "/" + fallbackBelowHome;
}

// Inner empty parts are kept but a trailing separator adds none: "a;;b;" gives {"a", "", "b"}, and
// empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// How deep below an applications folder entries are looked for, and the largest entry read.
constexpr int kMaxFolderDepth = 8;
constexpr off_t kMaxEntryBytes = 256 * 1024;

// The .desktop files of one applications folder with their desktop-file ids (the path below the folder,
// "/" as "-"). Every folder is walked once: a link back to a folder already walked (a loop) is not
// followed again, and folders deeper than kMaxFolderDepth are not read; an id is taken by its first file.
struct EntryWalk {
    // Holds the device and inode of each folder entered. stat follows links, so a link back to a
    // walked folder yields the same pair.
    std::set<std::pair<dev_t, ino_t>> walked;
    std::set<std::string> ids;
    std::vector<std::pair<std::string, std::string>> found; // id, path

    void collect(const std::string& folder, const std::string& prefix, int depth)
    {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
        if (!walked.insert({info.st_dev, info.st_ino}).second) return;
        auto names = FileManager::contentsOfDirectory(folder);
        if (!names) return;
        // Sorting makes the walk order independent of the directory's own order, and with it which
        // of two same-id files wins.
        std::sort(names->begin(), names->end());
        for (const auto& name : *names) {
            const std::string path = Path::stringByAppendingPathComponent(folder, name);
            if (FileManager::isFolder(path)) {
                // The top folder is depth 0, so folders nested up to kMaxFolderDepth levels are
                // read. The prefix turns kde/viewer.desktop into the id "kde-viewer.desktop".
                if (depth < kMaxFolderDepth) collect(path, prefix + name + "-", depth + 1);
            } else if (Path::pathExtension(name) == "desktop" && ids.insert(prefix + name).second) {
                found.emplace_back(prefix + name, path);
            }
        }
    }
};

// The text of a desktop entry: a regular file (a FIFO would block) of at most kMaxEntryBytes.
std::optional<std::string> readEntry(const std::string& path)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_CLOEXEC keeps the
    // descriptor out of spawned programs.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat info {};
    // fstat tests the opened file itself, not whatever the path names later.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxEntryBytes) {
        std::string bytes(size_t(info.st_size), '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        // Only the bytes read are kept, so a file that shrank or failed partway still yields its
        // text, possibly empty.
        bytes.resize(done);
        text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

bool isProgramFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether the program a TryExec names is installed: a path names the program file itself (an absolute
// one only), a bare name is looked for along $PATH.
bool isInstalled(const std::string& program)
{
    // A relative path with a slash, such as "bin/tool", never counts as installed. An empty name
    // has no slash, so it is looked up along $PATH, where it only finds folders, and those fail
    // the regular-file test.
    if (program.find('/') != std::string::npos) return program[0] == '/' && isProgramFile(program);
    for (const auto& folder : absoluteFolders(environment("PATH")))
        if (isProgramFile(folder + "/" + program)) return true;
    return false;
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
            // The whole header, brackets included, is kept and compared exactly below. Lines
            // before any header belong to no group and are ignored.
            group = line;
            continue;
        }
        const size_t equals = line.find('=');
        // The key must equal the type exactly because nothing is trimmed, so "text/plain =
        // a.desktop" does not match.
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
            // Higher weight wins, and at equal weight the longer pattern does: "*.tar.gz" at 50
            // beats "*.gz" at 50, while any weight-60 match beats both.
            if (weight > best.weight || (weight == best.weight && pattern.size() > best.length))
                best = {weight, pattern.size(), fields[1]};
        }
        // Once a folder yields any match, later folders are not read, even if one of them holds a
        // heavier pattern.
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
    // The user's config file is read before the data folders' files, so its defaults come first. A
    // removal from any file applies whatever its place in that order.
    const std::string config = userFolder("XDG_CONFIG_HOME", ".config");
    if (!config.empty()) mimeapps.push_back(config + "/mimeapps.list");
    for (const auto& folder : folders) mimeapps.push_back(folder + "/applications/mimeapps.list");
    for (const auto& file : mimeapps) readMimeapps(file, mimeType, associations);

    // Only entries that read and parse are stored, so an unreadable file of an id in an earlier
    // folder does not hide a later one. Hidden entries are stored and do hide later files of their
    // id.
    std::map<std::string, DesktopEntry> byId; // the first folder's entry of an id wins
    std::vector<std::string> order;
    for (const auto& folder : folders) {
        EntryWalk walk;
        walk.collect(folder + "/applications", "", 0);
        for (const auto& [id, path] : walk.found) {
            if (byId.count(id)) continue;
            auto text = readEntry(path);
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
        if (!it->second.tryExec.empty() && !isInstalled(it->second.tryExec)) return false;
        const auto& types = it->second.mimeTypes;
        // A mimeapps.list default is still left out when its entry does not list the type itself.
        return std::find(types.begin(), types.end(), mimeType) != types.end();
    };
    std::vector<DesktopEntry> handlers;
    std::set<std::string> taken;
    // Defaults go first in mimeapps order, then the remaining entries, and taken drops repeats:
    // defaults {b, a, b} with entries {a, b, c}, all usable, give b, a, c.
    for (const auto& id : associations.defaults)
        if (usable(id) && taken.insert(id).second) handlers.push_back(byId.at(id));
    for (const auto& id : order)
        if (usable(id) && taken.insert(id).second) handlers.push_back(byId.at(id));
    return handlers;
}

} // namespace morvelt
