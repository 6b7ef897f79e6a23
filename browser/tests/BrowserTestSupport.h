#pragma once

#include "browser/FileVC.h"

#include "shell/AppDelegate.h"
#include "shell/FileCell.h"
#include "shell/ModalView.h"
#include "shell/NavBar.h"
#include "shell/QuickMessage.h"
#include "shell/ScreenMaker.h"
#include "shell/TQRSplitViewController.h"
#include "shell/ToolBar.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"
#include "tests/support/screens/ScreenTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace morvelt::testing {

// A store over an in-memory tree: folder path -> its entries in listing order. It lists at the end of
// its view's loading (as the local store does), can answer "still loading" once, and records the
// commands the browser hands it.
class FakeStore : public FileVC {
public:
    struct Entry {
        std::string name;
        bool folder = false;
    };
    std::map<std::string, std::vector<Entry>> tree;
    int64_t freeBytes = 0;
    bool archives = false;
    bool stillLoading = false; // the next listing answers none
    int listings = 0;
    std::vector<std::string> commands;

    static std::shared_ptr<FakeStore> create(const std::string& root)
    {
        auto store = std::make_shared<FakeStore>();
        store->setRootFolder(FileObject::folderWithPath(root));
        store->setIsMaster(true);
        return store;
    }

    void viewDidLoad() override
    {
        FileVC::viewDidLoad();
        // The local store's look, so that screenshots show the application's images.
        setImageBorder(Image::named("folderBorder"));
        navBar_->setBackgroundImage(Image::named("navBarBG"));
        navBar_->setIconImage(Image::named("folderNavBarIcon"));
        navBar_->setBackButtonImage(Image::named("backBtnFolder"));
        navBar_->setPreviewButtonImage(Image::named("previewBtnFolder"));
        navBar_->setLabelTextColor(Color::rgba(1, 0.5, 0));
        const char* tools[] = {"addBtnFolder",     "shareBtnFolder",  "ccpBtnFolder",
                               "archiveBtnFolder", "deleteBtnFolder", "helpBtnFolder"};
        for (int tag = 0; tag < 6; ++tag) toolBar_->setImage(Image::named(tools[tag]), tag);
        reloadFiles();
    }

    // Hooks
    std::optional<FileList> filesFromCurrentFolder() override
    {
        ++listings;
        if (stillLoading) return std::nullopt;
        FileList files;
        const std::string& folder = *currentFolder()->path();
        for (const auto& entry : tree[folder]) {
            auto file = FileObject::fileWithPath(Path::stringByAppendingPathComponent(folder, entry.name));
            file->setIsFolder(entry.folder);
            files.push_back(file);
        }
        return files;
    }
    std::optional<int64_t> freeSpace() override { return freeBytes; }
    FileSourceKind fileSource() override { return archives ? FileSourceKind::LocalFolders : FileSourceKind::Dropbox; }
    bool canWorkWithArchives() override { return archives; }

    // Commands
    void open(const std::shared_ptr<FileObject>& file, const Rect& cellRect) override
    {
        std::ostringstream out;
        out << "open " << file->displayName() << " " << cellRect;
        commands.push_back(out.str());
    }
    void unZip(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& password) override
    {
        commands.push_back("unZip " + file->displayName() + (password ? " with password" : " without password"));
    }
    void unRar(const std::shared_ptr<FileObject>& file) override { commands.push_back("unRar " + file->displayName()); }
    void zip(const FileSet& files, const std::optional<std::string>& password) override
    {
        std::string names;
        for (const auto& file : files) names += " " + file->displayName();
        commands.push_back("zip" + names + (password ? " with password " + *password : " without password"));
    }

    // Storage hooks: each records what it was asked in `storage` and reports through the main queue
    // with what `answer` says for that line (YES unless set).
    std::vector<std::string> storage;
    std::function<bool(const std::string& line)> answer;

    void remove(const std::shared_ptr<FileObject>& file) override { store("remove " + file->displayName(), false); }
    void paste(const std::shared_ptr<FileObject>& file, bool overWrite) override
    {
        store("paste " + file->displayName() + " as " + file->pasteName().value_or("?") +
                  (overWrite ? " overwriting" : ""),
              true);
    }
    void newFolder(const std::string& name) override { store("newFolder " + name, false); }
    void newFile(const std::string& name, const std::string& content) override
    {
        store("newFile " + name + " = '" + content + "'", false);
    }
    void rename(const std::shared_ptr<FileObject>& file, const std::string& newName) override
    {
        store("rename " + file->displayName() + " to " + newName, false);
    }

    // Puts up a dialog owned by the browser, as its rename dialog is.
    std::shared_ptr<ModalView> showOwnedDialog()
    {
        renameModalView_ = ModalView::create(ModalViewStyles::TextField, {"OK"});
        renameModalView_->setDelegate(
            std::static_pointer_cast<ModalViewDelegate>(std::static_pointer_cast<FileVC>(sharedController())));
        renameModalView_->show();
        return renameModalView_;
    }

    // The names of the current listing, space-separated.
    std::string listed() const
    {
        std::string out;
        if (!currentFileList()) return "(none)";
        for (const auto& file : *currentFileList()) out += (out.empty() ? "" : " ") + file->displayName();
        return out;
    }

    void store(const std::string& line, bool isPaste)
    {
        storage.push_back(line);
        const bool ok = answer ? answer(line) : true;
        auto self = std::static_pointer_cast<FakeStore>(sharedController());
        mainQueue().async([self, ok, isPaste] { isPaste ? self->finishPaste(ok) : self->doneAction(ok); });
    }

    std::string crumbs() const
    {
        std::string out;
        for (const auto& folder : breadcrumbs()) out += (out.empty() ? "" : " ") + folder->displayName();
        return out;
    }
};

// Selects the listed rows of these names, as taps on their rows do.
inline void selectRows(FileVC& browser, const std::vector<std::string>& names)
{
    const auto& list = browser.currentFileList();
    for (const auto& name : names)
        for (size_t row = 0; list && row < list->size(); ++row)
            if ((*list)[row]->displayName() == name)
                browser.tableViewDidSelectRowAtIndexPath(*browser.tableView(), IndexPath::forRow(int(row), 0));
}

// The iPad split container as far as the browser needs it: the master stack fills it and hears its
// appearance; the container lays nothing out (no panes, no divider button).
class SplitStandIn : public TQRSplitViewController {
public:
    static std::shared_ptr<SplitStandIn> create(std::shared_ptr<NavigationController> master)
    {
        auto split = make<SplitStandIn>(std::move(master));
        split->dividerButton()->removeFromSuperview();
        return split;
    }
    void viewDidLoad() override
    {
        TQRSplitViewController::viewDidLoad();
        addChildViewController(master_);
        master_->view()->setFrame(view()->bounds());
        master_->view()->setAutoresizingMask(Autoresizing::FlexibleSize);
        view()->addSubview(master_->view());
    }
    void viewWillAppear(bool animated) override
    {
        ViewController::viewWillAppear(animated);
        master_->viewWillAppear(animated);
    }
    void viewDidAppear(bool animated) override
    {
        ViewController::viewDidAppear(animated);
        master_->viewDidAppear(animated);
    }

private:
    friend class TQRSplitViewController; // make() constructs it
    explicit SplitStandIn(std::shared_ptr<NavigationController> master) : master_(std::move(master)) {}

    std::shared_ptr<NavigationController> master_;
};

// A home screen under the browser, so that popping the browser has somewhere to go.
class HomeStandIn : public BasicVC {
public:
    HomeStandIn() : BasicVC(NavBarStyles::Subtitled, false) {}
};

// Makes home stand-ins; the other screens only when a test gives a maker for them.
class BrowserTestMaker : public ScreenMaker {
public:
    std::shared_ptr<BasicVC> home(bool) override { return std::make_shared<HomeStandIn>(); }
    std::shared_ptr<BasicVC> browser(FileSourceKind, std::shared_ptr<FileObject>) override { return nullptr; }
    std::shared_ptr<BasicVC> preview() override { return previewMaker ? previewMaker() : nullptr; }
    std::shared_ptr<BasicVC> archiveDropZone() override { return archiveMaker ? archiveMaker() : nullptr; }
    bool handleSignInURL(const URL&) override { return false; }

    std::function<std::shared_ptr<BasicVC>()> previewMaker;
    std::function<std::shared_ptr<BasicVC>()> archiveMaker;
};

// The driver with an AppDelegate, its progress overlay on the window, and the master stack (inside a
// split container on the iPad) holding a home screen with the store pushed on it.
template<typename Store>
class BasicBrowserEnvironment {
public:
    BasicBrowserEnvironment(DriverOptions options, std::shared_ptr<Store> store) :
        driver(options),
        store(std::move(store))
    {
        ClipboardManager::sharedManager().resetForTesting();
        FileVC::batchFlags() = {};
        maker = std::make_shared<BrowserTestMaker>();
        appDelegate = AppDelegate::create(maker);
        Application::shared().setDelegate(appDelegate);
        appDelegate->setWindow(driver.windowPtr());
        if (options.idiom == UserInterfaceIdiom::Pad) appDelegate->initPopoverBgViews();
        hud = ProgressOverlay::create(driver.window().bounds());
        driver.window().addSubview(hud);
        appDelegate->setProgressHUD(hud);
        quickMessage = QuickMessage::create({0, 0, driver.window().bounds().width(), 44});
        driver.window().addSubview(quickMessage);
        appDelegate->setQuickMessage(quickMessage);

        master = NavigationController::create(std::make_shared<HomeStandIn>());
        appDelegate->setMasterNC(master);
        if (options.idiom == UserInterfaceIdiom::Pad) {
            split = SplitStandIn::create(master);
            appDelegate->setSplitVC(split);
            driver.setRootViewController(split);
        } else {
            driver.setRootViewController(master);
        }
        master->pushViewController(this->store, false);
        driver.advance(1);
        // A store that reads its listing on a worker hands it back through the main queue.
        waitForGlobalQueues();
        driver.layout();
    }
    ~BasicBrowserEnvironment()
    {
        Application::shared().setDelegate({});
        ClipboardManager::sharedManager().resetForTesting(); // it owns its delegates
    }

    Driver driver;
    std::shared_ptr<Store> store;
    std::shared_ptr<BrowserTestMaker> maker;
    std::shared_ptr<AppDelegate> appDelegate;
    std::shared_ptr<ProgressOverlay> hud;
    std::shared_ptr<QuickMessage> quickMessage;
    std::shared_ptr<NavigationController> master;
    std::shared_ptr<SplitStandIn> split;
};

using BrowserEnvironment = BasicBrowserEnvironment<FakeStore>;

} // namespace morvelt::testing
