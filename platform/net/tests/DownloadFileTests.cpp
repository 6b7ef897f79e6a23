#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/DownloadFile.h"
#include "platform/net/tests/UnnamedFileRefusal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

namespace fs = std::filesystem;

// The paths below `root`, sorted, links not followed.
std::string treeOf(const fs::path& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(fs::relative(entry.path(), root).string());
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const auto& p : paths) text += (text.empty() ? "" : " ") + p;
    return text;
}

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeAll(int fd, const std::string& text)
{
    return ::write(fd, text.data(), text.size()) == ssize_t(text.size());
}

// In a child whose file system refuses unnamed files, with `container` current: one download's file is
// left unfinished as a kill leaves it, and a second one is completed at `folder`/whole.bin. The exit
// code tells the step that failed.
int downloadInChild(const std::shared_ptr<const Container>& container, const std::string& folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        Container::setCurrent(container);
        if (!refuseUnnamedFiles()) ::_exit(10);
        NetError error;
        auto unfinished = DownloadFile::open(folder + "/half.bin", error);
        if (!unfinished || unfinished->isUnnamed() || !writeAll(unfinished->fd(), "half")) ::_exit(11);
        (void)unfinished.release(); // as a kill leaves it: nothing removes it
        auto complete = DownloadFile::open(folder + "/whole.bin", error);
        if (!complete || !writeAll(complete->fd(), "whole") || !complete->flush(error) ||
            !complete->putInPlace(folder + "/whole.bin", ReplaceExisting::No, error))
            ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Where the destination's folder cannot hold unnamed files, a download's named file waits in the
// container's tmp/downloads, reached from the container without following a link. When tmp or
// tmp/downloads is a link (here to a shared folder), nothing is written or removed through it: the file
// waits beside its destination instead, and the download still completes.
TEST(DownloadFileTest, NamedFilesStayBelowTheRealContainer)
{
    struct Case {
        const char* name;
        const char* link; // made in the container, to the shared folder's item of the same name
        bool waitsInLeftovers; // else beside the destination
        bool removed; // by the clean-up: the leftovers, or the link itself where it is the last name
    };
    const Case cases[] = {
        {"tmp an ordinary folder", nullptr, true, true},
        {"tmp a link", "tmp", false, false},
        {"tmp/downloads a link", "tmp/downloads", false, true},
    };
    const auto saved = Container::current();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path scratch = fs::temp_directory_path() / ("morvelt-downloadfile-" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        const fs::path home = scratch / "home", shared = scratch / "shared", target = scratch / "target";
        fs::create_directories(shared / "tmp" / "downloads");
        std::ofstream(shared / "tmp" / "downloads" / "keep") << "not ours";
        fs::create_directories(target);
        auto container = Container::open(home.string());
        ASSERT_TRUE(container);
        if (c.link) {
            fs::remove_all(home / c.link);
            fs::create_directory_symlink(shared / c.link, home / c.link);
        }
        const std::string sharedBefore = treeOf(shared);

        ASSERT_EQ(0, downloadInChild(*container, target.string()));
        EXPECT_EQ(sharedBefore, treeOf(shared)) << "nothing is written through the link";
        EXPECT_EQ("whole", contentsOf(target / "whole.bin"));
        const fs::path leftovers = home / "tmp" / "downloads";
        const fs::path waitsIn = c.waitsInLeftovers ? leftovers : target;
        size_t waiting = 0;
        for (const auto& entry : fs::directory_iterator(waitsIn))
            waiting += entry.path().filename().string().rfind(".half.bin.part-", 0) == 0;
        EXPECT_EQ(1u, waiting) << "the unfinished file waits in " << waitsIn << ": " << treeOf(waitsIn);

        Container::setCurrent(*container);
        const bool removed = bool(DownloadFile::removeLeftovers());
        Container::setCurrent(saved);
        EXPECT_EQ(c.removed, removed) << "a link on the way is refused";
        EXPECT_EQ(sharedBefore, treeOf(shared)) << "nothing is removed through the link";
        EXPECT_EQ(!c.removed, fs::symlink_status(leftovers).type() != fs::file_type::not_found);
        fs::remove_all(scratch);
    }
}
