#include "browser/ArchiveVC.h"
#include "browser/FolderVC.h"
#include "browser/tests/FolderTestSupport.h"
#include "browser/tests/MenuTestSupport.h"

#include "shell/ModalView.h"

#include "platform/foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

using ZonePanes = BasicPanesEnvironment<FolderVC, HomeStandIn>;

// The entry names of a zip archive, sorted, "|"-separated; "<bad data>" when its data does not test
// good with `password`.
std::string entries(const std::string& archive, const std::string& password = "")
{
    std::string out, ignored;
    if (run("unzip -Z1 " + shellQuoted(archive) + " | sort | paste -sd'|'", &out) != 0) return "<not a zip>";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const std::string pass = password.empty() ? "" : " -P " + shellQuoted(password);
    if (run("unzip -tqq" + pass + " " + shellQuoted(archive) + " </dev/null", &ignored) != 0) return "<bad data>";
    return out;
}

// Lets the browser's archive jobs and their reports run to the end.
void finish(ZonePanes& env)
{
    for (int round = 0; round < 50; ++round) {
        waitForGlobalQueues();
        env.driver.advance(0.1);
        if (env.master->progressActionCounter() == 0) break;
    }
    waitForGlobalQueues();
    env.driver.advance(1);
}

// Drags the selected rows of the master's list by the row named `name` onto the detail pane.
void dragToDetail(ZonePanes& env, const std::string& name)
{
    const auto& list = *env.master->currentFileList();
    int row = 0;
    while (row < int(list.size()) && list[size_t(row)]->displayName() != name) ++row;
    auto cell = env.master->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0));
    ASSERT_TRUE(cell) << name;
    const Point start{env.driver.frameInWindow(*env.master->tableView()).x() + 150, env.driver.centerInWindow(*cell).y};
    env.driver.touchDown(start);
    env.driver.touchMove({start.x + 12, start.y});
    const Point over = env.driver.centerInWindow(*env.appDelegate->detailNC()->view());
    env.driver.touchMove(over);
    env.driver.touchUp(over);
    env.driver.advance(1);
}

} // namespace

// The local browser in the master pane and the drop zone in the detail pane: two files and a folder
// dragged onto the zone become one archive in the browser's folder, without and with a password; a
// single zip dragged there is extracted beside it.
TEST(ArchiveVCEndToEnd, DragCreateAndExtract)
{
    if (!haveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    TempFolder tmp;
    const std::string docs = tmp.path();
    writeFile(docs + "/a.txt", "alpha");
    writeFile(docs + "/b.txt", "beta");
    ASSERT_TRUE(FileManager::createFolder(docs + "/sub"));
    writeFile(docs + "/sub/c.txt", "gamma");
    writeFile(docs + "/other.txt", "not dragged");

    auto detail = std::make_shared<HomeStandIn>();
    ZonePanes env(FolderVC::create(FileObject::folderWithPath(docs), true), detail);
    auto maker = std::dynamic_pointer_cast<BrowserTestMaker>(env.appDelegate->screenMaker());
    ASSERT_TRUE(maker);
    maker->archiveMaker = [] { return ArchiveVC::create(); };
    detail->navBarDidChooseViewMode(DetailViewMode::Archive);
    env.driver.advance(1);
    auto zone = std::dynamic_pointer_cast<ArchiveVC>(env.appDelegate->detailNC()->topViewController());
    ASSERT_TRUE(zone);

    selectInList(*env.master, {"a.txt", "b.txt", "sub"});
    dragToDetail(env, "b.txt");
    std::vector<std::string> collected;
    for (const auto& file : zone->files()) collected.push_back(file->displayName());
    std::sort(collected.begin(), collected.end());
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt", "sub"}), collected);
    EXPECT_TRUE(ClipboardManager::sharedManager().isFree());

    env.driver.tap(*zone->btnCreate());
    finish(env);
    EXPECT_EQ("a.txt|b.txt|sub/c.txt", entries(docs + "/Archive.zip"));
    EXPECT_TRUE(zone->files().empty());

    env.master->deselectAllRows(); // the reload after the archive may keep or drop the selection
    selectInList(*env.master, {"a.txt", "b.txt", "sub"});
    dragToDetail(env, "b.txt");
    ASSERT_EQ(3u, zone->files().size());
    env.driver.tap(*zone->btnCreateWithPassword());
    env.driver.advance(1);
    auto dialog = env.master->passwordModalView();
    ASSERT_TRUE(dialog->isShow());
    ASSERT_TRUE(env.driver.typeText("se cret"));
    env.driver.tap(*dialog->btns()[0]);
    finish(env);
    EXPECT_EQ("a.txt|b.txt|sub/c.txt", entries(docs + "/Archive 1.zip", "se cret"));
    EXPECT_EQ("<bad data>", entries(docs + "/Archive 1.zip", "wrong"));

    env.master->deselectAllRows();
    selectInList(*env.master, {"Archive.zip"});
    dragToDetail(env, "Archive.zip");
    finish(env);
    EXPECT_TRUE(zone->files().empty());
    EXPECT_EQ("alpha", readFile(docs + "/Archive/a.txt"));
    EXPECT_EQ("gamma", readFile(docs + "/Archive/sub/c.txt"));
    EXPECT_EQ("Archive Archive 1.zip Archive.zip a.txt b.txt other.txt sub", sortedListing(*env.master));
}
