/*
 * Tests the shared ClipboardManager: its starting state, how copy, cut and clear change its files,
 * mode, source and folder, and how long it holds its delegates. Each test starts from a reset main
 * run loop and a reset clipboard. The fixture observes the clipboard change notification, counting
 * posts and noting whether the clipboard was free when each one arrived. Because the manager is
 * one instance for the whole process, every test relies on these resets for its counts and
 * defaults.
 */
#include "core/ClipboardDestinationDelegate.h"
#include "core/ClipboardManager.h"
#include "core/ClipboardSourceDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

// Appends the display name of each file it is asked to paste, so a test can see that a paste
// reached this object through the clipboard.
struct Source : ClipboardSourceDelegate {
    void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) override { asked += file->displayName(); }
    std::string asked;
};
// Overrides nothing; tests use it only to compare the stored destination pointer.
struct Destination : ClipboardDestinationDelegate {};

// Joins display names with single spaces in the set's iteration order, e.g. "a b" for /d/a and
// /d/b.
std::string names(const FileSet& set)
{
    std::string out;
    for (auto& r : set) out += (out.empty() ? "" : " ") + r->displayName();
    return out;
}

class ClipboardManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both are reset because sharedManager keeps its state across tests.
        RunLoop::main().resetForTesting();
        clipboard.resetForTesting();
        token =
            NotificationCenter::defaultCenter().observe(CLIPBOARD_CHANGE_NOTIFICATION, [this](const Notification& n) {
                posts++;
                EXPECT_EQ(nullptr, n.sender);
                EXPECT_TRUE(n.userInfo.empty());
                // Taken at post time, so a test can tell whether observers already see the new
                // records or an emptied clipboard.
                freeWhenPosted = clipboard.isFree();
            });
    }
    // Resetting again drops the delegates and files this test left in the singleton.
    void TearDown() override { clipboard.resetForTesting(); }

    ClipboardManager& clipboard = ClipboardManager::sharedManager();
    NotificationToken token;
    int posts = 0;
    bool freeWhenPosted = false;
};

TEST_F(ClipboardManagerTest, IsOneInstanceThatStartsFree)
{
    EXPECT_EQ(&clipboard, &ClipboardManager::sharedManager());
    EXPECT_TRUE(clipboard.isFree());
    EXPECT_EQ(ClipboardMode::Copy, clipboard.mode());
    EXPECT_EQ(FileSourceKind::LocalFolders, clipboard.source());
    EXPECT_FALSE(clipboard.sourceFolder());
    EXPECT_FALSE(clipboard.userInfo().has_value());
    EXPECT_FALSE(clipboard.sourceDelegate());
    EXPECT_FALSE(clipboard.destDelegate());
}

TEST_F(ClipboardManagerTest, CopyingAnEmptySetLeavesItFreeAndStillPosts)
{
    clipboard.copyFiles(FileSet{}, FileSourceKind::Dropbox, FileObject::folderWithPath("/"));
    EXPECT_TRUE(clipboard.isFree());
    EXPECT_EQ(1, posts);
    EXPECT_EQ(FileSourceKind::Dropbox, clipboard.source());
}

TEST_F(ClipboardManagerTest, SecondSelectionReplacesTheFirstAndKeepsItsOwnCopy)
{
    auto source = std::make_shared<Source>();
    auto dest = std::make_shared<Destination>();
    clipboard.setSourceDelegate(source);
    clipboard.setDestDelegate(dest);
    clipboard.setUserInfo(std::string("photos"));

    FileSet first{FileObject::fileWithPath("/d/a"), FileObject::fileWithPath("/d/b")};
    clipboard.cutFiles(first, FileSourceKind::LocalFolders, FileObject::folderWithPath("/d"));
    EXPECT_EQ(ClipboardMode::Cut, clipboard.mode());
    EXPECT_EQ("a b", names(clipboard.files()));
    EXPECT_FALSE(freeWhenPosted); // observers see the new records

    FileSet second{FileObject::fileWithID("9", "c.png")};
    clipboard.copyFiles(second, FileSourceKind::Box, nullptr);
    // The clipboard's files stay "c.png", showing it stored its own copy of the set.
    second.insert(FileObject::fileWithID("10", "later.png")); // the caller's set changes afterwards
    EXPECT_EQ("c.png", names(clipboard.files()));
    EXPECT_EQ(ClipboardMode::Copy, clipboard.mode());
    EXPECT_EQ(FileSourceKind::Box, clipboard.source());
    EXPECT_FALSE(clipboard.sourceFolder());
    // One post per selection: the cut and then the copy.
    EXPECT_EQ(2, posts);
    // Copy and cut leave userInfo and both delegates alone.
    EXPECT_EQ(source, clipboard.sourceDelegate());
    EXPECT_EQ(dest, clipboard.destDelegate());
    EXPECT_EQ("photos", std::any_cast<std::string>(clipboard.userInfo()));
}

TEST_F(ClipboardManagerTest, ClearEmptiesFilesOnly)
{
    auto source = std::make_shared<Source>();
    auto dest = std::make_shared<Destination>();
    auto folder = FileObject::folderWithPath("/d");
    clipboard.cutFiles(FileSet{FileObject::fileWithPath("/d/a")}, FileSourceKind::YandexDisk, folder);
    clipboard.setSourceDelegate(source);
    clipboard.setDestDelegate(dest);
    clipboard.clear();
    EXPECT_TRUE(clipboard.isFree());
    // Observers of a clear already see the clipboard empty; the two posts are the cut and the
    // clear.
    EXPECT_TRUE(freeWhenPosted);
    EXPECT_EQ(2, posts);
    EXPECT_EQ(ClipboardMode::Cut, clipboard.mode());
    EXPECT_EQ(FileSourceKind::YandexDisk, clipboard.source());
    EXPECT_EQ(folder, clipboard.sourceFolder());
    EXPECT_EQ(source, clipboard.sourceDelegate());
    EXPECT_EQ(dest, clipboard.destDelegate());
}

TEST_F(ClipboardManagerTest, ClosedSourceStillAnswersALaterPaste)
{
    auto source = std::make_shared<Source>();
    std::weak_ptr<Source> watch = source;
    clipboard.copyFiles(FileSet{FileObject::fileWithID("7", "a.png")}, FileSourceKind::Box, nullptr);
    clipboard.setSourceDelegate(source);
    // After this reset the clipboard holds the only strong reference, which watch then proves
    // alive.
    source.reset(); // the browser that copied is closed
    ASSERT_FALSE(watch.expired());
    clipboard.clear(); // a clear keeps it
    ASSERT_FALSE(watch.expired());

    // A paste made later from another screen still reaches it.
    clipboard.copyFiles(FileSet{FileObject::fileWithID("7", "a.png")}, FileSourceKind::Box, nullptr);
    clipboard.setDestDelegate(std::make_shared<Destination>());
    // The call goes through the stored source delegate, so `asked` on the original Source gets
    // "a.png".
    clipboard.sourceDelegate()->needPasteToCacheFile(*clipboard.files().begin());
    EXPECT_EQ("a.png", watch.lock()->asked);

    // The next copy's source replaces it, and only then is it let go.
    clipboard.setSourceDelegate(std::make_shared<Source>());
    // Only replacing the delegate releases the last reference, so the weak pointer expires here.
    EXPECT_TRUE(watch.expired());
}

} // namespace
