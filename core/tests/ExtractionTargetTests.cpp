#include "core/ExtractionTarget.h"

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Sets the process's umask for one scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(umask(mask)) {}
    ~UmaskScope() { umask(old_); }

private:
    mode_t old_;
};

// The place is new (an unnamed file linked in) or holds a file (a named one renamed over it).
TEST(ExtractionTargetTest, CommittedFilesTakeTheRecordedModeMaskedAndTheirTime)
{
    struct Case {
        std::optional<mode_t> recorded;
        mode_t mask;
        mode_t expected;
    };
    for (bool placeHoldsFile : {false, true}) {
        for (auto c : {Case{0600, 022, 0600}, Case{0755, 022, 0755}, Case{0777, 027, 0750}, Case{04755, 022, 0755},
                       Case{02775, 002, 0775}, Case{01777, 0, 0777}, Case{std::nullopt, 022, 0644},
                       Case{std::nullopt, 077, 0600}}) {
            UmaskScope scope(c.mask);
            TempDir dir;
            if (placeHoldsFile) {
                writeFile(dir / "out/f", "old");
                chmod((dir / "out/f").c_str(), 0400);
            }
            ExtractionTarget target(dir / "out");
            auto file = target.beginFile({"f"});
            ASSERT_TRUE(file.valid());
            ASSERT_TRUE(file.write("x", 1));
            ASSERT_TRUE(target.commitFile(file, {c.recorded, 1600000000}));
            const std::string what = std::string(placeHoldsFile ? "replacing, " : "new, ") + "recorded " +
                std::to_string(c.recorded.value_or(0)) + " umask " + std::to_string(c.mask);
            EXPECT_EQ(c.expected, modeOf(dir / "out/f")) << what;
            EXPECT_EQ(1600000000, mtimeOf(dir / "out/f")) << what;
            EXPECT_EQ("x", readFile(dir / "out/f")) << what;
            EXPECT_EQ("f", tree(dir / "out")) << what;
        }
    }
}

size_t openDescriptors()
{
    size_t count = 0;
    for (auto& item : std::filesystem::directory_iterator("/proc/self/fd")) count += item.path().empty() ? 0 : 1;
    return count;
}

// An unfinished file goes with its temporary and its descriptors whenever it is dropped: at the end
// of its scope (an early return), or when another file is moved into its place. It is unnamed and
// seen nowhere while it is written, and what was at its place stays as it was.
TEST(ExtractionTargetTest, UnfinishedFilesLeaveNothingBehind)
{
    for (bool placesHoldFiles : {false, true}) {
        SCOPED_TRACE(placesHoldFiles ? "places hold files" : "new places");
        TempDir dir;
        if (placesHoldFiles)
            for (auto name : {"sub/dropped", "first", "second", "third"}) writeFile(dir / "out/" + name, "old");
        const std::string existing = tree(dir / "out");
        const size_t before = openDescriptors();
        {
            ExtractionTarget target(dir / "out");
            {
                auto file = target.beginFile({"sub", "dropped"});
                ASSERT_TRUE(file.valid());
                ASSERT_TRUE(file.write("partial", 7));
                // The file is seen nowhere while it is written, whether its place holds a file or not.
                EXPECT_EQ(placesHoldFiles ? "dropped" : "", tree(dir / "out/sub"));
            }
            EXPECT_EQ(placesHoldFiles ? existing : "sub/", tree(dir / "out"));
            auto file = target.beginFile({"first"});
            file = target.beginFile({"second"});
            ASSERT_TRUE(file.write("2", 1));
            ASSERT_TRUE(target.commitFile(file, {}));
            EXPECT_FALSE(file.valid());
            EXPECT_EQ(placesHoldFiles ? existing : "second sub/", tree(dir / "out"));
            auto abandoned = target.beginFile({"third"});
            target.abandonFile(abandoned);
            EXPECT_EQ(placesHoldFiles ? existing : "second sub/", tree(dir / "out"));
            EXPECT_EQ("2", readFile(dir / "out/second"));
            if (placesHoldFiles) {
                for (auto name : {"sub/dropped", "first", "third"}) {
                    EXPECT_EQ("old", readFile(dir / "out/" + name)) << name;
                }
            }
        }
        EXPECT_EQ(before, openDescriptors());
    }
}

// A file taken by someone else between beginFile and commitFile is replaced whole, leaves no
// temporary, and is not counted as made by the run.
TEST(ExtractionTargetTest, APlaceTakenWhileWritingIsReplacedAndKept)
{
    UmaskScope scope(022);
    TempDir dir;
    std::filesystem::create_directories(dir / "out");
    ExtractionTarget target(dir / "out");
    auto file = target.beginFile({"late"});
    ASSERT_TRUE(file.valid());
    ASSERT_TRUE(file.write("new", 3));
    writeFile(dir / "out/late", "other");
    ASSERT_TRUE(target.commitFile(file, {0640, std::nullopt}));
    EXPECT_EQ("new", readFile(dir / "out/late"));
    EXPECT_EQ(0640u, modeOf(dir / "out/late"));
    EXPECT_EQ("late", tree(dir / "out"));
    target.removeWhatThisRunMade();
    EXPECT_EQ("late", tree(dir / "out"));
}

// Another program may save into the target (also one claimed for the run, or one the run created)
// while the run goes on: a failed run's clean-up removes only the files and folders it made, and a
// folder of its own only when that leaves it empty.
TEST(ExtractionTargetTest, CleanUpLeavesWhatOthersSavedMeanwhile)
{
    struct Case {
        const char* what;
        bool claimed;
        std::string outsider; // saved by another program during the run, relative to the target
        std::string left; // the tree of `base` afterwards
    };
    for (auto& c : {
             Case{"claimed, beside the run's files", true, "theirs.txt", "out/ out/theirs.txt"},
             Case{"claimed, in a folder the run made", true, "sub/theirs.txt", "out/ out/sub/ out/sub/theirs.txt"},
             Case{"new target, in a folder the run made", false, "sub/deeper/theirs.txt",
                  "new/ new/out/ new/out/sub/ new/out/sub/deeper/ new/out/sub/deeper/theirs.txt"},
             Case{"claimed, nothing else saved", true, "", ""},
             Case{"new target, nothing else saved", false, "", ""},
         }) {
        TempDir base;
        const std::string root = c.claimed ? base / "out" : base / "new/out";
        if (c.claimed) std::filesystem::create_directories(root);
        ExtractionTarget target(root, ExtractionTarget::RecordMade::Yes,
                                c.claimed ? TargetFolder::ClaimedForThisRun : TargetFolder::MayExist);
        for (auto& name : {std::vector<std::string>{"top.txt"}, {"sub", "deeper", "ours.txt"}, {"sub", "b.txt"}}) {
            auto file = target.beginFile(name);
            ASSERT_TRUE(file.valid()) << c.what;
            ASSERT_TRUE(file.write("x", 1));
            ASSERT_TRUE(target.commitFile(file, {}));
        }
        ASSERT_GE(target.openFolder({"empty", "folder"}, 2), 0);
        if (!c.outsider.empty()) writeFile(root + "/" + c.outsider, "someone else's");
        target.removeWhatThisRunMade();
        if (c.claimed && c.outsider.empty()) {
            EXPECT_FALSE(exists(root)) << c.what;
        }
        EXPECT_EQ(c.left, tree(base.path())) << c.what;
        if (!c.outsider.empty()) {
            EXPECT_EQ("someone else's", readFile(root + "/" + c.outsider)) << c.what;
        }
    }
}

TEST(ExtractionTargetTest, OpenFileOpensOnlyARegularFileFollowingNoLink)
{
    TempDir dir;
    writeFile(dir / "out/folder/file", "content");
    ASSERT_EQ(0, symlink("file", (dir / "out/folder/link").c_str()));
    ASSERT_EQ(0, symlink("folder", (dir / "out/linked").c_str()));
    ASSERT_EQ(0, mkfifo((dir / "out/fifo").c_str(), 0600));
    struct Case {
        std::vector<std::string> components;
        bool opens;
    };
    const Case cases[] = {{{"folder", "file"}, true},
                          {{"folder", "link"}, false},
                          {{"linked", "file"}, false},
                          {{"folder"}, false},
                          {{"fifo"}, false},
                          {{"missing"}, false},
                          {{}, false}};
    ExtractionTarget target(dir / "out");
    for (auto& c : cases) {
        const std::string what = ExtractionTarget::joinComponents(c.components, c.components.size());
        FileDescriptor fd = target.openFile(c.components);
        EXPECT_EQ(c.opens, fd.valid()) << what;
        if (!fd.valid()) continue;
        char buffer[16];
        EXPECT_EQ(7, read(fd.get(), buffer, sizeof buffer)) << what;
        EXPECT_EQ("content", std::string(buffer, 7)) << what;
    }
}

} // namespace

namespace {

// In a private target (hidden until the run succeeded, removed whole otherwise) a new file is written
// under its own name at once; an abandoned one goes, and a place that is taken is still replaced whole.
TEST(ExtractionTargetTest, PrivateTargetsWriteNewFilesUnderTheirNames)
{
    UmaskScope scope(022);
    TempDir dir;
    std::filesystem::create_directories(dir / "out");
    writeFile(dir / "out/taken", "old");
    ExtractionTarget target(dir / "out", ExtractionTarget::RecordMade::Yes, TargetFolder::PrivateToThisRun);
    auto file = target.beginFile({"new"});
    ASSERT_TRUE(file.write("partial", 7));
    EXPECT_EQ("new taken", tree(dir / "out")) << "written under its name";
    target.abandonFile(file);
    EXPECT_EQ("taken", tree(dir / "out")) << "an abandoned file goes";
    file = target.beginFile({"taken"});
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_EQ("old", readFile(dir / "out/taken")) << "a taken place is replaced only when complete";
    ASSERT_TRUE(target.commitFile(file, {}));
    EXPECT_EQ("new", readFile(dir / "out/taken"));
    file = target.beginFile({"whole"});
    ASSERT_TRUE(file.write("whole", 5));
    ASSERT_TRUE(target.commitFile(file, {0640, 1600000000}));
    EXPECT_EQ("taken whole", tree(dir / "out"));
    EXPECT_EQ(1600000000, mtimeOf(dir / "out/whole"));
    // Recorded modes hold, also the one a new file gets anyway.
    for (mode_t mode : {0644, 0600, 0755}) {
        file = target.beginFile({"mode"});
        ASSERT_TRUE(target.commitFile(file, {mode, std::nullopt}));
        EXPECT_EQ(mode, modeOf(dir / "out/mode"));
    }
}

} // namespace
