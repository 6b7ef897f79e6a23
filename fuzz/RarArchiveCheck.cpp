#include "fuzz/Checks.h"

#include "core/FileObject.h"
#include "core/Morvelt.h"
#include "tests/support/rar4/Rar4Writer.h"

#include <filesystem>
#include <unistd.h>

namespace morvelt::fuzz {

namespace {

// What every extraction leaves, YES or NO: no temporary file, no link and no special file the run made
// (links in archives are never made).
void checkRarExtracted(Findings& findings, const std::string& what, const std::map<std::string, Item>& items,
                       const std::map<std::string, Item>& before)
{
    for (auto& [path, item] : items) {
        auto old = before.find(path);
        if (old != before.end() && old->second == item) continue;
        if (isTemporaryName(path)) findings.push_back(what + ": temporary file left: " + path);
        else if (item.kind == Item::Kind::Link) findings.push_back(what + ": link made or changed: " + path);
        else if (item.kind == Item::Kind::Other) findings.push_back(what + ": special file made: " + path);
    }
}

// Entries for the RAR 4 writer, one a line: a digit of flags (1 folder, 2 encrypted, 4 damaged
// check value), the name, "=" and the content.
std::vector<Rar4Writer::Entry> entriesOf(std::string_view input)
{
    std::vector<Rar4Writer::Entry> entries;
    while (!input.empty()) {
        auto line = input.substr(0, input.find('\n'));
        input.remove_prefix(std::min(input.size(), line.size() + 1));
        if (line.empty()) continue;
        const unsigned flags = static_cast<unsigned char>(line[0]) - '0';
        line.remove_prefix(1);
        Rar4Writer::Entry entry;
        auto equals = line.find('=');
        entry.name = line.substr(0, equals);
        if (equals != std::string_view::npos) entry.data = line.substr(equals + 1);
        entry.isFolder = flags & 1;
        entry.encrypted = flags & 2;
        entry.damaged = flags & 4;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

Findings checkRarArchive(std::string_view input)
{
    Findings findings;
    const std::string scratch = freshScratchFolder();
    const std::string archive = scratch + "/archive.rar", claimed = scratch + "/claimed",
                      existing = scratch + "/existing";
    // An archive as it is; anything else lists entries that the RAR 4 writer packs with sound header
    // check values, so that hostile names, folders, encrypted and damaged entries reach the engine
    // (a mutated real archive mostly fails its header checks).
    if (input.starts_with("Rar!")) writeBytes(archive, input);
    else if (!Rar4Writer::write(archive, entriesOf(input))) return findings;
    const std::string archiveBytes = readBytes(archive);
    std::filesystem::create_directory(scratch + "/outside");
    std::filesystem::create_directory(existing);
    writeBytes(existing + "/keep.txt", "kept");
    symlink("../outside", (existing + "/link").c_str());
    const auto existingBefore = snapshot(existing);

    auto engine = Morvelt::create();
    const auto file = FileObject::fileWithPath(archive);

    // A folder claimed for the run: on NO it is gone unless the run left something in it.
    std::filesystem::create_directory(claimed);
    bool claimedYes = engine->unRar(file, claimed, TargetFolder::ClaimedForThisRun);
    auto claimedItems = snapshot(claimed);
    const bool claimedThere = std::filesystem::exists(claimed);
    checkRarExtracted(findings, "claimed folder", claimedItems, {});
    if (claimedYes && !claimedThere) findings.push_back("claimed folder: YES but the folder is gone");
    if (!claimedYes && claimedThere && claimedItems.empty()) findings.push_back("claimed folder: left empty after NO");
    std::error_code ec;
    std::filesystem::remove_all(claimed, ec);

    // A folder that held things before: they may be replaced by entries, never removed.
    engine->unRar(file, existing);
    auto existingItems = snapshot(existing);
    checkRarExtracted(findings, "existing folder", existingItems, existingBefore);
    for (auto& [path, item] : existingBefore)
        if (!existingItems.count(path)) findings.push_back("existing folder: " + path + " removed");

    // Nothing beside the targets changed: the archive, the folder the link leads to.
    std::filesystem::remove_all(existing, ec);
    std::map<std::string, Item> expected{{"archive.rar", {Item::Kind::File, archiveBytes}},
                                         {"outside", {Item::Kind::Folder, {}}}};
    expectUnchanged(findings, "beside the targets", expected, snapshot(scratch));
    return findings;
}

} // namespace morvelt::fuzz
