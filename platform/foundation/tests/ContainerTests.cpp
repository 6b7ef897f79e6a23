/*
 * Checks how Container picks its home folder and what opening one does. It covers the precedence
 * of an explicit home over MORVELT_HOME, then XDG_DATA_HOME, then HOME. It checks that relative
 * homes become absolute against the working directory and that opening creates the standard
 * folders. It also sets and clears the current container.
 */
#include "platform/foundation/Container.h"

#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace morvelt;
using morvelt::testing::ScopedEnv;
using morvelt::testing::TempFolder;

namespace {

TEST(ContainerTest, HomeResolutionOrder)
{
    struct Case {
        std::optional<std::string> explicitHome, morveltHome, xdgDataHome;
        std::string expected;
    };
    // Each row expects the same rules: an empty string counts as unset, a trailing slash is
    // dropped, and an XDG_DATA_HOME that is not absolute falls back to HOME/.local/share/morvelt.
    const Case cases[] = {
        {"/given", "/env", "/xdg", "/given"},
        {std::nullopt, "/env/", "/xdg", "/env"},
        {"", "", "/xdg", "/xdg/morvelt"},
        {std::nullopt, std::nullopt, "relative/xdg", "/home/u/.local/share/morvelt"},
        {std::nullopt, std::nullopt, std::nullopt, "/home/u/.local/share/morvelt"},
    };
    // Fixed so the fallback rows have a known value.
    ScopedEnv home("HOME", "/home/u");
    for (auto& c : cases) {
        // Made inside the loop so each row's variables apply only to that row.
        ScopedEnv morvelt("MORVELT_HOME", c.morveltHome);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(c.expected, Container::resolveHome(c.explicitHome)) << c.expected;
    }
}

TEST(ContainerTest, RelativeHomeBecomesAbsolute)
{
    TempFolder tmp;
    char saved[4096];
    ASSERT_NE(nullptr, ::getcwd(saved, sizeof saved));
    ASSERT_EQ(0, ::chdir(tmp.path().c_str()));
    std::string resolved = Container::resolveHome(std::string("box/"));
    auto opened = Container::open("box2");
    // The working directory is restored before any ASSERT that could return early, so a failure
    // never leaves the process inside the temporary folder.
    ASSERT_EQ(0, ::chdir(saved));
    EXPECT_EQ(tmp / "box", resolved);
    ASSERT_TRUE(opened);
    EXPECT_EQ(tmp / "box2", (*opened)->home());
}

TEST(ContainerTest, OpenCreatesTheStandardFoldersAndBecomesCurrent)
{
    TempFolder tmp;
    auto opened = Container::open(tmp / "home");
    ASSERT_TRUE(opened);
    auto container = *opened;
    for (auto& folder : {container->documents(), container->caches(), container->preferences(), container->tmp()})
        EXPECT_TRUE(FileManager::isFolder(folder)) << folder;
    EXPECT_EQ(tmp / "home/Library/Preferences", container->preferences());
    EXPECT_EQ(tmp / "home/Library", container->library());

    Container::setCurrent(container);
    EXPECT_EQ(container, Container::current());
    // Cleared so later tests do not see this container as current.
    Container::setCurrent(nullptr);

    // A home that cannot be a folder is reported.
    ASSERT_TRUE(FileManager::writeAtomically(tmp / "file", "x"));
    // A regular file at the home path makes open fail.
    EXPECT_FALSE(Container::open(tmp / "file"));
}

} // namespace
