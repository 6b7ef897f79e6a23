/*
 * Tests the home list screen: its two grouped sections of places, where the list sits under the
 * bar in each pane, row taps that ask a screen maker for a browser, and the passcode sheet in
 * front of the XFolder row. HomeFixture launches the application through AppDelegate with
 * HomeTestMaker as its maker and an in-memory keychain installed as the shared one. Each test
 * builds a fresh fixture per case and drives taps and typed digits through Driver, advancing one
 * step after each so pushes and presentations settle. Keychain::setShared is process-wide state,
 * so tests that install FailingKeychain or FileKeychain do it after the fixture is built, and from
 * then on f.keychain is no longer consulted by the app.
 */
#include "browser/HomeVC.h"
#include "browser/XFolderVC.h"
#include "shell/QuickMessage.h"
#include "shell/TQRSplitViewController.h"
#include "shell/tests/ShellTestSupport.h"

#include "core/FileObject.h"
#include "platform/foundation/Container.h"
#include "platform/foundation/FileKeychain.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PasscodePanel.h"
#include "platform/services/PasscodeViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

namespace morvelt::testing {
namespace {

// Formats a frame as "(x, y, width, height)" so pane layouts compare as one string and a failure
// prints readable numbers.
std::string rectText(const Rect& r)
{
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
    return out.str();
}

// Makes home lists, records every browser asked for, and makes a stand-in only for the kinds in
// `available`.
class HomeTestMaker : public ScreenMaker {
public:
    // Passes the pane flag straight through; the fixture's home() static-casts the front of each
    // stack to HomeVC and relies on the app building it here.
    std::shared_ptr<BasicVC> home(bool master) override { return HomeVC::create(master); }
    // Records the request before checking `available`, so tests can inspect kind and root even
    // when nothing is returned; with the default `available`, every kind except LocalFolders
    // yields nullptr.
    std::shared_ptr<BasicVC> browser(FileSourceKind kind, std::shared_ptr<FileObject> root) override
    {
        asked.push_back({kind, root});
        if (std::find(available.begin(), available.end(), kind) == available.end()) return nullptr;
        // A plain screen with a back-button bar, so tests can check it was pushed and which pane
        // it reports.
        return std::make_shared<StandInScreen>("browser", NavBarStyles::BackButton, true);
    }
    std::shared_ptr<BasicVC> preview() override { return nullptr; }
    std::shared_ptr<BasicVC> archiveDropZone() override { return nullptr; }
    bool handleSignInURL(const URL&) override { return false; }

    struct Asked {
        FileSourceKind kind;
        std::shared_ptr<FileObject> root;
    };
    std::vector<Asked> asked;
    std::vector<FileSourceKind> available{FileSourceKind::LocalFolders};
};

// A keychain whose reads or writes fail.
class FailingKeychain final : public Keychain {
public:
    // When true, every read fails with EACCES; when false, reads come from `items`. Writes fail
    // either way, so a default instance reads as empty but can never save.
    bool failReads = false;

protected:
    // An absent name is a successful read of nullopt, which the app must tell apart from an error;
    // the read-failure test checks it does not fall into the "set a new passcode" flow.
    Result<std::optional<std::string>> readItem(const std::string& name) override
    {
        if (failReads) return Error{"locked", EACCES};
        auto it = items.find(name);
        return it == items.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    }
    Result<void> storeItem(const std::string&, const std::string&) override { return Error{"locked", EACCES}; }
    // Removal always succeeds and leaves `items` untouched.
    Result<void> removeItem(const std::string&) override { return {}; }

public:
    std::map<std::string, std::string> items;
};

// The application launched with home lists, in a fresh container with an in-memory keychain.
struct HomeFixture {
    // The keychain is shared before the delegate is created and the window is set before
    // finishLaunching, so launch sees both; advance(1) lets the first layout finish before any
    // test reads frames or taps.
    explicit HomeFixture(DriverOptions options = Driver::pad()) : driver(options)
    {
        Keychain::setShared(keychain);
        maker = std::make_shared<HomeTestMaker>();
        app = AppDelegate::create(maker);
        Application::shared().setDelegate(app);
        app->setWindow(driver.windowPtr());
        Application::shared().finishLaunching();
        driver.advance(1);
    }
    // Clears the delegate and the shared keychain so the next fixture in a case loop starts clean;
    // the members, including the container, are destroyed after this body.
    ~HomeFixture()
    {
        Application::shared().setDelegate({});
        Keychain::setShared(nullptr);
    }
    // The root of the master or detail navigation stack; the static cast assumes that root is a
    // HomeVC.
    std::shared_ptr<HomeVC> home(bool master = true) const
    {
        auto stack = master ? app->masterNC() : app->detailNC();
        return std::static_pointer_cast<HomeVC>(stack->viewControllers().front());
    }
    std::shared_ptr<ViewController> top(bool master = true) const
    {
        return (master ? app->masterNC() : app->detailNC())->topViewController();
    }
    // ASSERT_TRUE inside a void helper returns only from the helper, so a missing cell fails the
    // test but the caller keeps running; the row number is streamed to tell cases apart.
    void tapRow(int row, int section, bool master = true)
    {
        auto cell = home(master)->table()->cellForRowAtIndexPath(IndexPath::forRow(row, section));
        ASSERT_TRUE(cell) << row;
        driver.tap(*cell);
        driver.advance(1);
    }
    // Pops without animation and advances one step, so the next tapRow finds the home list on top
    // again.
    void back(bool master = true)
    {
        (master ? app->masterNC() : app->detailNC())->popToRootViewController(false);
        driver.advance(1);
    }
    // Null when nothing is presented or the presented screen is of another type; tests use null to
    // mean the sheet was dismissed.
    std::shared_ptr<PasscodeViewController> passcode() const
    {
        return std::dynamic_pointer_cast<PasscodeViewController>(
            driver.window().rootViewController()->presentedViewController());
    }
    // Requires the sheet to be up: with none presented, passcode() is null and this dereferences
    // it.
    std::string summary() const { return passcode()->currentPanel()->summaryLabel()->text(); }
    void type(const std::string& digits)
    {
        driver.typeText(digits);
        driver.advance(1);
    }
    // Reads through the fixture's own MemoryKeychain, not the shared one; an absent item and a
    // failed read both come back as nullopt.
    std::optional<std::string> storedItem() const
    {
        auto read = keychain->read(HomeVC::passcodeKeychainItem);
        return read ? *read : std::nullopt;
    }

    // Declared first so the temporary container exists before the driver and the app are built,
    // and is destroyed last.
    TempContainer container;
    Driver driver;
    // Member initializers run before the constructor body, so this keychain already exists when
    // the constructor shares it.
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<HomeTestMaker> maker;
    std::shared_ptr<AppDelegate> app;
};

// "-" marks a missing image so rows without one still produce a line.
std::string imageName(const ImageRef& image)
{
    return image ? image->name() : "-";
}

TEST(HomeVC, ListsTheEightPlacesWithTheirImages)
{
    HomeFixture f;
    auto home = f.home();
    auto& table = *home->table();
    EXPECT_EQ(TableViewStyle::Grouped, table.style());
    ASSERT_EQ(2, home->numberOfSectionsInTableView(table));
    EXPECT_EQ(7, home->tableViewNumberOfRowsInSection(table, 0));
    EXPECT_EQ(1, home->tableViewNumberOfRowsInSection(table, 1));
    // A section beyond the two reports no rows rather than failing.
    EXPECT_EQ(0, home->tableViewNumberOfRowsInSection(table, 2));
    std::string rows;
    // Builds one "text image highlightedImage" line per row across both sections; the Inbox row is
    // the only one whose highlighted image equals its normal one.
    for (auto [section, count] : {std::pair{0, 7}, std::pair{1, 1}})
        for (int row = 0; row < count; ++row) {
            auto cell = home->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(row, section));
            rows += cell->textLabel()->text() + " " + imageName(cell->imageView()->image()) + " " +
                imageName(cell->imageView()->highlightedImage()) + "\n";
            EXPECT_EQ("Cell", cell->reuseIdentifier());
            auto accessory = std::dynamic_pointer_cast<ImageView>(cell->accessoryView());
            ASSERT_TRUE(accessory);
            EXPECT_EQ("folderAccessoryBtn", imageName(accessory->image()));
            auto background = std::dynamic_pointer_cast<ImageView>(cell->backgroundView());
            ASSERT_TRUE(background);
            // Each row's background image must stretch with 10-point caps on all four edges.
            EXPECT_EQ((EdgeInsets{10, 10, 10, 10}), background->image()->capInsets());
        }
    EXPECT_EQ("My Files folderIcon folderIconPush\n"
              "XFolder folderIcon folderIconPush\n"
              "Inbox folderIcon folderIcon\n"
              "Dropbox dropboxIcon dropboxIconPush\n"
              "Box boxnetIcon boxnetIconPush\n"
              "Yandex Disk yandexIcon yandexIconPush\n"
              "Google Drive googleIcon googleIconPush\n"
              "Camera Roll photoIcon photoIconPush\n",
              rows);
    EXPECT_EQ("Morvelt (2.0)", home->navBar()->label()->text());
    EXPECT_EQ("Home", home->navBar()->subLabel()->text());
}

TEST(HomeVC, TheListLiesBelowTheBarInEveryPane)
{
    struct Case {
        DriverOptions options;
        bool master;
        std::string frame;
    };
    // The list always starts at y 49, just below the bar; only its width and height change with
    // device, orientation and pane.
    for (const auto& c :
         {Case{Driver::pad(Orientation::LandscapeLeft), true, "(0, 49, 320, 694)"},
          Case{Driver::pad(Orientation::LandscapeLeft), false, "(0, 49, 699, 694)"},
          Case{Driver::pad(), true, "(0, 49, 320, 950)"}, Case{Driver::phone(), true, "(0, 49, 320, 406)"}}) {
        HomeFixture f(c.options);
        EXPECT_EQ(c.frame, rectText(f.home(c.master)->table()->frame())) << c.frame;
    }
}

TEST(HomeVC, RowsOpenTheirPlaceWithAFreshRootAndThePanesRole)
{
    HomeFixture f;
    // Widened so each tapped kind gets a screen to push; the XFolder row (1, 0) is left out
    // because it opens the passcode sheet instead.
    f.maker->available = {FileSourceKind::LocalFolders, FileSourceKind::Dropbox,     FileSourceKind::Box,
                          FileSourceKind::YandexDisk,   FileSourceKind::GoogleDrive, FileSourceKind::PhotoLibrary};
    struct Case {
        int row, section;
        FileSourceKind kind;
        std::string root; // path or ID, then display name
    };
    const std::string docs = *f.app->documents()->path();
    // Each expected root is its path, or its ID when it has no path, then a space and its display
    // name; Camera Roll is asked for with a null root, shown as "-".
    const std::vector<Case> cases = {
        {0, 0, FileSourceKind::LocalFolders, docs + " Documents"},
        {2, 0, FileSourceKind::LocalFolders, docs + "/Inbox  Inbox "},
        {3, 0, FileSourceKind::Dropbox, "/ Dropbox"},
        {4, 0, FileSourceKind::Box, "0 Box"},
        {5, 0, FileSourceKind::YandexDisk, "/ Yandex"},
        {6, 0, FileSourceKind::GoogleDrive, "root Google"},
        {0, 1, FileSourceKind::PhotoLibrary, "-"},
    };
    // Every case runs in both panes, and the pushed screen must report the pane it was tapped in.
    for (bool master : {true, false}) {
        for (const auto& c : cases) {
            f.maker->asked.clear();
            f.tapRow(c.row, c.section, master);
            ASSERT_EQ(1u, f.maker->asked.size()) << c.row;
            const auto& asked = f.maker->asked[0];
            EXPECT_EQ(c.kind, asked.kind);
            const std::string root = asked.root
                ? asked.root->path().value_or(asked.root->ID().value_or("?")) + " " + asked.root->displayName()
                : "-";
            EXPECT_EQ(c.root, root) << c.row;
            auto pushed = std::dynamic_pointer_cast<StandInScreen>(f.top(master));
            ASSERT_TRUE(pushed) << c.row;
            EXPECT_EQ(master, pushed->isMaster()) << c.row;
            f.back(master);
        }
    }
    // Two visits of Dropbox get two roots.
    f.maker->asked.clear();
    f.tapRow(3, 0);
    f.back();
    f.tapRow(3, 0);
    ASSERT_EQ(2u, f.maker->asked.size());
    // Compared by pointer: each visit must create a new root object rather than reuse the previous
    // one.
    EXPECT_NE(f.maker->asked[0].root, f.maker->asked[1].root);
}

TEST(HomeVC, AStoreWithoutAScreenOnlyShowsAMessage)
{
    HomeFixture f;
    // With the default `available`, Dropbox and Camera Roll get nullptr, so nothing is pushed and
    // only a quick message names the place.
    f.tapRow(3, 0);
    EXPECT_EQ(1u, f.app->masterNC()->viewControllers().size());
    EXPECT_EQ("Dropbox is not available yet", f.app->quickMessage()->label()->text());
    f.tapRow(0, 1);
    EXPECT_EQ("Camera Roll is not available yet", f.app->quickMessage()->label()->text());
    EXPECT_EQ(1u, f.app->masterNC()->viewControllers().size());
}

TEST(HomeVC, PasscodeSheetOnThePadIsCentredOnTheSplitView)
{
    HomeFixture f(Driver::pad(Orientation::LandscapeLeft));
    f.tapRow(1, 0);
    auto screen = f.passcode();
    ASSERT_TRUE(screen);
    auto sheet = screen->presentationContainerView();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(320, sheet->frame().width());
    EXPECT_EQ(240, sheet->frame().height());
    // In landscape on the pad, the 320×240 sheet is centred at x 512, the middle of the split view
    // rather than of either pane.
    EXPECT_EQ(512, sheet->center().x);
    EXPECT_EQ("Set Passcode", screen->titleLabel()->text());
    EXPECT_EQ("Enter a passcode", screen->currentPanel()->titleLabel()->text());
}

TEST(HomeVC, PasscodeFlows)
{
    struct Case {
        std::string name;
        std::optional<std::string> keychain; // stored before
        std::optional<int64_t> legacy; // user defaults before
        std::vector<std::string> entries; // typed, one entry of four digits each
        bool opened;
        std::optional<std::string> storedAfter;
        std::string summary; // after the last entry, when still open
    };
    const std::string mismatch = "Passcode did not match. Try again.";
    // The stored item holds the passcode as a number without leading zeros ("0000" stores "0",
    // "0123" stores "123"). A legacy user-defaults integer is accepted but never copied into the
    // keychain. Setting takes an entry and a confirmation; any mismatch clears the digits and
    // returns to panel 0 with the mismatch summary.
    const std::vector<Case> cases = {
        {"set", {}, {}, {"1234", "1234"}, true, "1234", ""},
        {"set with a different confirmation", {}, {}, {"1234", "4321"}, false, std::nullopt, mismatch},
        {"set 0000", {}, {}, {"0000", "0000"}, true, "0", ""},
        {"set 0123", {}, {}, {"0123", "0123"}, true, "123", ""},
        {"stored 0000", "0", {}, {"0000"}, true, "0", ""},
        {"stored 0123", "123", {}, {"0123"}, true, "123", ""},
        {"wrong, then right", "1234", {}, {"9999", "1234"}, true, "1234", ""},
        {"wrong", "1234", {}, {"9999"}, false, "1234", mismatch},
        {"legacy 0", {}, 0, {"0000"}, true, std::nullopt, ""},
        {"legacy 123", {}, 123, {"0123"}, true, std::nullopt, ""},
        {"legacy wrong", {}, 123, {"1230"}, false, std::nullopt, mismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomeFixture f;
        if (c.keychain) {
            ASSERT_TRUE(f.keychain->replace(HomeVC::passcodeKeychainItem, *c.keychain));
        }
        if (c.legacy) UserDefaults::standardUserDefaults().setInteger(*c.legacy, HomeVC::legacyPasscodeKey);
        f.tapRow(1, 0);
        ASSERT_TRUE(f.passcode());
        for (const auto& entry : c.entries) f.type(entry);
        // "Opened" means the sheet is gone and an XFolderVC sits on top of the master stack; both
        // must agree with the case.
        EXPECT_EQ(c.opened, f.passcode() == nullptr);
        EXPECT_EQ(c.opened, std::dynamic_pointer_cast<XFolderVC>(f.top()) != nullptr);
        EXPECT_EQ(c.storedAfter, f.storedItem());
        if (!c.opened) {
            EXPECT_EQ(c.summary, f.summary());
            EXPECT_EQ(0, f.passcode()->currentPanel()->tag()) << "back on the entry panel";
            EXPECT_EQ("", f.passcode()->currentPanel()->digits());
        }
    }
}

TEST(HomeVC, PasscodeCancelStoresNothing)
{
    HomeFixture f;
    f.tapRow(1, 0);
    // Cancelling after two digits must dismiss the sheet, store nothing and push nothing.
    f.type("12");
    f.driver.tap(*f.passcode()->cancelButton());
    f.driver.advance(1);
    EXPECT_EQ(nullptr, f.passcode());
    EXPECT_EQ(std::nullopt, f.storedItem());
    EXPECT_EQ(1u, f.app->masterNC()->viewControllers().size());
}

TEST(HomeVC, PasscodeKeychainFailuresOpenNothing)
{
    {
        // With reads failing, one entry must report the read error and stay on the entry panel
        // instead of asking for a confirmation.
        HomeFixture f;
        auto broken = std::make_shared<FailingKeychain>();
        broken->failReads = true;
        Keychain::setShared(broken);
        f.tapRow(1, 0);
        f.type("1234");
        ASSERT_TRUE(f.passcode());
        EXPECT_EQ("Passcode could not be read.", f.summary());
        EXPECT_EQ(0, f.passcode()->currentPanel()->tag()) << "not taken as 'no passcode'";
        EXPECT_EQ(1u, f.app->masterNC()->viewControllers().size());
    }
    {
        HomeFixture f;
        // A default FailingKeychain reads as empty, so the sheet offers to set a passcode; both
        // entries match, but the save fails, the panel returns to 0 and nothing is pushed.
        Keychain::setShared(std::make_shared<FailingKeychain>());
        f.tapRow(1, 0);
        f.type("1234");
        f.type("1234");
        ASSERT_TRUE(f.passcode());
        EXPECT_EQ("Passcode could not be saved. Try again.", f.summary());
        EXPECT_EQ(0, f.passcode()->currentPanel()->tag());
        EXPECT_EQ(1u, f.app->masterNC()->viewControllers().size());
    }
}

// The keychain file of the container, damaged by hand: the XFolder opens only with a passcode that can
// still be read, never offers to set a new one, and the file stays as it was.
TEST(HomeVC, DamagedKeychainFileKeepsTheXFolderShut)
{
    struct Case {
        std::string name;
        std::string content;
        std::vector<std::string> entries;
        bool opened;
    };
    // The JSON key prefix for the passcode item, used to build damaged keychain files.
    const std::string passcodeItem = std::string("\"") + HomeVC::passcodeKeychainItem + "\": ";
    // A passcode that cannot be read keeps the folder shut, even for the right digits and a
    // would-be new passcode; damage confined to another item or a trailing comma still lets the
    // stored passcode be read, so a wrong entry and then the right one opens it.
    const std::vector<Case> cases = {
        {"the passcode holds a byte that is not UTF-8",
         "{" + passcodeItem + "\"1234\xff\", \"Morvelt: Dropbox\": \"{}\"}",
         {"1234", "5678", "5678"},
         false},
        {"the passcode is cut off", "{\"Morvelt: Dropbox\": \"{}\", " + passcodeItem + "\"12", {"1234", "0000"}, false},
        {"a token is damaged, the passcode is not",
         "{" + passcodeItem + "\"1234\", \"Morvelt: Dropbox\": \"\xc3\x28\"}",
         {"5678", "1234"},
         true},
        {"a trailing comma", "{" + passcodeItem + "\"1234\",}", {"1234"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomeFixture f;
        const std::string path = Container::current()->library() + "/keychain.json";
        // Written with mode 0600 into the container's library, then wrapped in a FileKeychain
        // installed as the shared keychain.
        ASSERT_TRUE(FileManager::writeAtomically(path, c.content, 0600));
        Keychain::setShared(std::make_shared<FileKeychain>(path));
        f.tapRow(1, 0);
        ASSERT_TRUE(f.passcode());
        for (const auto& entry : c.entries) {
            f.type(entry);
            // Stops once the sheet is dismissed, since passcode() is then null.
            if (!f.passcode()) break;
            EXPECT_EQ(0, f.passcode()->currentPanel()->tag()) << "never the confirmation of a new passcode";
        }
        EXPECT_EQ(c.opened, std::dynamic_pointer_cast<XFolderVC>(f.top()) != nullptr);
        if (!c.opened) {
            ASSERT_TRUE(f.passcode());
            EXPECT_EQ("Passcode could not be read.", f.summary());
        }
        // After each case the file's bytes must match what was written, so no read or failed write
        // rewrote it.
        EXPECT_EQ(c.content, *FileManager::readFile(path)) << "the keychain file is never written over";
    }
}

TEST(HomeVC, XFolderFromTheDetailPaneOpensThere)
{
    HomeFixture f;
    ASSERT_TRUE(f.keychain->replace(HomeVC::passcodeKeychainItem, "1234"));
    // Tapped in the detail pane: the XFolder must open there, not in the master, with the app's
    // own XFolder as its root.
    f.tapRow(1, 0, false);
    f.type("1234");
    auto xfolder = std::dynamic_pointer_cast<XFolderVC>(f.top(false));
    ASSERT_TRUE(xfolder);
    EXPECT_FALSE(xfolder->isMaster());
    EXPECT_EQ(f.app->xFolder(), xfolder->rootFolder());
    EXPECT_EQ(1u, f.app->masterNC()->viewControllers().size());
}

// PNGs for a person to look at: the home lists, the passcode sheet, the closed detail pane; each
// checked for the list or sheet it must show.
TEST(HomeVC, Snapshots)
{
    useRendererForSnapshots();
    // Saves a named picture and requires shownShare for the given view in it to exceed 0.3.
    auto expectShown = [](const Driver& driver, const std::string& name, View& view) {
        auto picture = snapshotPicture(driver, name);
        ASSERT_TRUE(picture) << name;
        EXPECT_GT(shownShare(driver, view, *picture), 0.3) << name;
    };
    // Looks up the presented sheet's view, null at any missing step.
    auto passcodeView = [](const Driver& driver) -> std::shared_ptr<View> {
        auto root = driver.window().rootViewController();
        auto sheet = root ? root->presentedViewController() : nullptr;
        return sheet ? sheet->view() : nullptr;
    };
    struct Case {
        const char* name;
        DriverOptions options;
    };
    for (const auto& c : {Case{"home-pad-landscape.png", Driver::pad(Orientation::LandscapeLeft)},
                          Case{"home-pad-portrait.png", Driver::pad()}, Case{"home-phone.png", Driver::phone()}}) {
        HomeFixture f(c.options);
        expectShown(f.driver, c.name, *f.home()->table());
        // On the pad the detail pane's home list is checked in the same picture; on the phone the
        // passcode sheet is opened and captured as well.
        if (c.options.idiom == UserInterfaceIdiom::Pad) expectShown(f.driver, c.name, *f.home(false)->table());
        if (c.options.idiom == UserInterfaceIdiom::Phone) {
            f.tapRow(1, 0);
            auto sheet = passcodeView(f.driver);
            ASSERT_TRUE(sheet);
            expectShown(f.driver, "passcode-phone.png", *sheet);
        }
    }
    {
        HomeFixture f(Driver::pad(Orientation::LandscapeLeft));
        f.tapRow(1, 0);
        // Captured after two digits; "34" then completes 1234 and "4321" fails the confirmation,
        // giving the mismatch picture.
        f.type("12");
        auto sheet = passcodeView(f.driver);
        ASSERT_TRUE(sheet);
        expectShown(f.driver, "passcode-pad.png", *sheet);
        f.type("34");
        f.type("4321");
        ASSERT_EQ("Passcode did not match. Try again.", f.summary());
        expectShown(f.driver, "passcode-pad-mismatch.png", *sheet);
    }
    {
        HomeFixture f(Driver::pad(Orientation::LandscapeLeft));
        // After closing the detail pane, the master's list must reach past x 900.
        f.app->splitVC()->closeDetailVC();
        f.driver.advance(1);
        ASSERT_TRUE(f.app->splitVC()->isDetailHidden());
        // The master's list stretched to the divider near the right edge: its rows white up to there, the
        // black divider just right of them.
        auto picture = snapshotPicture(f.driver, "detail-pane-closed.png");
        ASSERT_TRUE(picture);
        EXPECT_GT(shownShare(f.driver, *f.home()->table(), *picture), 0.3);
        const Rect list = f.driver.frameInWindow(*f.home()->table());
        EXPECT_GT(list.maxX(), 900) << "the master does not take the closed pane's room";
        // Samples 40 points left of the list's right edge at y 85, inside the first row, and
        // expects near-white.
        const Color row = picture->pixel(int(list.maxX()) - 40, 85);
        EXPECT_TRUE(row.r > 0.97 && row.g > 0.97 && row.b > 0.97) << "the first row's end: " << row;
        int divider = -1;
        // Scans right from the list's edge along y 300 for the first opaque near-black pixel,
        // which must lie within 16 points of that edge.
        for (int x = int(list.maxX()); x < picture->width() && divider < 0; ++x) {
            const Color c = picture->pixel(x, 300);
            if (c.a > 0.9 && c.r < 0.1 && c.g < 0.1 && c.b < 0.1) divider = x;
        }
        EXPECT_TRUE(divider >= 0 && divider < int(list.maxX()) + 16) << "the divider at " << divider;
    }
}

} // namespace
} // namespace morvelt::testing
