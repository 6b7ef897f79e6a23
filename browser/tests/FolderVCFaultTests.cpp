#include "browser/LocalPaste.h"
#include "browser/tests/FolderTestSupport.h"

#include "shell/QuickMessage.h"

#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Hidden names in `folder` (temporaries and set-aside items).
std::vector<std::string> hiddenNames(const std::string& folder)
{
    std::vector<std::string> hidden;
    if (auto names = FileManager::contentsOfDirectory(folder))
        for (const auto& name : *names)
            if (name[0] == '.') hidden.push_back(name);
    return hidden;
}

struct FaultWalkCase {
    const char* what;
    ClipboardMode mode;
    bool across; // the source on another file system (the first rename answers EXDEV)
};

} // namespace

// A paste with Overwrite fails at its first, second, ... changing step until it gets through. A failure
// leaves both trees byte-identical and no temporary behind; a cut across file systems whose copy is
// already in place may fail only while removing its source, with the destination complete.
TEST(FolderVCFaults, OverwriteFailingAtEachStepLeavesBothTreesAsTheyWere)
{
    const FaultWalkCase cases[] = {
        {"copy", ClipboardMode::Copy, false},
        {"cut", ClipboardMode::Cut, false},
        {"cut across file systems", ClipboardMode::Cut, true},
    };
    for (const auto& c : cases) {
        int successes = 0, failures = 0;
        for (int n = c.across ? 2 : 1;; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(n));
            TempContainer box;
            const std::string docs = box.home() + "/Documents", src = docs + "/src", dst = docs + "/dst";
            ASSERT_TRUE(FileManager::createFolder(src + "/item/sub"));
            writeFile(src + "/item/sub/f", "new f");
            writeFile(src + "/item/g", "new g");
            makeLink("sub/f", src + "/item/l");
            ASSERT_TRUE(FileManager::createFolder(dst + "/item"));
            writeFile(dst + "/item/old.txt", "old");
            writeFile(dst + "/other", "other");

            FolderEnvironment env(Driver::pad(), FolderVC::create(FileObject::folderWithPath(dst), true));
            LogCapture log;
            const std::string item = treeSnapshot(src + "/item");
            const std::string srcBefore = treeSnapshot(src), dstBefore = treeSnapshot(dst);
            auto record = FileObject::folderWithPath(src + "/item");
            auto& clipboard = ClipboardManager::sharedManager();
            if (c.mode == ClipboardMode::Copy) clipboard.copyFiles({record}, FileSourceKind::LocalFolders, nullptr);
            else clipboard.cutFiles({record}, FileSourceKind::LocalFolders, nullptr);
            env.store->prepareToPasteFromClipBoard();
            auto question = env.store->pasteQuestionModalView();
            ASSERT_TRUE(question->isShow());

            std::map<int, int> plan{{n, ENOSPC}};
            if (c.across) plan[1] = EXDEV;
            FileManager::setFaultPlanForTesting(plan);
            env.store->modalViewClickedBtnAtIndex(*question, 0); // Overwrite
            settle(env);
            const bool reached = FileManager::changingOperationsForTesting() >= n;
            FileManager::setFaultPlanForTesting({});
            EXPECT_FALSE(env.hud->isShowing());

            const bool failed = env.quickMessage->label()->text() == "Failed to copy some files";
            const bool leftSource =
                env.quickMessage->label()->text() == "Moved, but some files could not be removed from where they were";
            if (leftSource) {
                // Past its point of no return a cut across file systems is complete at the target, and
                // only part of its source could not go.
                ++failures;
                EXPECT_TRUE(c.across);
                EXPECT_EQ(item, treeSnapshot(dst + "/item"));
                EXPECT_TRUE(hiddenNames(dst).empty());
                EXPECT_TRUE(clipboard.isFree());
                continue;
            }
            if (failed) {
                ++failures;
                EXPECT_TRUE(reached);
                EXPECT_TRUE(hiddenNames(dst).empty());
                EXPECT_TRUE(hiddenNames(src).empty());
                if (treeSnapshot(dst) != dstBefore) {
                    // Only a cut across file systems gets past its point of no return and can still fail.
                    EXPECT_TRUE(c.across);
                    EXPECT_EQ(item, treeSnapshot(dst + "/item"));
                } else {
                    EXPECT_EQ(srcBefore, treeSnapshot(src));
                }
                continue;
            }
            ++successes;
            EXPECT_EQ(item, treeSnapshot(dst + "/item"));
            EXPECT_EQ("other", FileManager::readFile(dst + "/other").value());
            EXPECT_EQ(c.mode == ClipboardMode::Cut ? "<missing>" : item, treeSnapshot(src + "/item"));
            if (!hiddenNames(dst).empty()) {
                // The step that failed was removing the replaced item, after the new one was in place.
                EXPECT_TRUE(reached);
                ASSERT_EQ(1u, hiddenNames(dst).size());
                EXPECT_NE(std::string::npos, log.lines().back().find("kept the old item"));
            }
            if (!reached) break;
        }
        EXPECT_GE(failures, 2) << c.what;
        EXPECT_GE(successes, 1) << c.what;
    }
}

// Running out of room part-way (the file-size limit, in a child process so no other thread feels it):
// an overwrite of a large file answers NO, the old file stays and no temporary is left.
TEST(FolderVCFaults, RunningOutOfRoomKeepsTheOldTarget)
{
    TempContainer box;
    const std::string dir = box.home() + "/Documents";
    writeFile(dir + "/big", std::string(1 << 20, 'b'));
    writeFile(dir + "/target", "old");
    ASSERT_TRUE(FileManager::createFolder(dir + "/to"));
    writeFile(dir + "/to/big", "old");
    const std::string before = treeSnapshot(dir);

    for (auto mode : {LocalPaste::Mode::Copy, LocalPaste::Mode::Move}) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // A move within one file system is a rename and needs no room; force the copying road.
            if (mode == LocalPaste::Mode::Move) FileManager::setFaultPlanForTesting({{1, EXDEV}});
            auto pasted = LocalPaste::paste(dir + "/big", dir + "/to/big", mode, true);
            ::_exit(pasted ? 1 : (pasted.error().code == EFBIG ? 0 : 2));
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << (mode == LocalPaste::Mode::Copy ? "copy" : "move");
        EXPECT_EQ(before, treeSnapshot(dir));
    }
}
