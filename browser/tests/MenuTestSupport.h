#pragma once

#include "browser/tests/BrowserTestSupport.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"

#include <memory>
#include <string>
#include <vector>

namespace morvelt::testing {

// A store that can mail when told, and records the sharing commands the menus start.
class MenuStore : public FakeStore {
public:
    bool mailAccount = false;

    static std::shared_ptr<MenuStore> create(const std::string& root)
    {
        auto store = std::make_shared<MenuStore>();
        store->setRootFolder(FileObject::folderWithPath(root));
        store->setIsMaster(true);
        return store;
    }

    bool canSendMail() const override
    {
        if (!mailAccount) return false;
        for (const auto& file : selectedFiles())
            if (!file->isFolder()) return true;
        return false;
    }
    void sendMail(const FileSet& files) override
    {
        std::string names;
        for (const auto& file : files) names += " " + file->displayName();
        commands.push_back("sendMail" + names);
    }
    void saveToCameraRoll(const std::shared_ptr<FileObject>& file) override
    {
        commands.push_back("saveToCameraRoll " + file->displayName());
    }
};

using MenuEnvironment = BasicBrowserEnvironment<MenuStore>;

// The iPad split container with both panes: the master stack left of `splitPosition`, a 5-point divider,
// the detail stack to the right. It turns with the device and passes appearance and turns to both.
class PanesStandIn : public TQRSplitViewController {
public:
    static constexpr double splitPosition = 320;
    static constexpr double dividerWidth = 5;

    PanesStandIn(std::shared_ptr<NavigationController> master, std::shared_ptr<NavigationController> detail) :
        stacks_{std::move(master), std::move(detail)}
    {
    }
    void viewDidLoad() override
    {
        TQRSplitViewController::viewDidLoad();
        const Rect b = view()->bounds();
        const Rect frames[] = {{0, 0, splitPosition, b.height()},
                               {splitPosition + dividerWidth, 0, b.width() - splitPosition - dividerWidth, b.height()}};
        const AutoresizingMask masks[] = {Autoresizing::FlexibleHeight, Autoresizing::FlexibleSize};
        for (size_t i = 0; i < 2; ++i) {
            addChildViewController(stacks_[i]);
            stacks_[i]->view()->setFrame(frames[i]);
            stacks_[i]->view()->setAutoresizingMask(masks[i]);
            view()->addSubview(stacks_[i]->view());
        }
    }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    void viewWillAppear(bool animated) override
    {
        TQRSplitViewController::viewWillAppear(animated);
        for (auto& stack : stacks_) stack->viewWillAppear(animated);
    }
    void viewDidAppear(bool animated) override
    {
        TQRSplitViewController::viewDidAppear(animated);
        for (auto& stack : stacks_) stack->viewDidAppear(animated);
    }
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override
    {
        for (auto& stack : stacks_) stack->willRotateToInterfaceOrientation(orientation, duration);
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation orientation) override
    {
        for (auto& stack : stacks_) stack->didRotateFromInterfaceOrientation(orientation);
    }

private:
    std::shared_ptr<NavigationController> stacks_[2];
};

// The iPad with a browser in each pane (the detail one with isMaster NO), an AppDelegate, its progress
// overlay and quick-message bar.
class PanesEnvironment {
public:
    explicit PanesEnvironment(std::shared_ptr<MenuStore> masterStore, std::shared_ptr<MenuStore> detailStore,
                              InterfaceOrientation orientation = Orientation::Portrait) :
        driver(Driver::pad(orientation)),
        master(std::move(masterStore)),
        detail(std::move(detailStore))
    {
        ClipboardManager::sharedManager().resetForTesting();
        FileVC::batchFlags() = {};
        appDelegate = AppDelegate::create(std::make_shared<BrowserTestMaker>());
        Application::shared().setDelegate(appDelegate);
        appDelegate->setWindow(driver.windowPtr());
        appDelegate->initPopoverBgViews();
        hud = ProgressOverlay::create(driver.window().bounds());
        driver.window().addSubview(hud);
        appDelegate->setProgressHUD(hud);
        quickMessage = QuickMessage::create({0, 0, driver.window().bounds().width(), 44});
        driver.window().addSubview(quickMessage);
        appDelegate->setQuickMessage(quickMessage);

        detail->setIsMaster(false);
        masterNC = NavigationController::create(std::make_shared<HomeStandIn>());
        detailNC = NavigationController::create(std::make_shared<HomeStandIn>());
        appDelegate->setMasterNC(masterNC);
        appDelegate->setDetailNC(detailNC);
        split = std::make_shared<PanesStandIn>(masterNC, detailNC);
        appDelegate->setSplitVC(split);
        driver.setRootViewController(split);
        masterNC->pushViewController(master, false);
        detailNC->pushViewController(detail, false);
        driver.advance(1);
    }
    ~PanesEnvironment()
    {
        Application::shared().setDelegate({});
        ClipboardManager::sharedManager().resetForTesting();
    }

    Driver driver;
    std::shared_ptr<MenuStore> master, detail;
    std::shared_ptr<AppDelegate> appDelegate;
    std::shared_ptr<ProgressOverlay> hud;
    std::shared_ptr<QuickMessage> quickMessage;
    std::shared_ptr<NavigationController> masterNC, detailNC;
    std::shared_ptr<PanesStandIn> split;
};

// The buttons of the front visible popover, in index order.
inline std::vector<std::shared_ptr<Button>> popoverButtons(const Driver& driver)
{
    auto popovers = driver.findAll<PopoverView>();
    if (popovers.empty()) return {};
    const View* front = popovers.back().get();
    std::vector<std::shared_ptr<Button>> buttons;
    for (auto& button : driver.findAll<Button>())
        if (button->isDescendantOfView(front)) buttons.push_back(button);
    return buttons;
}

// "Copy Cut Paste" of the front popover, or "(none)" when no popover is visible.
inline std::string popoverTitles(const Driver& driver)
{
    if (driver.findAll<PopoverView>().empty()) return "(none)";
    std::string out;
    for (auto& button : popoverButtons(driver)) out += (out.empty() ? "" : " ") + button->currentTitle();
    return out;
}

// "Copy Cut | Cancel" of the visible action sheet: the buttons in index order, the cancel one after a
// bar; "(none)" when none is shown.
inline std::string sheetTitles(const Driver& driver)
{
    auto sheet = driver.find<ActionSheet>();
    if (!sheet || !sheet->isVisible()) return "(none)";
    std::string out;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) {
        if (!out.empty()) out += " ";
        if (i == sheet->cancelButtonIndex()) out += "| ";
        out += sheet->buttonTitleAtIndex(i);
    }
    return out;
}

// "0 1 . . 4 5": the enabled tool-bar buttons by tag, a dot for a disabled one.
inline std::string enabledButtons(const FileVC& store)
{
    std::string out;
    for (int tag = 0; tag < 6; ++tag) {
        if (tag) out += " ";
        out += store.toolBar()->button(tag)->isEnabled() ? std::to_string(tag) : ".";
    }
    return out;
}

// The tags of the highlighted tool-bar buttons, space-separated.
inline std::string highlighted(const FileVC& store)
{
    std::string out;
    for (int tag = 0; tag < 6; ++tag)
        if (store.toolBar()->button(tag)->isSelected()) out += (out.empty() ? "" : " ") + std::to_string(tag);
    return out;
}

} // namespace morvelt::testing
