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

TEST(ExtractionTargetTest, CommittedFilesTakeTheRecordedModeMaskedAndTheirTime)
{
    struct Case {
        std::optional<mode_t> recorded;
        mode_t mask;
        mode_t expected;
    };
    for (auto c :
         {Case{0600, 022, 0600}, Case{0755, 022, 0755}, Case{0777, 027, 0750}, Case{04755, 022, 0755},
          Case{02775, 002, 0775}, Case{01777, 0, 0777}, Case{std::nullopt, 022, 0644}, Case{std::nullopt, 077, 0600}}) {
        UmaskScope scope(c.mask);
        TempDir dir;
        ExtractionTarget target(dir / "out");
        auto file = target.beginFile({"f"});
        ASSERT_TRUE(file.valid());
        ASSERT_TRUE(file.write("x", 1));
        ASSERT_TRUE(target.commitFile(file, {c.recorded, 1600000000}));
        EXPECT_EQ(c.expected, modeOf(dir / "out/f")) << std::oct << c.recorded.value_or(0) << " " << c.mask;
        EXPECT_EQ(1600000000, mtimeOf(dir / "out/f"));
    }
}

size_t openDescriptors()
{
    size_t count = 0;
    for (auto& item : std::filesystem::directory_iterator("/proc/self/fd")) count += item.path().empty() ? 0 : 1;
    return count;
}

// An unfinished file goes with its temporary and its descriptors whenever it is dropped: at the end
// of its scope (an early return), or when another file is moved into its place.
TEST(ExtractionTargetTest, UnfinishedFilesLeaveNothingBehind)
{
    TempDir dir;
    const size_t before = openDescriptors();
    {
        ExtractionTarget target(dir / "out");
        {
            auto file = target.beginFile({"sub", "dropped"});
            ASSERT_TRUE(file.valid());
            ASSERT_TRUE(file.write("partial", 7));
            const std::string temporary = tree(dir / "out/sub"); // the file is written beside its place
            EXPECT_EQ(0u, temporary.rfind(".morvelt-", 0)) << temporary;
            EXPECT_NE(std::string::npos, temporary.find(".part")) << temporary;
        }
        EXPECT_EQ("sub/", tree(dir / "out"));
        auto file = target.beginFile({"first"});
        file = target.beginFile({"second"});
        ASSERT_TRUE(file.write("2", 1));
        ASSERT_TRUE(target.commitFile(file, {}));
        EXPECT_FALSE(file.valid());
        EXPECT_EQ("second sub/", tree(dir / "out"));
        auto abandoned = target.beginFile({"third"});
        target.abandonFile(abandoned);
        EXPECT_EQ("second sub/", tree(dir / "out"));
    }
    EXPECT_EQ(before, openDescriptors());
}

} // namespace
