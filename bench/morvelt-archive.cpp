// A command-line harness around the archive engine, for the benchmark and for checks from outside:
//
//   morvelt-archive zip OUT.zip [--password P] PATH...
//   morvelt-archive unzip ARCHIVE TARGET [--password P]
//   morvelt-archive unrar ARCHIVE TARGET
//
// Exit status 0 for YES, 1 for NO, 2 for bad usage. An unZipError is printed to stderr as
// "unZipError: <archive displayName>".

#include "core/FileObject.h"
#include "core/FileSet.h"
#include "core/Morvelt.h"
#include "core/MorveltDelegate.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace morvelt;

namespace {

struct Reporter : MorveltDelegate {
    void unZipError(const std::shared_ptr<FileObject>& file) override
    {
        fprintf(stderr, "unZipError: %s\n", file ? file->displayName().c_str() : "");
    }
};

int usage()
{
    fprintf(stderr,
            "usage: morvelt-archive zip OUT.zip [--password P] PATH...\n"
            "       morvelt-archive unzip ARCHIVE TARGET [--password P]\n"
            "       morvelt-archive unrar ARCHIVE TARGET\n");
    return 2;
}

// The engine works with absolute paths; a trailing "/" is dropped so the last component names it.
std::string absolute(const std::string& path)
{
    auto p = std::filesystem::absolute(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::optional<std::string> password;
    std::vector<std::string> operands;
    bool options = true;
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--password") {
            if (i + 1 >= argc || password) return usage();
            password = argv[++i];
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return usage();
        } else {
            operands.push_back(arg);
        }
    }

    auto engine = Morvelt::create();
    auto reporter = std::make_shared<Reporter>();
    engine->setDelegate(reporter);
    bool ok = false;
    if (command == "zip") {
        if (operands.size() < 2) return usage();
        FileSet files;
        for (size_t i = 1; i < operands.size(); i++) {
            std::string path = absolute(operands[i]);
            files.insert(std::filesystem::is_directory(path) ? FileObject::folderWithPath(path)
                                                             : FileObject::fileWithPath(path));
        }
        ok = engine->zip(files, absolute(operands[0]), password);
    } else if (command == "unzip") {
        if (operands.size() != 2) return usage();
        ok = engine->unZip(FileObject::fileWithPath(absolute(operands[0])), absolute(operands[1]), password);
    } else if (command == "unrar") {
        if (operands.size() != 2 || password) return usage();
        ok = engine->unRar(FileObject::fileWithPath(absolute(operands[0])), absolute(operands[1]));
    } else {
        return usage();
    }
    return ok ? 0 : 1;
}
