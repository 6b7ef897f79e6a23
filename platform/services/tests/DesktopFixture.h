#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace morvelt::testing {

// A desktop of its own in a temporary folder: XDG data, system data and config folders, a program that
// records the arguments it was started with, and helpers to add desktop entries, type globs and
// mimeapps.list lines.
class DesktopFixture {
public:
    DesktopFixture()
    {
        for (const char* folder : {"data/applications", "sys/applications", "sys/mime", "config", "bin"})
            (void)FileManager::createFolder(tmp / folder);
        // Each argument ends with a NUL, so that blanks and line breaks inside one are kept; the record
        // appears whole (renamed into place).
        write(recorder(),
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + tmp / "record.tmp" + "' && mv '" +
                  tmp / "record.tmp" + "' '" + tmp / "record" + "'\n");
        ::chmod(recorder().c_str(), 0755);
    }

    // An entry in the user's (data) or the system's (sys) applications folder.
    void addEntry(const std::string& where, const std::string& id, const std::string& name, const std::string& exec,
                  const std::string& mimeTypes, const std::string& extra = "")
    {
        const std::string path = tmp / (where + "/applications/" + id);
        (void)FileManager::createFolder(path.substr(0, path.rfind('/')));
        write(path,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=" + mimeTypes + "\n" +
                  extra);
    }
    void setGlobs(const std::string& lines) { write(tmp / "sys/mime/globs2", lines); }
    void setMimeapps(const std::string& text) { write(tmp / "config/mimeapps.list", text); }

    std::string recorder() const { return tmp / "bin/record"; }

    // The arguments the recorder was started with, waiting for it at most `seconds`; none when it did not
    // run in that time.
    std::optional<std::vector<std::string>> recordedArguments(double seconds = 10) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!FileManager::fileExists(tmp / "record")) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto bytes = FileManager::readFile(tmp / "record");
        if (!bytes) return std::nullopt;
        std::vector<std::string> arguments;
        size_t start = 0;
        for (size_t nul; (nul = bytes->find('\0', start)) != std::string::npos; start = nul + 1)
            arguments.push_back(bytes->substr(start, nul - start));
        return arguments;
    }

    TempFolder tmp;
    ScopedEnv dataHome{"XDG_DATA_HOME", tmp / "data"};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", tmp / "sys"};
    ScopedEnv configHome{"XDG_CONFIG_HOME", tmp / "config"};

private:
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
};

} // namespace morvelt::testing
