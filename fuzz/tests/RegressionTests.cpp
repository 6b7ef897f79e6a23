#include "fuzz/Checks.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace morvelt::fuzz {
namespace {

struct Target {
    const char* name;
    Findings (*check)(std::string_view);
};

const Target kTargets[] = {
    {"zip_archive", checkZipArchive},
    {"rar_archive", checkRarArchive},
    {"entry_name", checkEntryName},
    {"image", checkImage},
    {"cloud_answers", checkCloudAnswers},
};

// The file's bytes through a read of their own, to tell what the replay hands over against.
std::string contentsOf(const std::filesystem::path& path)
{
    std::string bytes;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
        std::fclose(in);
    }
    return bytes;
}

// Runs every saved input of `folder`/<target> through the target's checks, failing the test for each
// finding and for an input not handed over whole (every byte of the file, as a second read finds it);
// answers how many inputs it ran.
int replay(const Target& target, const char* folder)
{
    int inputs = 0;
    std::filesystem::path dir = std::filesystem::path(MORVELT_FUZZ_DIR) / folder / target.name;
    if (!std::filesystem::is_directory(dir)) return 0;
    for (auto& file : std::filesystem::directory_iterator(dir)) {
        if (!file.is_regular_file() || file.path().filename() == "README") continue;
        inputs++;
        const std::string where = std::string(folder) + "/" + target.name + "/" + file.path().filename().string();
        const std::string input = readBytes(file.path().string());
        std::string_view handed = input;
        for (auto& finding : target.check(handed)) ADD_FAILURE() << where << ": " << finding;
        const std::string expected = contentsOf(file.path());
        EXPECT_EQ(file.file_size(), expected.size()) << where;
        EXPECT_EQ(expected.size(), handed.size()) << where << ": not handed over whole";
        EXPECT_TRUE(handed == expected) << where << ": handed over other bytes than the file's";
    }
    return inputs;
}

class FuzzRegression : public ::testing::TestWithParam<Target> {};

// Every input a fuzzer found (fuzz/regressions/<target>/) and every kept seed (fuzz/corpus/<target>/)
// goes through the fuzzer's own checks, so that a fixed finding stays fixed in the normal build.
TEST_P(FuzzRegression, SavedInputsKeepEveryInvariant)
{
    Log::setSink([](const std::string&) {});
    const Target& target = GetParam();
    int inputs = 0;
    for (const char* folder : {"regressions", "corpus"}) inputs += replay(target, folder);
    RecordProperty("inputs", inputs);
    Log::setSink({});
}

// Every file under fuzz/regressions/ (counted by the build, README files aside) is replayed by one of
// the targets: a finding saved in a folder no target reads, or a replay that finds no folder at all,
// would otherwise pass unnoticed.
TEST(FuzzRegressions, EverySavedFindingIsReplayed)
{
    Log::setSink([](const std::string&) {});
    int replayed = 0;
    for (const Target& target : kTargets) replayed += replay(target, "regressions");
    Log::setSink({});
    EXPECT_GT(MORVELT_FUZZ_REGRESSION_FILES, 0);
    EXPECT_EQ(MORVELT_FUZZ_REGRESSION_FILES, replayed);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvelt::fuzz
