#pragma once

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvelt::testing {

// Everything under `path` as one text, a line per item in name order: the relative path, then "/" for a
// folder, "-> target" for a link, or "= content" for a file (permission bits included). Two trees are
// byte-identical when their snapshots are equal. A missing path gives "<missing>".
inline std::string treeSnapshot(const std::string& path, const std::string& relative = ".")
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return relative == "." ? "<missing>" : relative + " <gone>\n";
    std::ostringstream out;
    out << relative << " " << std::oct << (st.st_mode & 0777) << std::dec;
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        out << " -> " << std::string(target, n > 0 ? size_t(n) : 0) << "\n";
    } else if (S_ISDIR(st.st_mode)) {
        out << " /\n";
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names) out << treeSnapshot(path + "/" + name, relative + "/" + name);
    } else {
        // Read whole rather than a character at a time, which takes seconds on a large (sparse) file under
        // the sanitizers.
        std::string content(size_t(st.st_size), '\0');
        std::ifstream in(path, std::ios::binary);
        in.read(content.data(), std::streamsize(content.size()));
        content.resize(size_t(in.gcount()));
        for (char c; in.get(c);) content += c; // grown since the lstat
        out << " = " << content << "\n";
    }
    return out.str();
}

} // namespace morvelt::testing
