/*
 * Scratch space and tree comparison for the fuzz checks. freshScratchFolder makes this process's
 * own folder on its first call and hands out the same emptied "input" folder below it for each
 * input. snapshot records a tree as a map from relative path to Item, and expectUnchanged compares
 * two such maps, reporting one difference. isTemporaryName matches the engine's temporary file
 * names.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace morvelt::fuzz {

namespace {

// The process's own folder, removed at exit (after a crash it stays, with the input that caused it).
class ProcessFolder {
public:
    ProcessFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvelt-fuzz-XXXXXX").string();
        // A failed mkdtemp leaves path_ empty, which freshScratchFolder treats as fatal.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ProcessFolder()
    {
        std::error_code ec;
        // The empty test keeps a folder that was never made from being removed.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

std::string freshScratchFolder()
{
    static ProcessFolder folder;
    if (folder.path().empty()) std::abort(); // no temporary folder: nothing can be checked
    std::string path = folder.path() + "/input";
    std::error_code ec;
    // The error_code overload turns a failed removal into `ec` instead of an exception, which
    // selects the move aside below.
    std::filesystem::remove_all(path, ec);
    // A tree too deep to remove by path is moved aside (and goes with the process's folder, if it can).
    static int aside = 0;
    // The counter gives each moved tree its own name, aside-1, aside-2, and so on.
    if (ec) std::filesystem::rename(path, folder.path() + "/aside-" + std::to_string(++aside), ec);
    std::filesystem::create_directory(path);
    return path;
}

void writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, Item> snapshot(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, Item> items;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        auto relative = it->path().lexically_relative(root).string();
        // symlink_status records a link as a link instead of what it points to.
        auto status = it->symlink_status(ec);
        if (fs::is_symlink(status)) items[relative] = {Item::Kind::Link, fs::read_symlink(it->path(), ec).string()};
        else if (fs::is_directory(status)) items[relative] = {Item::Kind::Folder, {}};
        else if (fs::is_regular_file(status)) items[relative] = {Item::Kind::File, readBytes(it->path())};
        else items[relative] = {Item::Kind::Other, {}};
    }
    return items;
}

bool isTemporaryName(std::string_view name)
{
    auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (!name.starts_with(".morvelt-") || !name.ends_with(".part")) return false;
    // 9 and 5 are the lengths of ".morvelt-" and ".part": ".morvelt-42.zip.part" leaves "42" and
    // matches, ".morvelt-.part" leaves nothing and does not.
    name.remove_prefix(9);
    name.remove_suffix(5);
    if (name.ends_with(".zip")) name.remove_suffix(4);
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

void expectUnchanged(Findings& findings, const std::string& what, const std::map<std::string, Item>& before,
                     const std::map<std::string, Item>& after)
{
    // Equal maps end the check at once.
    if (before == after) return;
    for (auto& [path, item] : after) {
        auto old = before.find(path);
        // Each branch returns after one finding, so paths are tried in sorted order and an
        // appearance or change is reported before any disappearance.
        if (old == before.end()) return findings.push_back(what + ": " + path + " appeared");
        if (!(old->second == item)) return findings.push_back(what + ": " + path + " changed");
    }
    for (auto& [path, item] : before)
        if (!after.count(path)) return findings.push_back(what + ": " + path + " disappeared");
}

} // namespace morvelt::fuzz
