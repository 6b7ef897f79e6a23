#include "browser/tests/FolderTestSupport.h"

#include "shell/QuickMessage.h"

#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// The file lines of a tree snapshot ("./a 644 = a"), relative to the tree's root.
std::vector<std::string> fileLines(const std::string& snapshot)
{
    std::vector<std::string> files;
    std::istringstream in(snapshot);
    for (std::string line; std::getline(in, line);)
        if (line.find(" = ") != std::string::npos) files.push_back(line);
    return files;
}

bool holds(const std::string& snapshot, const std::string& line)
{
    std::istringstream in(snapshot);
    for (std::string each; std::getline(in, each);)
        if (each == line) return true;
    return false;
}

std::string namesOnDisk(const std::string& folder)
{
    auto names = FileManager::contentsOfDirectory(folder).value();
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

} // namespace

// A folder cut into another file system, failing at each changing step in turn with each of ENOSPC,
// EIO and EACCES: after every step each file of the original is whole at the source or at the target;
// the source loses nothing until the copy is complete at the target; no temporary is left; the listing
// shows what is on disk. A failure before that point keeps the cut on the clipboard to be tried again.
// A failure while the source is removed says that the move left part of its source, and takes the cut
// off the clipboard, so that a second paste cannot overwrite the complete copy with the remnant.
TEST(FolderVCCutAcrossFileSystems, EveryStepKeepsEveryFileAndAHalfMovedSetIsNotOfferedAgain)
{
    for (const int code : {ENOSPC, EIO, EACCES}) {
        int failedEarly = 0, leftSource = 0;
        for (int n = 2;; ++n) {
            ASSERT_LT(n, 200) << "the walk ends";
            SCOPED_TRACE("step " + std::to_string(n) + " fails with " + std::strerror(code));
            TempContainer box;
            const std::string docs = box.home() + "/Documents", src = docs + "/src", dst = docs + "/dst";
            writeFile(src + "/S/a", "a");
            writeFile(src + "/S/b", "b");
            writeFile(src + "/S/sub/c", "c");
            writeFile(src + "/S/sub/deep/d", "d");
            writeFile(dst + "/other", "other");
            const std::string original = treeSnapshot(src + "/S");

            FolderEnvironment env(Driver::pad(), FolderVC::create(FileObject::folderWithPath(dst), true));
            auto& clipboard = ClipboardManager::sharedManager();
            clipboard.cutFiles({FileObject::folderWithPath(src + "/S")}, FileSourceKind::LocalFolders,
                               FileObject::folderWithPath(src));
            env.quickMessage->label()->setText("");
            FileManager::setFaultPlanForTesting({{1, EXDEV}, {n, code}});
            env.store->prepareToPasteFromClipBoard();
            settle(env);
            const bool reached = FileManager::changingOperationsForTesting() >= n;
            FileManager::setFaultPlanForTesting({});
            EXPECT_FALSE(env.hud->isShowing());

            const std::string target = treeSnapshot(dst + "/S"), source = treeSnapshot(src + "/S");
            for (const auto& file : fileLines(original))
                EXPECT_TRUE(holds(target, file) || holds(source, file)) << "lost: " << file;
            const std::string inDst = namesOnDisk(dst), inSrc = namesOnDisk(src);
            EXPECT_TRUE(inDst == "S other" || inDst == "other") << "no temporary is left: " << inDst;
            EXPECT_TRUE(inSrc == "S" || inSrc.empty()) << "no temporary is left: " << inSrc;
            EXPECT_EQ(namesOnDisk(dst), sortedListing(*env.store)) << "the listing shows what is on disk";
            const std::string message = env.quickMessage->label()->text();

            if (target != original) {
                EXPECT_EQ("<missing>", target);
                EXPECT_EQ(original, source) << "the source lost files before its copy was complete";
                EXPECT_EQ("Failed to copy some files", message);
                EXPECT_FALSE(clipboard.isFree()) << "the cut stays to be tried again";
                ++failedEarly;
            } else if (source != "<missing>") {
                EXPECT_EQ("Moved, but some files could not be removed from where they were", message);
                EXPECT_TRUE(clipboard.isFree()) << "a half-moved set is not offered again";
                // A second paste with Overwrite has nothing to paste: the complete copy stays.
                env.store->pasteFromClipBoardWithProgress(true);
                settle(env);
                EXPECT_EQ(original, treeSnapshot(dst + "/S"));
                ++leftSource;
            } else {
                EXPECT_EQ("", message);
                EXPECT_TRUE(clipboard.isFree());
            }
            if (!reached) break;
        }
        EXPECT_GE(failedEarly, 5) << std::strerror(code);
        EXPECT_GE(leftSource, 5) << std::strerror(code);
    }
}
