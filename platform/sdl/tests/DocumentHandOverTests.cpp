#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sdl/DocumentHandOver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace morvelt;
namespace fs = std::filesystem;

namespace {

// A worker queue that holds its blocks until the test runs them, on a thread of its own.
class HeldQueue final : public Queue {
public:
    void async(std::function<void()> block) override { blocks.push_back(std::move(block)); }
    void runOnAnotherThread()
    {
        auto held = std::move(blocks);
        blocks.clear();
        std::thread([&held] {
            for (auto& block : held) block();
        }).join();
    }
    std::vector<std::function<void()>> blocks;
};

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DocumentHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLoop::main().resetForTesting();
        fs::remove_all(root);
        auto opened = Container::open((root / "home").string());
        ASSERT_TRUE(opened.ok());
        container = *opened;
        fs::create_directories(root / "outside");
        std::ofstream(source) << "zip bytes";
        DocumentHandOver::setHandler([this](const std::string& path) { handed.push_back(path); });
    }
    void TearDown() override
    {
        DocumentHandOver::setHandler(nullptr);
        RunLoop::main().resetForTesting();
    }

    // A folder per test: CTest runs the tests as parallel processes.
    const fs::path root = fs::path(::testing::TempDir()) /
        ("handover-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    const std::string source = (root / "outside" / "photos.zip").string();
    std::shared_ptr<const Container> container;
    std::vector<std::string> handed;
    std::vector<std::string> done;
    DocumentHandOver::Completion record = [this](const Result<std::string>& copy) {
        done.push_back(copy ? *copy : "error: " + copy.error().message);
    };
};

} // namespace

TEST_F(DocumentHandOverTest, CopiesOnTheWorkerAndHandsOverOnTheMainThread)
{
    HeldQueue worker;
    DocumentHandOver::handOver(source, *container, record, worker);
    DocumentHandOver::handOver(source, *container, record, worker);
    const std::string inbox = DocumentHandOver::inboxFolder(*container);
    EXPECT_FALSE(fs::exists(inbox)) << "nothing is copied on the calling thread";

    worker.runOnAnotherThread();
    EXPECT_EQ("zip bytes", contents(inbox + "/photos.zip"));
    EXPECT_EQ("zip bytes", contents(inbox + "/photos-1.zip")) << "the next free name";
    EXPECT_TRUE(handed.empty()) << "handed over on the main thread only";

    RunLoop::main().drain();
    EXPECT_EQ((std::vector<std::string>{inbox + "/photos.zip", inbox + "/photos-1.zip"}), handed);
    EXPECT_EQ(handed, done);
    EXPECT_TRUE(fs::exists(source)) << "the dropped original stays where it was";
}

TEST_F(DocumentHandOverTest, FailuresAndNoTakerAreReportedOnTheMainThread)
{
    DocumentHandOver::setHandler(nullptr);
    DocumentHandOver::handOver(source, *container, record);
    EXPECT_EQ((std::vector<std::string>{"error: no application takes documents"}), done);
    waitForGlobalQueues();
    EXPECT_FALSE(fs::exists(DocumentHandOver::inboxFolder(*container))) << "no one to take it: nothing copied";

    DocumentHandOver::setHandler([this](const std::string& path) { handed.push_back(path); });
    done.clear();
    DocumentHandOver::handOver((root / "outside" / "missing.zip").string(), *container, record);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !done.empty(); }, 30));
    EXPECT_EQ(0u, done[0].rfind("error: ", 0)) << done[0];
    EXPECT_TRUE(handed.empty());
}
