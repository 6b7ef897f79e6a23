// The local store's listing: read on a worker and shown when it is there, in the file system's order,
// only the newest listing asked for, with cells made only for the rows on screen.
#include "browser/tests/FolderTestSupport.h"

#include "shell/FileCell.h"

#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <dirent.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// My Files' browser that writes down every listing it shows (reloadFiles asks the free space only once a
// listing arrived), as its names sorted.
class RecordingFolderVC : public FolderVC {
public:
    static std::shared_ptr<RecordingFolderVC> create(const std::string& path)
    {
        auto controller = std::make_shared<RecordingFolderVC>();
        controller->setRootFolder(FileObject::folderWithPath(path));
        controller->setIsMaster(true);
        return controller;
    }
    std::optional<int64_t> freeSpace() override
    {
        shown.push_back(sortedListing(*this));
        return FolderVC::freeSpace();
    }
    std::vector<std::string> shown;
};

using RecordingEnvironment = BasicBrowserEnvironment<RecordingFolderVC>;

// The names in `folder` in the order the file system gives them, without "." and "..".
std::vector<std::string> readdirOrder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string joinedByBars(const std::vector<std::string>& list)
{
    std::string out;
    for (const auto& item : list) out += (out.empty() ? "" : " | ") + item;
    return out;
}

} // namespace

// 3,000 entries (files, folders, links to folders, a dangling link) show in the order the folder gives
// them, folders marked as folders; the table makes cells only for the rows on screen, and those show
// the first names.
TEST(FolderVCListing, ManyEntriesListInTheFileSystemsOrderWithCellsOnlyForVisibleRows)
{
    TempContainer box;
    const std::string dir = box.home() + "/Documents/many";
    ASSERT_TRUE(FileManager::createFolder(dir));
    for (int i = 0; i < 2800; ++i) writeFile(dir + "/file" + std::to_string(i) + ".txt", "");
    for (int i = 0; i < 180; ++i) ASSERT_TRUE(FileManager::createFolder(dir + "/dir" + std::to_string(i)));
    for (int i = 0; i < 19; ++i) makeLink("dir" + std::to_string(i), dir + "/link" + std::to_string(i));
    makeLink("nowhere", dir + "/dangling");

    for (const auto& options : {Driver::pad(), Driver::phone()}) {
        SCOPED_TRACE(options.idiom == UserInterfaceIdiom::Pad ? "iPad" : "iPhone");
        RecordingEnvironment env(options, RecordingFolderVC::create(dir));
        const auto expected = readdirOrder(dir);
        ASSERT_EQ(3000u, expected.size());
        ASSERT_TRUE(env.store->currentFileList());
        const auto& files = *env.store->currentFileList();
        ASSERT_EQ(expected.size(), files.size());
        std::vector<std::string> listed, wrongKind;
        for (const auto& file : files) {
            listed.push_back(file->displayName());
            const bool folder = file->displayName().rfind("dir", 0) == 0 || file->displayName().rfind("link", 0) == 0;
            if (file->isFolder() != folder) wrongKind.push_back(file->displayName());
            if (file->path() != dir + "/" + file->displayName()) wrongKind.push_back("path of " + file->displayName());
        }
        const auto differ = std::mismatch(listed.begin(), listed.end(), expected.begin());
        EXPECT_TRUE(differ.first == listed.end())
            << "row " << (differ.first - listed.begin()) << " lists " << *differ.first << " for " << *differ.second;
        EXPECT_EQ("", joinedByBars(wrongKind));

        auto table = env.store->tableView();
        ASSERT_TRUE(table);
        EXPECT_FALSE(table->isHidden());
        EXPECT_EQ(3000, table->numberOfRowsInSection(0));
        const auto cells = table->visibleCells();
        const size_t onScreen = size_t(table->bounds().height() / 44) + 2;
        EXPECT_GT(cells.size(), 0u);
        EXPECT_LE(cells.size(), onScreen);
        for (const auto& indexPath : table->indexPathsForVisibleRows()) {
            auto cell = std::dynamic_pointer_cast<FileCell>(table->cellForRowAtIndexPath(indexPath));
            ASSERT_TRUE(cell);
            EXPECT_EQ(expected[size_t(indexPath.row)], cell->fileLabel()->text());
        }
        EXPECT_EQ(1u, env.store->shown.size());
    }
}

// A name that holds bidirectional controls or line breaks shows them as symbols, in the cell and in the
// bar of the folder it names, so a name cannot disguise its extension.
TEST(FolderVCListing, ControlsInNamesShowAsSymbols)
{
    TempContainer box;
    const std::string dir = box.home() + "/Documents/ok\u202egnp.sh";
    ASSERT_TRUE(FileManager::createFolder(dir));
    writeFile(dir + "/ok\u202etxt.exe", "");
    writeFile(dir + "/two\nlines.txt", "");
    RecordingEnvironment env(Driver::pad(), RecordingFolderVC::create(dir));
    auto table = env.store->tableView();
    ASSERT_TRUE(table);
    std::vector<std::string> shown;
    for (const auto& indexPath : table->indexPathsForVisibleRows()) {
        auto cell = std::dynamic_pointer_cast<FileCell>(table->cellForRowAtIndexPath(indexPath));
        ASSERT_TRUE(cell);
        shown.push_back(cell->fileLabel()->text());
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ("ok<U+202E>txt.exe | two\u240alines.txt", joinedByBars(shown));
    EXPECT_TRUE(env.driver.findByText("ok<U+202E>gnp.sh")) << "the bar names the folder visibly";
}

// Asking for the listing reads the folder on a worker: until its records are handed back the browser has
// none and "Loading" shows; then the rows show and the overlay goes.
TEST(FolderVCListing, TheFolderIsReadOnAWorkerAndShownWhenItIsThere)
{
    TempContainer box;
    const std::string dir = box.home() + "/Documents/w";
    ASSERT_TRUE(FileManager::createFolder(dir));
    writeFile(dir + "/a", "");
    RecordingEnvironment env(Driver::pad(), RecordingFolderVC::create(dir));
    ASSERT_EQ("a", sortedListing(*env.store));
    EXPECT_FALSE(env.hud->isShowing());

    writeFile(dir + "/b", "");
    env.store->reloadFiles();
    EXPECT_FALSE(env.store->currentFileList()); // nothing on the main thread yet
    EXPECT_TRUE(env.hud->isShowing());
    EXPECT_EQ("Loading", env.hud->labelText());

    settle(env);
    EXPECT_EQ("a b", sortedListing(*env.store));
    EXPECT_FALSE(env.hud->isShowing());
    EXPECT_EQ(2, env.store->tableView()->numberOfRowsInSection(0));
}

// A listing read before a newer one was asked for (a reload, another folder, the folder removed) comes
// back after it and is never shown: only the newest listing is.
TEST(FolderVCListing, AListingOvertakenByANewerOneIsNotShown)
{
    enum class Then { Reload, OtherFolder, FolderRemoved };
    struct Case {
        const char* what;
        Then then;
        std::string shown; // the listings shown after the first, " / " between them
        std::string folderName;
    };
    const Case cases[] = {
        {"a reload after a file was added", Then::Reload, "a b", "w"},
        {"another folder opened", Then::OtherFolder, "c", "other"},
        {"the folder removed", Then::FolderRemoved, "", "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempContainer box;
        const std::string dir = box.home() + "/Documents/w", other = box.home() + "/Documents/other";
        ASSERT_TRUE(FileManager::createFolder(dir));
        ASSERT_TRUE(FileManager::createFolder(other));
        writeFile(dir + "/a", "");
        writeFile(other + "/c", "");
        RecordingEnvironment env(Driver::pad(), RecordingFolderVC::create(dir));
        env.store->shown.clear();

        // The first listing is read and handed to the main queue, where it waits behind the newer one.
        env.store->reloadFiles();
        waitForGlobalQueues();
        switch (c.then) {
        case Then::Reload:
            writeFile(dir + "/b", "");
            env.store->reloadFiles();
            break;
        case Then::OtherFolder: env.store->setCurrentFolder(FileObject::folderWithPath(other)); break;
        case Then::FolderRemoved:
            ASSERT_TRUE(FileManager::removeItem(dir));
            env.store->reloadFiles();
            break;
        }
        settle(env);

        std::string shown;
        for (const auto& listing : env.store->shown) shown += (shown.empty() ? "" : " / ") + listing;
        EXPECT_EQ(c.shown, shown);
        EXPECT_FALSE(env.hud->isShowing());
        EXPECT_EQ(c.folderName, env.store->currentFolder()->displayName());
        if (c.then == Then::FolderRemoved) {
            // Shown as an empty folder with its name.
            ASSERT_TRUE(env.store->currentFileList());
            EXPECT_TRUE(env.store->currentFileList()->empty());
            EXPECT_TRUE(env.store->tableView()->isHidden());
            EXPECT_TRUE(env.driver.findByText("No files. Add new"));
            EXPECT_TRUE(env.driver.findByText("w"));
        } else {
            EXPECT_FALSE(env.store->tableView()->isHidden());
        }
    }
}

// A browser whose views go while its folder is being read gets nothing back, and its "Loading" ends.
TEST(FolderVCListing, ABrowserClosedWhileItsFolderIsReadEndsItsLoading)
{
    TempContainer box;
    const std::string dir = box.home() + "/Documents/w";
    ASSERT_TRUE(FileManager::createFolder(dir));
    writeFile(dir + "/a", "");
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "browser destroyed" : "views cleaned up");
        RecordingEnvironment env(Driver::pad(), RecordingFolderVC::create(dir));
        env.store->shown.clear();
        env.store->reloadFiles();
        ASSERT_TRUE(env.hud->isShowing());
        env.master->popViewController(false);
        env.store->cleanFileVC();
        std::weak_ptr<RecordingFolderVC> weak = env.store;
        if (destroyed) env.store.reset();
        EXPECT_EQ(destroyed, weak.expired()); // the worker does not hold the browser
        waitForGlobalQueues();
        env.driver.layout();
        EXPECT_FALSE(env.hud->isShowing());
        if (auto store = weak.lock()) {
            EXPECT_TRUE(store->shown.empty());
            EXPECT_FALSE(store->currentFileList());
        }
    }
}
