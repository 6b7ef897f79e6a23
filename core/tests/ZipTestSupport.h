/*
 * Helpers for tests that work on real files: a scoped temporary folder, whole-file reads and
 * writes, a shell runner that captures combined output, and a listing that turns a folder tree
 * into one comparable line. Other helpers set and read modification times built from local dates.
 * makeArchiveWithMethod writes a Python script to a scratch path and runs it to make a three-entry
 * zip whose middle entry carries a chosen method. The helpers share no state, and every path they
 * take is a plain string, such as one built with TempDir's operator/.
 */
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvelt::testing {

// A temporary folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's own writable
        // buffer rather than a copy.
        std::string pattern = (std::filesystem::temp_directory_path() / "morvelt-core-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Parent folders are made first so a nested relative path can be written in one call, and
    // binary mode keeps the bytes unchanged.
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path)
{
    struct stat st;
    // lstat counts a dangling symbolic link as existing, since it does not follow the link.
    return lstat(path.c_str(), &st) == 0;
}

// Runs a shell command; answers its exit status and fills `output` with stdout and stderr.
inline int run(const std::string& command, std::string* output = nullptr)
{
    // The redirect is appended to the whole command, so stderr joins stdout in the one pipe and in
    // `output`.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = out;
    // A command ended by a signal answers -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string shellQuoted(const std::string& s)
{
    std::string out = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Every item below `root`, sorted, folders with a trailing "/", links not followed.
inline std::string tree(const std::string& root)
{
    std::vector<std::string> items;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        auto rel = std::filesystem::relative(it->path(), root).string();
        // is_directory follows links, so a link to a folder is kept without the "/" by also
        // testing is_symlink.
        items.push_back(rel + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    }
    std::sort(items.begin(), items.end());
    std::string out;
    // Items are joined by single spaces, e.g. a folder a holding b.txt gives "a/ a/b.txt".
    for (auto& i : items) out += (out.empty() ? "" : " ") + i;
    return out;
}

// Seconds since the epoch for a local date and time.
inline time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies on that date, so the result matches
    // the local wall clock.
    t.tm_isdst = -1;
    return mktime(&t);
}

inline void setMtime(const std::string& path, time_t when)
{
    struct timespec times[2] = {{when, 0}, {when, 0}};
    // Access and modification times are both set to `when`, and a link's own times are changed,
    // not its target's.
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline time_t mtimeOf(const std::string& path)
{
    struct stat st {};
    // Unlike setMtime, stat follows links, so a link reports its target's time.
    stat(path.c_str(), &st);
    return st.st_mtime;
}

inline bool haveTool(const std::string& name)
{
    // command -v exits with 0 only when the shell finds the name.
    return run("command -v " + name + " >/dev/null") == 0;
}

// Writes first.txt, odd.bin with the given method, after.txt. Deflate64 (9) and AES (99) are a
// stored entry with its method changed in both headers (AES also sets the encryption flag).
inline bool makeArchiveWithMethod(const std::string& path, int method, const std::string& scratch)
{
    // Methods 0, 8, 12 and 14 are written natively; any other is stored, then patched: the flags
    // and method sit 6 bytes into a local header and 8 into a central one, with the name at 30 and
    // 46. For method 99 the flags gain bit 1, so 0 becomes 1.
    const std::string script = R"(
import sys, zipfile, struct
path, method = sys.argv[1], int(sys.argv[2])
native = method in (0, 8, 12, 14)
with zipfile.ZipFile(path, 'w') as z:
    z.writestr('first.txt', b'first', compress_type=zipfile.ZIP_STORED)
    z.writestr('odd.bin', b'odd data ' * 100, compress_type=method if native else zipfile.ZIP_STORED)
    z.writestr('after.txt', b'after', compress_type=zipfile.ZIP_STORED)
if not native:
    data = bytearray(open(path, 'rb').read())
    for signature, at in ((b'PK\x03\x04', 6), (b'PK\x01\x02', 8)):
        pos = 0
        while True:
            pos = data.find(signature, pos)
            if pos < 0: break
            name_at = pos + (30 if signature == b'PK\x03\x04' else 46)
            if data[name_at:name_at + 7] == b'odd.bin':
                flag, = struct.unpack_from('<H', data, pos + at)
                struct.pack_into('<HH', data, pos + at, flag | (1 if method == 99 else 0), method)
            pos += 4
    open(path, 'wb').write(data)
)";
    writeFile(scratch, script);
    // Success is a zero exit from the script; a missing interpreter or a failed write answers
    // false.
    return run("/usr/bin/python3 " + shellQuoted(scratch) + " " + shellQuoted(path) + " " + std::to_string(method)) ==
        0;
}

} // namespace morvelt::testing
