#include "platform/foundation/FileKeychain.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/tests/InChild.h"
#include "platform/foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace morvelt;
using morvelt::testing::runInChild;
using morvelt::testing::TempFolder;

namespace {

// What the files of the application's own state may be instead of a small regular file. Each holds,
// where it holds anything, the item "X" with the value "v".
struct OddFile {
    const char* name;
    std::function<bool(const std::string& path)> make;
};

bool writeFile(const std::string& path, const std::string& content)
{
    return bool(FileManager::writeAtomically(path, content));
}

const std::vector<OddFile>& oddFiles()
{
    static const std::vector<OddFile> files = {
        {"a FIFO without a writer", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"a link to /dev/zero", [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }},
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }},
        {"a sparse file of 1 GiB",
         [](const std::string& path) { return writeFile(path, "") && ::truncate(path.c_str(), off_t(1) << 30) == 0; }},
        {"a sound file one byte over the size limit",
         [](const std::string& path) {
             std::string content = R"({"X": "v"})";
             content.resize(FileManager::stateFileSizeLimit + 1, ' ');
             return writeFile(path, content);
         }},
    };
    return files;
}

// The readers of state files; each answers the value of "X" it took, if any.
struct Reader {
    const char* name;
    std::function<std::optional<std::string>(const std::string& path)> valueOfX;
};

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> list = {
        {"settings", [](const std::string& path) { return Settings(path).value("X"); }},
        {"user defaults", [](const std::string& path) { return UserDefaults(path).stringForKey("X"); }},
        {"keychain",
         [](const std::string& path) -> std::optional<std::string> {
             FileKeychain keychain(path);
             auto value = keychain.read("X");
             if (!value) return std::nullopt;
             return *value ? **value : "<read as absent>";
         }},
    };
    return list;
}

// Each reader of the application's state, given a file that is not a small regular file, returns at
// once, takes nothing from it, stays small and says what it ignored.
TEST(StateFiles, WhatIsNotASmallRegularFileIsLoggedAndIgnoredWithoutBlocking)
{
    for (const auto& reader : readers()) {
        for (const auto& odd : oddFiles()) {
            SCOPED_TRACE(std::string(reader.name) + ", " + odd.name);
            TempFolder tmp;
            const std::string path = tmp / "state.json";
            ASSERT_TRUE(odd.make(path));
            auto answer = runInChild([&]() -> std::string {
                std::vector<std::string> logged;
                Log::setSink([&](const std::string& line) { logged.push_back(line); });
                auto value = reader.valueOfX(path);
                Log::setSink({});
                if (value) return "took " + *value;
                if (logged.empty()) return "nothing logged";
                return "";
            });
            EXPECT_EQ("", answer.text);
            EXPECT_LT(answer.maxResidentKiB, 256 * 1024) << "KiB held by the reader";
        }
    }
}

// Settings may be a link to the user's own file; the files the application rewrites itself may not.
TEST(StateFiles, OnlySettingsAreReadThroughALink)
{
    TempFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "target.json", R"({"X": "v"})"));
    ASSERT_EQ(0, ::symlink("target.json", (tmp / "state.json").c_str()));
    std::vector<std::string> logged;
    Log::setSink([&](const std::string& line) { logged.push_back(line); });
    std::vector<std::string> taken;
    for (const auto& reader : readers()) {
        auto value = reader.valueOfX(tmp / "state.json");
        taken.push_back(std::string(reader.name) + "=" + value.value_or("-"));
    }
    Log::setSink({});
    EXPECT_EQ((std::vector<std::string>{"settings=v", "user defaults=-", "keychain=-"}), taken);
    EXPECT_EQ(2u, logged.size());
}

} // namespace
