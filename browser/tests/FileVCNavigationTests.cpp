#include "browser/tests/BrowserTestSupport.h"

#include "shell/Notifications.h"
#include "shell/PopoverContent.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// /r holds the folder A and the file x.txt; A holds the folder B and f.txt; B is empty.
std::shared_ptr<FakeStore> treeStore()
{
    auto store = FakeStore::create("/r");
    store->tree["/r"] = {{"A", true}, {"x.txt"}};
    store->tree["/r/A"] = {{"B", true}, {"f.txt"}};
    store->tree["/r/A/B"] = {};
    return store;
}

// Taps the row button of the listed entry `name`.
void tapRowButton(BrowserEnvironment& env, const std::string& name)
{
    const auto& files = *env.store->currentFileList();
    int row = -1;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i]->displayName() == name) row = int(i);
    ASSERT_GE(row, 0) << name;
    env.driver.layout();
    auto cell = env.store->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0));
    ASSERT_TRUE(cell && cell->accessoryView()) << name;
    env.driver.tap(*cell->accessoryView());
}

std::string bar(const FileVC& store)
{
    return store.navBar()->label()->text() + " | " + store.navBar()->subLabel()->text();
}

} // namespace

TEST(FileVCNavigation, EnterBackBreadcrumbAndSameFolder)
{
    for (auto options : {Driver::pad(), Driver::phone()}) {
        BrowserEnvironment env(options, treeStore());
        auto& store = *env.store;
        EXPECT_EQ("r", store.crumbs());
        EXPECT_EQ("A x.txt", store.listed());
        EXPECT_EQ("r | r", bar(store));
        EXPECT_EQ(1, store.listings);

        tapRowButton(env, "A");
        EXPECT_EQ("/r/A", *store.currentFolder()->path());
        EXPECT_EQ("r A", store.crumbs());
        EXPECT_EQ("B f.txt", store.listed());
        EXPECT_EQ("A | r/A", bar(store));

        tapRowButton(env, "B");
        EXPECT_EQ("r A B", store.crumbs());
        EXPECT_EQ("", store.listed());
        EXPECT_TRUE(env.driver.isOnScreen(*store.emptyFolderView()));
        EXPECT_EQ("B | r/A/B", bar(store));
        EXPECT_EQ(3, store.listings);

        // Back drops the last breadcrumb and lists the folder before it.
        env.driver.tap(*store.navBar()->backButton());
        EXPECT_EQ("r A", store.crumbs());
        EXPECT_EQ("B f.txt", store.listed());
        EXPECT_FALSE(env.driver.isOnScreen(*store.emptyFolderView()));
        EXPECT_EQ(4, store.listings);

        // The folder already shown, as another record that is equal: nothing is listed.
        store.setCurrentFolder(FileObject::folderWithPath("/r/A"));
        EXPECT_EQ(4, store.listings);

        tapRowButton(env, "B");
        EXPECT_EQ("r A B", store.crumbs());
        store.didSelectBreadcrumbsWithIndex(0);
        EXPECT_EQ("r", store.crumbs());
        EXPECT_EQ("/r", *store.currentFolder()->path());
        EXPECT_EQ("A x.txt", store.listed());
        EXPECT_EQ("r | r", bar(store));
        EXPECT_EQ(6, store.listings);
        store.didSelectBreadcrumbsWithIndex(0); // the root again: the same folder, no listing
        store.didSelectBreadcrumbsWithIndex(5); // no such breadcrumb
        EXPECT_EQ(6, store.listings);
        EXPECT_EQ("r", store.crumbs());

        // Back with a single breadcrumb pops the browser.
        env.driver.tap(*store.navBar()->backButton());
        env.driver.advance(1);
        EXPECT_EQ(1u, env.master->viewControllers().size());
        EXPECT_EQ(6, store.listings);
    }
}

TEST(FileVCNavigation, BreadcrumbsPopoverOnPadPanelOnPhone)
{
    {
        BrowserEnvironment env(Driver::pad(), treeStore());
        auto& store = *env.store;
        tapRowButton(env, "A");
        tapRowButton(env, "B");
        env.driver.tap(*store.navBar()->iconView());
        auto popover = store.popoverControllerBreadcrumbs();
        ASSERT_TRUE(popover->isPopoverVisible());
        const auto& buttons = store.popoverContentBreadcrumbs()->buttons();
        ASSERT_EQ(4u, buttons.size());
        EXPECT_EQ("Home", buttons[0]->currentTitle());
        EXPECT_EQ("r", buttons[1]->currentTitle());
        EXPECT_EQ("B", buttons[3]->currentTitle());
        EXPECT_FALSE(buttons[3]->isEnabled()); // the folder shown
        env.driver.tap(*buttons[1]);
        env.driver.advance(1);
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_EQ("r", store.crumbs());
        EXPECT_EQ("A x.txt", store.listed());
    }
    {
        BrowserEnvironment env(Driver::phone(), treeStore());
        auto& store = *env.store;
        tapRowButton(env, "A");
        const double navX = store.navBar()->frame().x();
        env.driver.tap(*store.navBar()->iconView());
        env.driver.advance(1);
        auto panel = store.breadcrumbsScroll();
        ASSERT_TRUE(panel);
        // The panel (the menu's width, at most three quarters of the screen) pushes the screen right.
        const double pw = panel->frame().width();
        EXPECT_LE(pw, 240);
        EXPECT_EQ(0, panel->frame().x());
        EXPECT_EQ(navX + pw, store.navBar()->frame().x());
        EXPECT_EQ(0, store.imgViewTop()->frame().x());
        ASSERT_TRUE(store.hideBreadcrumbsCtrl());
        // A tap beside the panel closes it.
        env.driver.tap({300, 300});
        env.driver.advance(1);
        EXPECT_FALSE(store.breadcrumbsScroll());
        EXPECT_FALSE(store.hideBreadcrumbsCtrl());
        EXPECT_EQ(navX, store.navBar()->frame().x());
        EXPECT_EQ("r A", store.crumbs());

        // Choosing the root from the panel closes it and shows the root.
        env.driver.tap(*store.navBar()->iconView());
        env.driver.advance(1);
        ASSERT_TRUE(store.breadcrumbsScroll());
        env.driver.tap(*store.popoverContentBreadcrumbs()->buttons()[1]);
        env.driver.advance(1);
        EXPECT_FALSE(store.breadcrumbsScroll());
        EXPECT_EQ(navX, store.navBar()->frame().x());
        EXPECT_EQ("r", store.crumbs());
        EXPECT_EQ("A x.txt", store.listed());
    }
}

TEST(FileVCNavigation, FolderChangeNoticeReloadsOnlyTheFolderShown)
{
    struct Case {
        DriverOptions options;
        const char* folder;
        bool fromItself;
        int listingsAfter;
    };
    const Case cases[] = {
        {Driver::pad(), "/r", false, 2}, // the other pane changed the folder shown here
        {Driver::pad(), "/r/A", false, 1}, // another folder
        {Driver::pad(), "/r", true, 1}, // its own post
        {Driver::phone(), "/r", false, 1}, // the iPhone has no other pane and does not observe
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.fromItself ? " own" : ""));
        BrowserEnvironment env(c.options, treeStore());
        auto& store = *env.store;
        ASSERT_EQ(1, store.listings);
        store.tree["/r"].push_back({"new.txt"});
        UserInfo info;
        info.set(FOLDER_KEY, FileObject::folderWithPath(c.folder));
        int other = 0;
        const void* sender = c.fromItself ? static_cast<const void*>(static_cast<FileVC*>(&store)) : &other;
        NotificationCenter::defaultCenter().post(FOLDER_DID_CHANGE_NOTIFICATION, sender, info);
        EXPECT_EQ(c.listingsAfter, store.listings);
        EXPECT_EQ(c.listingsAfter == 2 ? "A x.txt new.txt" : "A x.txt", store.listed());
    }

    // Off screen (another screen pushed over it) the browser does not hear the notice.
    BrowserEnvironment env(Driver::pad(), treeStore());
    env.master->pushViewController(std::make_shared<HomeStandIn>(), false);
    env.driver.advance(1);
    UserInfo info;
    info.set(FOLDER_KEY, FileObject::folderWithPath("/r"));
    NotificationCenter::defaultCenter().post(FOLDER_DID_CHANGE_NOTIFICATION, nullptr, info);
    EXPECT_EQ(1, env.store->listings);
}

TEST(FileVCNavigation, RowButtonOfAnArchiveExtractsOnlyWhereArchivesAreAllowed)
{
    struct Case {
        DriverOptions options;
        bool archives;
        const char* name;
        std::string command;
    };
    const Case cases[] = {
        {Driver::pad(), true, "A.ZIP", "unZip A.ZIP without password"},
        {Driver::pad(), true, "b.Rar", "unRar b.Rar"},
        // A cloud store opens the archive like any other file: the row in the split view's coordinates.
        {Driver::pad(), false, "A.ZIP", "open A.ZIP {44,49,724,44}"},
        {Driver::pad(), true, "c.txt", "open c.txt {44,137,724,44}"},
        // The iPhone has no split view: window coordinates (the screen starts below the status bar).
        {Driver::phone(), false, "A.ZIP", "open A.ZIP {44,69,276,44}"},
        {Driver::phone(), true, "A.ZIP", "unZip A.ZIP without password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto store = FakeStore::create("/r");
        store->archives = c.archives;
        store->tree["/r"] = {{"A.ZIP"}, {"b.Rar"}, {"c.txt"}};
        BrowserEnvironment env(c.options, store);
        tapRowButton(env, c.name);
        EXPECT_EQ(std::vector<std::string>{c.command}, store->commands);
        EXPECT_EQ("r", store->crumbs());
    }
}

TEST(FileVCNavigation, CleanUpTakesDownWhatCouldCallBack)
{
    BrowserEnvironment env(Driver::pad(), treeStore());
    std::weak_ptr<FakeStore> weakStore = env.store;
    env.driver.tap(*env.store->navBar()->iconView());
    ASSERT_TRUE(env.store->popoverControllerBreadcrumbs()->isPopoverVisible());
    auto popoverView = env.store->popoverControllerBreadcrumbs()->popoverView();
    auto dialog = env.store->showOwnedDialog();
    ASSERT_TRUE(dialog->isShow());
    ASSERT_TRUE(popoverView->window());

    // The browser leaves its stack and goes away.
    env.master->popViewController(false);
    env.store.reset();
    env.driver.advance(1);
    ASSERT_FALSE(weakStore.lock());
    EXPECT_FALSE(dialog->isShow());
    EXPECT_FALSE(dialog->superview());
    EXPECT_FALSE(popoverView->window());
}

TEST(FileVCNavigation, BackOnPhoneWithThePreviewPanelOnlyClosesThePanel)
{
    BrowserEnvironment env(Driver::phone(), treeStore());
    env.maker->previewMaker = [] { return std::make_shared<HomeStandIn>(); };
    auto& store = *env.store;
    tapRowButton(env, "A");
    env.driver.tap(*store.navBar()->customButton()); // the preview toggle makes the panel
    env.driver.advance(1);
    ASSERT_TRUE(store.canPreviewFile());

    // Selecting a file slides the panel in and shows the file's name.
    env.driver.layout();
    auto cell = store.tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
    ASSERT_TRUE(cell);
    env.driver.tap(cell->convertPointToView({150, 22}, nullptr));
    env.driver.advance(1);
    EXPECT_TRUE(store.isPreviewShownOnPhone());
    EXPECT_EQ("f.txt", store.navBar()->label()->text());

    env.driver.tap(*store.navBar()->backButton());
    env.driver.advance(1);
    EXPECT_FALSE(store.isPreviewShownOnPhone());
    EXPECT_EQ("A | r/A", bar(store));
    EXPECT_EQ("r A", store.crumbs());
    EXPECT_EQ(2u, env.master->viewControllers().size());
}
