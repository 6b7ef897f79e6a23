#pragma once

#include "browser/tests/BrowserTestSupport.h"
#include "shell/tests/ShellTestSupport.h"

#include "platform/services/tests/MailAccountFixture.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"

#include <memory>
#include <string>
#include <vector>

namespace morvelt::testing {

// A store that records the sharing commands the menus start; a mail account can be set up for it.
class MenuStore : public FakeStore {
public:
    // A configured account (never reached: the store records sendMail instead of sending). The account
    // is process-wide: one store of a test at a time has one.
    void setMailAccount(bool configured)
    {
        if (configured) mailAccount_.emplace("smtp://127.0.0.1:9");
        else mailAccount_.reset();
    }

    static std::shared_ptr<MenuStore> create(const std::string& root)
    {
        auto store = std::make_shared<MenuStore>();
        store->setRootFolder(FileObject::folderWithPath(root));
        store->setIsMaster(true);
        return store;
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

private:
    std::optional<MailAccountFixture> mailAccount_;
};

using MenuEnvironment = BasicBrowserEnvironment<MenuStore>;

// The application launched on the iPad (the split view with a home list on each stack), then a
// browser pushed on each stack (the detail one with isMaster NO), in a temporary container.
template<typename Master, typename Detail>
class BasicPanesEnvironment {
public:
    explicit BasicPanesEnvironment(std::shared_ptr<Master> masterStore, std::shared_ptr<Detail> detailStore,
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
        Application::shared().finishLaunching();
        split = appDelegate->splitVC();
        detail->setIsMaster(false);
        appDelegate->masterNC()->pushViewController(master, false);
        appDelegate->detailNC()->pushViewController(detail, false);
        driver.advance(1);
    }
    ~BasicPanesEnvironment()
    {
        Application::shared().setDelegate({});
        ClipboardManager::sharedManager().resetForTesting();
    }

    TempContainer container;
    Driver driver;
    std::shared_ptr<Master> master;
    std::shared_ptr<Detail> detail;
    std::shared_ptr<AppDelegate> appDelegate;
    std::shared_ptr<TQRSplitViewController> split;
};

using PanesEnvironment = BasicPanesEnvironment<MenuStore, MenuStore>;

// Selects rows as taps on their check boxes do: the list marks them and tells the browser.
inline void selectInList(FileVC& store, const std::vector<std::string>& names)
{
    const auto& list = *store.currentFileList();
    for (const auto& name : names)
        for (size_t row = 0; row < list.size(); ++row)
            if (list[row]->displayName() == name) {
                const auto indexPath = IndexPath::forRow(int(row), 0);
                store.tableView()->selectRowAtIndexPath(indexPath, false, TableViewScrollPosition::None);
                store.tableViewDidSelectRowAtIndexPath(*store.tableView(), indexPath);
            }
}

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
