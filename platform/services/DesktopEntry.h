#pragma once

#include "platform/foundation/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace morvelt {

// One application's desktop entry (the [Desktop Entry] group of a .desktop file): what "open in"
// needs to list it and start it.
struct DesktopEntry {
    std::string id; // the desktop file id, "org.example.Viewer.desktop"
    std::string name;
    std::string exec;
    std::string tryExec; // TryExec: a program that must be installed for the entry to be used; empty: none
    std::vector<std::string> mimeTypes;
    bool hidden = false; // Hidden=true: the entry is deleted and hides entries of its id further down
    bool terminal = false; // Terminal=true: the program runs in a terminal, which "open in" does not start

    // Reads the entry of an application (Type=Application with an Exec); none for anything else.
    static std::optional<DesktopEntry> parse(const std::string& text, std::string id);

    // The arguments to start the application on `path` (absolute): the Exec line split as the desktop
    // entry format quotes it; %f and %F become the path, %u and %U its file URL, each as one argument
    // whatever it holds; "%%" is "%"; other field codes are dropped. Fails on an unbalanced quote or
    // an empty command. No shell ever sees the arguments.
    Result<std::vector<std::string>> arguments(const std::string& path) const;
};

} // namespace morvelt
