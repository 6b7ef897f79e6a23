// A command-line harness around the archive engine, for the benchmark and for checks from outside:
//
//   morvelt-archive zip OUT.zip [--password P] PATH...
//   morvelt-archive unzip ARCHIVE TARGET [--password P] [--new-folder]
//   morvelt-archive unrar ARCHIVE TARGET [--new-folder]
//
// With --new-folder an extraction runs as the file browser's does: into a new hidden folder beside
// TARGET, which takes the name TARGET (that must be free) only when the run succeeded.
//
// Exit status 0 for YES, 1 for NO, 2 for bad usage. An unZipError is printed to stderr as
// "unZipError: <archive displayName>".

#include "core/FileObject.h"
#include "core/FileSet.h"
#include "core/Morvelt.h"
#include "core/MorveltDelegate.h"
#include "platform/foundation/FileManager.h"

#include <cstdio>
#include <filesystem>
#include <functional>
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
            "       morvelt-archive unzip ARCHIVE TARGET [--password P] [--new-folder]\n"
            "       morvelt-archive unrar ARCHIVE TARGET [--new-folder]\n");
    return 2;
}

// The engine works with absolute paths; a trailing "/" is dropped so the last component names it.
std::string absolute(const std::string& path)
{
    auto p = std::filesystem::absolute(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool extractIntoNewFolder(const std::string& target,
                          const std::function<bool(const std::string& folder, TargetFolder kind)>& extract)
{
    const std::string hidden = FileManager::temporaryPathBeside(target, "extract");
    if (!FileManager::createFolder(hidden, Intermediates::No)) return false;
    const bool ok = extract(hidden, TargetFolder::PrivateToThisRun) && FileManager::renameItem(hidden, target);
    if (!ok) (void)FileManager::removeOwnItem(hidden);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::optional<std::string> password;
    bool newFolder = false;
    std::vector<std::string> operands;
    bool options = true;
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--password") {
            if (i + 1 >= argc || password) return usage();
            password = argv[++i];
        } else if (options && arg == "--new-folder" && command != "zip") {
            newFolder = true;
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
    } else if (command == "unzip" || command == "unrar") {
        if (operands.size() != 2 || (command == "unrar" && password)) return usage();
        auto archive = FileObject::fileWithPath(absolute(operands[0]));
        auto extract = [&](const std::string& target, TargetFolder kind) {
            return command == "unzip" ? engine->unZip(archive, target, password, kind)
                                      : engine->unRar(archive, target, kind);
        };
        const std::string target = absolute(operands[1]);
        ok = newFolder ? extractIntoNewFolder(target, extract) : extract(target, TargetFolder::MayExist);
    } else {
        return usage();
    }
    return ok ? 0 : 1;
}
