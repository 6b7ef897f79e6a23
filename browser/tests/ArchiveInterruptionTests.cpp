#include "browser/ArchiveTarget.h"
#include "browser/tests/FolderTestSupport.h"

#include "core/FileObject.h"
#include "core/Morvelt.h"
#include "core/ZipArchive.h"
#include "platform/foundation/tests/InterruptAtStep.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/PendingTemporary.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/wait.h>
#include <thread>

using namespace morvelt;
using namespace morvelt::testing;

// An archive command cut short, by a kill or by a quit, never leaves a folder or an archive under a
// name the user sees: a quit stops the run and removes what it made, and what a killed run left is
// removed at the next launch.

namespace {

// 600 small files that do not compress (about 1 MiB) in six folders below `root`/photos.
void writeCorpus(const std::string& root)
{
    uint32_t x = 1;
    for (int folder = 0; folder < 6; ++folder)
        for (int file = 0; file < 100; ++file) {
            std::string content(size_t(1000 + file * 13), '\0');
            for (auto& c : content) c = char((x = x * 1103515245 + 12345) >> 23);
            writeFile(root + "/photos/d" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt", content);
        }
}

// One archive command as the browser runs it, on a new engine, in the Documents folder `docs`.
struct Command {
    const char* what;
    const char* finalName; // what the finished run is named
    int pauseAt; // a counted write well inside the run (the archive is written in 64 KiB pieces)
    int leftovers; // hidden items a kill leaves (an unnamed archive file leaves none)
    std::function<bool(const std::string& docs)> run;
};

std::vector<Command> commands()
{
    auto extract = [](const std::string& archive, bool rar) {
        return [archive, rar](const std::string& docs) {
            auto engine = Morvelt::create();
            auto file = FileObject::fileWithPath(docs + "/" + archive);
            auto made = ArchiveTarget::extractThenName(
                docs, "photos", [&](const std::string& target, TargetFolder kind, ArchiveTarget::Stop stop) {
                    engine->setStopFlag(stop);
                    return rar ? engine->unRar(file, target, kind) : engine->unZip(file, target, std::nullopt, kind);
                });
            return bool(made);
        };
    };
    auto pack = [](bool named) {
        return [named](const std::string& docs) {
            ZipArchive::setUnnamedFilesUnsupportedForTesting(named);
            auto engine = Morvelt::create();
            FileSet records;
            auto folder = FileObject::fileWithPath(docs + "/source/photos");
            folder->setIsFolder(true);
            records.insert(folder);
            auto made = ArchiveTarget::packThenName(docs, "packed.zip",
                                                    [&](const std::string& archive, ArchiveTarget::Stop stop) {
                                                        engine->setStopFlag(stop);
                                                        return engine->zip(records, archive, std::nullopt);
                                                    });
            ZipArchive::setUnnamedFilesUnsupportedForTesting(false);
            return bool(made);
        };
    };
    return {
        {"zip extraction", "photos", 300, 1, extract("photos.zip", false)},
        {"RAR extraction", "photos", 300, 1, extract("photos.rar", true)},
        {"archive creation", "packed.zip", 8, 0, pack(false)},
        {"archive creation where unnamed files are refused", "packed.zip", 8, 1, pack(true)},
    };
}

// A container whose Documents hold photos.zip, photos.rar (made by zip and rar) and source/photos.
struct ArchiveBox {
    ArchiveBox()
    {
        writeCorpus(docs + "/source");
        const std::string source = shellQuoted(docs + "/source");
        ok = run("cd " + source + " && zip -qr ../photos.zip photos && rar a -idq ../photos.rar photos") == 0;
        before = namesIn(docs);
    }
    TempContainer box;
    const std::string docs = box.home() + "/Documents";
    bool ok = false;
    std::string before;
};

} // namespace

// A run killed half-way leaves nothing under a name the user sees; the next launch removes what it
// left, and its notes.
TEST(ArchiveInterruption, AKilledRunLeavesNothingVisibleAndTheNextLaunchRemovesTheRest)
{
    for (const auto& command : commands()) {
        SCOPED_TRACE(command.what);
        ArchiveBox box;
        ASSERT_TRUE(box.ok);
        ASSERT_EQ("photos.rar photos.zip source", box.before);

        // A good part of the entries are written; then the child is killed.
        const bool reached = killAtStep(command.pauseAt, [&] { (void)command.run(box.docs); });
        ASSERT_TRUE(reached) << "the run reached its writing";

        const std::string left = namesIn(box.docs);
        EXPECT_EQ(std::string::npos, (" " + left + " ").find(std::string(" ") + command.finalName + " "))
            << "a cut-short item under its name: " << left;
        EXPECT_EQ(command.leftovers, PendingTemporary::removeLeftovers(*Container::current()));
        EXPECT_EQ(box.before, namesIn(box.docs)) << "what the killed run left";
        EXPECT_EQ("", namesIn(box.box.home() + "/Library/Caches")) << "the notes went too";
    }
}

// A quit stops the running command and waits for it: it removes what it made, and nothing appears
// under its name.
TEST(ArchiveInterruption, QuittingStopsTheRunAndRemovesWhatItMade)
{
    for (const auto& command : commands()) {
        SCOPED_TRACE(command.what);
        ArchiveBox box;
        ASSERT_TRUE(box.ok);

        std::optional<bool> succeeded;
        const auto quit = quitDuringStep(command.pauseAt, [&] { succeeded = command.run(box.docs); });
        ASSERT_TRUE(quit.reached) << "the run reached its writing";
        EXPECT_TRUE(quit.allStopped);
        ASSERT_TRUE(succeeded);
        EXPECT_FALSE(*succeeded) << "a stopped run is not a success";
        EXPECT_EQ(box.before, namesIn(box.docs)) << "nothing made is left";
        EXPECT_EQ(0, PendingTemporary::removeLeftovers(*Container::current()));
    }
}
