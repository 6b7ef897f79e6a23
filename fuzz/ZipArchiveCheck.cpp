#include "fuzz/Checks.h"

#include "core/FileObject.h"
#include "core/Morvelt.h"
#include "core/MorveltDelegate.h"
#include "core/ZipDirectory.h"
#include "core/ZipEntryName.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace morvelt::fuzz {

namespace {

struct ErrorListener : MorveltDelegate {
    int errors = 0;
    void unZipError(const std::shared_ptr<FileObject>&) override { errors++; }
};

struct Content {
    uint64_t size;
    uint32_t crc;
    auto operator<=>(const Content&) const = default;
};

Content contentOf(const std::string& bytes)
{
    auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    return {bytes.size(), uint32_t(crc)};
}

// What the central directory records: the size and check value of every entry, and the last entry
// with a file name for each place below the target.
struct Directory {
    std::set<Content> contents;
    std::map<std::string, Content> files;
};

Directory readDirectory(const std::string& archive)
{
    Directory directory;
    auto zip = ZipDirectory::open(archive);
    if (!zip) return directory;
    for (bool more = zip->goToFirstEntry(); more; more = zip->goToNextEntry()) {
        auto entry = zip->currentEntry();
        if (!entry) break;
        Content content{entry->uncompressedSize, entry->crc};
        directory.contents.insert(content);
        auto name = ZipEntryName::parse(entry->unicodeName ? *entry->unicodeName : entry->rawName);
        if (!name.escapes && !name.isFolder && !name.components.empty())
            directory.files[ExtractionTarget::joinComponents(name.components, name.components.size())] = content;
    }
    return directory;
}

// What every extraction leaves, YES or NO: no temporary file, no link the run made, and only files
// whose size and check value an entry records (nothing partial or unchecked).
void checkZipExtracted(Findings& findings, const std::string& what, const std::map<std::string, Item>& items,
                       const Directory& directory, const std::map<std::string, Item>& before)
{
    for (auto& [path, item] : items) {
        auto old = before.find(path);
        if (old != before.end() && old->second == item) continue;
        if (isTemporaryName(path) && !directory.files.count(path))
            findings.push_back(what + ": temporary file left: " + path);
        else if (item.kind == Item::Kind::Link) findings.push_back(what + ": link made or changed: " + path);
        else if (item.kind == Item::Kind::Other) findings.push_back(what + ": special file made: " + path);
        else if (item.kind == Item::Kind::File && !directory.contents.count(contentOf(item.data)))
            findings.push_back(what + ": file that matches no entry: " + path);
    }
}

// Deflate turns one byte into at most 1032: an archive can hold no more than that (plus a little per
// entry). More means entries share data, the trick of zip bombs.
void checkBounded(Findings& findings, const std::string& what, const std::map<std::string, Item>& items,
                  size_t inputSize)
{
    uint64_t total = 0;
    for (auto& [path, item] : items) total += item.data.size();
    if (total > 1100 * uint64_t(inputSize) + 65536)
        findings.push_back(what + ": " + std::to_string(total) + " bytes extracted from an archive of " +
                           std::to_string(inputSize));
}

// After YES every file entry is in its place with its recorded content.
void checkComplete(Findings& findings, const std::string& what, const std::map<std::string, Item>& items,
                   const Directory& directory)
{
    for (auto& [path, content] : directory.files) {
        auto item = items.find(path);
        if (item == items.end() || item->second.kind != Item::Kind::File)
            findings.push_back(what + ": YES but no file at " + path);
        else if (contentOf(item->second.data) != content)
            findings.push_back(what + ": YES but wrong content at " + path);
    }
}

} // namespace

Findings checkZipArchive(std::string_view input)
{
    Findings findings;
    const std::string scratch = freshScratchFolder();
    const std::string archive = scratch + "/archive.zip", claimed = scratch + "/claimed",
                      existing = scratch + "/existing";
    writeBytes(archive, input);
    std::filesystem::create_directory(scratch + "/outside");
    std::filesystem::create_directory(existing);
    writeBytes(existing + "/keep.txt", "kept");
    symlink("../outside", (existing + "/link").c_str());
    const auto existingBefore = snapshot(existing);
    const auto directory = readDirectory(archive);

    auto engine = Morvelt::create();
    auto listener = std::make_shared<ErrorListener>();
    engine->setDelegate(listener);
    const auto file = FileObject::fileWithPath(archive);

    // A folder claimed for the run, no password.
    std::filesystem::create_directory(claimed);
    bool claimedYes = engine->unZip(file, claimed, std::nullopt, TargetFolder::ClaimedForThisRun);
    const int claimedErrors = listener->errors;
    auto claimedItems = snapshot(claimed);
    const bool claimedThere = std::filesystem::exists(claimed);
    checkZipExtracted(findings, "claimed folder", claimedItems, directory, {});
    checkBounded(findings, "claimed folder", claimedItems, input.size());
    if (claimedYes && claimedErrors) findings.push_back("claimed folder: YES after a read failure was reported");
    if (claimedYes && !claimedThere) findings.push_back("claimed folder: YES but the folder is gone");
    if (claimedYes) checkComplete(findings, "claimed folder", claimedItems, directory);
    if (!claimedYes && claimedErrors && claimedThere)
        findings.push_back("claimed folder: still there after a read failure");
    if (!claimedYes && claimedThere && claimedItems.empty()) findings.push_back("claimed folder: left empty after NO");
    std::error_code ec;
    std::filesystem::remove_all(claimed, ec);

    // A folder that held things before, with the password.
    listener->errors = 0;
    bool existingYes = engine->unZip(file, existing, std::string("secret"));
    auto existingItems = snapshot(existing);
    checkZipExtracted(findings, "existing folder", existingItems, directory, existingBefore);
    checkBounded(findings, "existing folder", existingItems, input.size());
    if (existingYes && listener->errors) findings.push_back("existing folder: YES after a read failure was reported");
    if (existingYes) checkComplete(findings, "existing folder", existingItems, directory);
    if (!existingYes && listener->errors) {
        for (auto& [path, item] : existingItems)
            if (!existingBefore.count(path))
                findings.push_back("existing folder: " + path + " left after a read failure");
    }
    for (auto& [path, item] : existingBefore)
        if (!existingItems.count(path)) findings.push_back("existing folder: " + path + " removed");

    // Nothing beside the targets changed: the archive, the folder the link leads to.
    std::filesystem::remove_all(existing, ec);
    std::map<std::string, Item> expected{{"archive.zip", {Item::Kind::File, std::string(input)}},
                                         {"outside", {Item::Kind::Folder, {}}}};
    expectUnchanged(findings, "beside the targets", expected, snapshot(scratch));
    return findings;
}

} // namespace morvelt::fuzz
