#include "fuzz/Checks.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <filesystem>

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
};

class FuzzRegression : public ::testing::TestWithParam<Target> {};

// Every input a fuzzer found (fuzz/regressions/<target>/) and every kept seed (fuzz/corpus/<target>/)
// goes through the fuzzer's own checks, so that a fixed finding stays fixed in the normal build.
TEST_P(FuzzRegression, SavedInputsKeepEveryInvariant)
{
    Log::setSink([](const std::string&) {});
    const Target& target = GetParam();
    int inputs = 0;
    for (const char* folder : {"regressions", "corpus"}) {
        std::filesystem::path dir = std::filesystem::path(MORVELT_FUZZ_DIR) / folder / target.name;
        if (!std::filesystem::is_directory(dir)) continue;
        for (auto& file : std::filesystem::directory_iterator(dir)) {
            if (!file.is_regular_file() || file.path().filename() == "README") continue;
            inputs++;
            for (auto& finding : target.check(readBytes(file.path().string())))
                ADD_FAILURE() << file.path().filename().string() << ": " << finding;
        }
    }
    RecordProperty("inputs", inputs);
    Log::setSink({});
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvelt::fuzz
