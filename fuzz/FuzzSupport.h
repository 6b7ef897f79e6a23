#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvelt::fuzz {

// The invariants one input broke, each a sentence; empty when the input was handled soundly.
using Findings = std::vector<std::string>;

// An empty folder for the current input: the same path each time, emptied first. It lives in a folder
// of this process's own below the temporary folder, removed when the process ends.
std::string freshScratchFolder();

void writeBytes(const std::string& path, std::string_view bytes);
std::string readBytes(const std::string& path);

// What is at one place below a folder: a folder ("dir"), a file with its content, a symbolic link with
// its target, or anything else.
struct Item {
    enum class Kind { Folder, File, Link, Other } kind;
    std::string data; // a file's content or a link's target
    bool operator==(const Item&) const = default;
};
// Every item below `root` by its relative path, links not followed; empty when `root` is missing.
std::map<std::string, Item> snapshot(const std::string& root);

// Whether a path's last name is one of the engine's temporary files (".morvelt-<number>.part", or
// ".zip.part" for an archive being written). An entry may be named so too: checks that know the
// entries' places leave those out.
bool isTemporaryName(std::string_view name);

// Adds a finding when `before` and `after` differ, naming the first place that does.
void expectUnchanged(Findings& findings, const std::string& what, const std::map<std::string, Item>& before,
                     const std::map<std::string, Item>& after);

} // namespace morvelt::fuzz
