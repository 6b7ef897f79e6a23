/*
 * Tests how a document from outside is brought into the container's inbox folder.
 * DocumentHandOver::handOver copies it on a worker queue, then gives the copy's path to the
 * installed handler and to the completion on the main run loop. Each test gets its own folder,
 * opens a container there, makes it current and writes a small source file. HeldQueue and
 * InlineQueue decide when, and on which thread, the copy runs, and RunLoop::main().drain()
 * delivers the main-thread part. Further cases kill or quit a hand-over part-way through writing,
 * and hand over links.
 */
#include "platform/foundation/tests/InterruptAtStep.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PendingTemporary.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sdl/DocumentHandOver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvelt;
namespace fs = std::filesystem;

namespace {

// A worker queue that holds its blocks until the test runs them, on a thread of its own.
class HeldQueue final : public Queue {
public:
    // Only stores the block; nothing runs until runOnAnotherThread, so a test can check what
    // handOver did on the calling thread alone.
    void async(std::function<void()> block) override { blocks.push_back(std::move(block)); }
    void runOnAnotherThread()
    {
        // The held list is moved out and blocks cleared to a known empty state, so a block queued
        // while these run waits for the next call.
        auto held = std::move(blocks);
        blocks.clear();
        // join() returns only after every held block has run, so capturing `held` by reference is
        // fine; the main-thread half still waits for a drain.
        std::thread([&held] {
            for (auto& block : held) block();
        }).join();
    }
    std::vector<std::function<void()>> blocks;
};

// Reads the whole file as text, so a copy can be compared with the source bytes in one check.
std::string contents(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DocumentHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops main-thread blocks left by an earlier test so they cannot fill this test's
        // `handed` or `done`.
        RunLoop::main().resetForTesting();
        // Clears what an earlier run of the same test left, so the exists checks start from
        // nothing.
        fs::remove_all(root);
        auto opened = Container::open((root / "home").string());
        ASSERT_TRUE(opened.ok());
        container = *opened;
        // The notes of unfinished copies go into the current container.
        Container::setCurrent(container);
        fs::create_directories(root / "outside");
        std::ofstream(source) << "zip bytes";
        DocumentHandOver::setHandler([this](const std::string& path) { handed.push_back(path); });
    }
    void TearDown() override
    {
        // Without this, a later test could call a handler that captures a destroyed fixture.
        DocumentHandOver::setHandler(nullptr);
        RunLoop::main().resetForTesting();
        Container::setCurrent(nullptr);
    }

    // A folder per test: CTest runs the tests as parallel processes.
    const fs::path root = fs::path(::testing::TempDir()) /
        ("handover-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    const std::string source = (root / "outside" / "photos.zip").string();
    std::shared_ptr<const Container> container;
    std::vector<std::string> handed;
    std::vector<std::string> done;
    // A success records the copy's path, so `done` can be compared with `handed`; a failure
    // records "error: " plus the message.
    DocumentHandOver::Completion record = [this](const Result<std::string>& copy) {
        done.push_back(copy ? *copy : "error: " + copy.error().message);
    };
};

} // namespace

TEST_F(DocumentHandOverTest, CopiesOnTheWorkerAndHandsOverOnTheMainThread)
{
    HeldQueue worker;
    // The same source twice: the second copy cannot reuse photos.zip and must take the next free
    // name.
    DocumentHandOver::handOver(source, *container, record, worker);
    DocumentHandOver::handOver(source, *container, record, worker);
    const std::string inbox = DocumentHandOver::inboxFolder(*container);
    // No inbox yet proves handOver only queued the work.
    EXPECT_FALSE(fs::exists(inbox)) << "nothing is copied on the calling thread";

    worker.runOnAnotherThread();
    EXPECT_EQ("zip bytes", contents(inbox + "/photos.zip"));
    EXPECT_EQ("zip bytes", contents(inbox + "/photos-1.zip")) << "the next free name";
    EXPECT_TRUE(handed.empty()) << "handed over on the main thread only";

    RunLoop::main().drain();
    EXPECT_EQ((std::vector<std::string>{inbox + "/photos.zip", inbox + "/photos-1.zip"}), handed);
    // The completion sees the same paths, in the same order, as the handler.
    EXPECT_EQ(handed, done);
    EXPECT_TRUE(fs::exists(source)) << "the dropped original stays where it was";
}

TEST_F(DocumentHandOverTest, FailuresAndNoTakerAreReportedOnTheMainThread)
{
    DocumentHandOver::setHandler(nullptr);
    // The failure is checked with no drain, so the completion has already run by the time handOver
    // returns.
    DocumentHandOver::handOver(source, *container, record);
    EXPECT_EQ((std::vector<std::string>{"error: no application takes documents"}), done);
    // Waits for any background work, so the absent inbox really shows that nothing was started.
    waitForGlobalQueues();
    EXPECT_FALSE(fs::exists(DocumentHandOver::inboxFolder(*container))) << "no one to take it: nothing copied";

    DocumentHandOver::setHandler([this](const std::string& path) { handed.push_back(path); });
    done.clear();
    // A missing source on the default queue; runUntil keeps the main loop running until the
    // completion arrives or the limit passes.
    DocumentHandOver::handOver((root / "outside" / "missing.zip").string(), *container, record);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !done.empty(); }, 30));
    // rfind with position 0 is a prefix test: the result must start with "error: ".
    EXPECT_EQ(0u, done[0].rfind("error: ", 0)) << done[0];
    EXPECT_TRUE(handed.empty());
}

namespace {

// Runs each block at once, on the calling thread.
class InlineQueue final : public Queue {
public:
    // Runs the copy inside handOver itself, so it happens within killAtStep's callback and before
    // the drain.
    void async(std::function<void()> block) override { block(); }
};

// The names in `folder`, sorted, space-separated; "-" when it is not there.
std::string namesIn(const std::string& folder)
{
    auto names = FileManager::contentsOfDirectory(folder);
    // A folder that is not there gives "-", so "" means the folder exists and is empty.
    if (!names) return "-";
    std::sort(names->begin(), names->end());
    std::string out;
    for (const auto& name : *names) out += (out.empty() ? "" : " ") + name;
    return out;
}

} // namespace

// A hand-over killed part-way (kill -9 of a real process) leaves nothing under the real name; what it
// left is a hidden temporary that the next launch removes.
TEST_F(DocumentHandOverTest, AKilledHandOverLeavesNoCutShortFileAndTheNextLaunchRemovesItsTemporary)
{
    // 4 << 20 = 4,194,304 bytes, replacing the short source.
    std::ofstream(source, std::ios::binary) << std::string(4 << 20, 'b');
    const std::string inbox = DocumentHandOver::inboxFolder(*container);
    // Some bytes are written; then the child is killed.
    const bool reached = morvelt::testing::killAtStep(4, [&] {
        InlineQueue worker;
        // No completion: the process is killed before any result could be read.
        DocumentHandOver::handOver(source, *container, nullptr, worker);
    });
    ASSERT_TRUE(reached) << "the copy reached its writing";

    EXPECT_FALSE(fs::exists(inbox + "/photos.zip")) << "a cut-short file under the real name";
    // One leftover: the temporary, found through the note kept in the container's caches.
    EXPECT_EQ(1, PendingTemporary::removeLeftovers(*container));
    EXPECT_EQ("", namesIn(inbox)) << "the temporary went";
    EXPECT_EQ("", namesIn(container->caches())) << "and its note";
}

// A normal quit stops a running hand-over and waits for it: its temporary goes, and nothing appears
// under the real name.
TEST_F(DocumentHandOverTest, QuittingStopsARunningHandOverAndDiscardsItsTemporary)
{
    std::ofstream(source, std::ios::binary) << std::string(4 << 20, 'b');
    const std::string inbox = DocumentHandOver::inboxFolder(*container);
    HeldQueue worker;
    DocumentHandOver::handOver(source, *container, record, worker);
    // Runs the held copy on another thread and quits at step 3; allStopped says whether the quit
    // waited for it.
    const auto quit = morvelt::testing::quitDuringStep(3, [&] { worker.runOnAnotherThread(); });
    // Delivers the failure completion that the stopped copy posted.
    RunLoop::main().drain();
    ASSERT_TRUE(quit.reached) << "the copy reached its writing";
    EXPECT_TRUE(quit.allStopped);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(0u, done[0].rfind("error: ", 0)) << done[0];
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ("", namesIn(inbox)) << "no temporary and no cut-short file";
    // Zero: the quit already removed the temporary and its note, leaving nothing for the next
    // launch.
    EXPECT_EQ(0, PendingTemporary::removeLeftovers(*container));
}

// A link handed over (on the command line or dropped) brings what it names, never the link: a file or
// a folder, whose own links are left out; a link to nothing brings nothing.
TEST_F(DocumentHandOverTest, ALinkBringsWhatItNamesAndNeverALink)
{
    const fs::path outside = root / "outside";
    fs::create_directories(outside / "tree/sub");
    std::ofstream(outside / "tree/sub/file") << "in the tree";
    // An absolute link and a relative link inside the folder; the expected tree has neither, since
    // the folder's own links are left out.
    fs::create_symlink("/etc", outside / "tree/etc");
    fs::create_symlink("sub/file", outside / "tree/relative");
    // Relative to its own folder, so it must resolve to outside/photos.zip, not to a path relative
    // to the working directory.
    fs::create_symlink("photos.zip", outside / "relative.zip");
    fs::create_symlink(outside / "tree", outside / "folder");
    fs::create_symlink(outside / "missing", outside / "dangling");
    struct Case {
        const char* what;
        std::string handed;
        std::string result; // the copy's tree, or "error"
    };
    const Case cases[] = {
        {"a relative link to a file", (outside / "relative.zip").string(), "relative.zip: zip bytes"},
        {"a link to a folder", (outside / "folder").string(), "folder/ folder/sub/ folder/sub/file: in the tree"},
        {"a link to nothing", (outside / "dangling").string(), "error"},
    };
    const std::string inbox = DocumentHandOver::inboxFolder(*container);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        done.clear();
        InlineQueue worker;
        DocumentHandOver::handOver(c.handed, *container, record, worker);
        RunLoop::main().drain();
        ASSERT_EQ(1u, done.size());
        if (std::string(c.result) == "error") {
            EXPECT_EQ(0u, done[0].rfind("error: ", 0)) << done[0];
            continue;
        }
        std::vector<std::string> entries;
        // The iterator does not descend through directory links, and is_symlink reports the entry
        // itself, so any copied link shows up as "-> link".
        for (auto it = fs::recursive_directory_iterator(inbox); it != fs::recursive_directory_iterator(); ++it) {
            const auto relative = fs::relative(it->path(), inbox).string();
            if (it->is_symlink()) entries.push_back(relative + " -> link");
            else if (it->is_directory()) entries.push_back(relative + "/");
            else entries.push_back(relative + ": " + contents(it->path().string()));
        }
        // Directory order is unspecified; sorting makes the joined tree comparable.
        std::sort(entries.begin(), entries.end());
        std::string tree;
        for (const auto& entry : entries) tree += " " + entry;
        EXPECT_EQ(" " + c.result, tree);
        // Emptied per case so the next copy keeps its plain name and the tree shows only that
        // copy.
        fs::remove_all(inbox);
    }
}
