#pragma once

#include "shell/BasicVC.h"

#include "core/FileSourceKind.h"
#include "platform/foundation/Result.h"
#include "platform/services/PasscodeViewControllerDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace morvelt {

class FileObject;
class ImageView;
class TableView;

// The first screen of every navigation stack: a grouped list of the places to open (My Files, the
// XFolder, the inbox, the four cloud stores; the photo library in a second section). A row pushes the
// place's browser, made by the application's screen maker, on this screen's stack with this screen's
// isMaster; a store whose screen the maker does not make shows a quick message instead. The XFolder row
// first asks for the four-digit passcode: the first time it is set (entered twice), later it is checked.
// Main thread only.
class HomeVC : public BasicVC,
               public TableViewDataSource,
               public TableViewDelegate,
               public PasscodeViewControllerDelegate {
public:
    static std::shared_ptr<HomeVC> create(bool isMaster);
    HomeVC();
    ~HomeVC() override;

    // The keychain item holding the passcode's number as decimal text.
    static constexpr const char* passcodeKeychainItem = "XFolder passcode";
    // The user-defaults key of a passcode stored by earlier versions; counts while the keychain has none.
    static constexpr const char* legacyPasscodeKey = "XFolder pass";
    // The stored passcode: none when nothing is stored; an error when the keychain cannot be read.
    static Result<std::optional<int32_t>> storedPasscode();

    void initTable();
    void customizeInterface();
    void clean();
    void goToXFolder();

    std::shared_ptr<TableView> table() const { return table_; }
    int32_t xFolderPassword() const { return xFolderPassword_; }

    // ViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    // TableViewDataSource
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView& table, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& indexPath) override;
    // TableViewDelegate
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override;

    // PasscodeViewControllerDelegate
    void passcodeViewControllerDidShowPanel(PasscodeViewController& screen, PasscodePanel& panel) override;
    bool passcodeViewControllerShouldTakeDigit(PasscodeViewController& screen, PasscodePanel& panel, int code,
                                               int digit) override;
    bool passcodeViewControllerDidComplete(PasscodeViewController& screen, PasscodePanel& panel, int code) override;
    void passcodeViewControllerDidCancel(PasscodeViewController& screen) override;

private:
    void openXFolder();
    // Makes the row's place through the screen maker and pushes it; a quick message when there is none.
    void openStore(const IndexPath& indexPath);

    std::shared_ptr<ImageView> tableBg_;
    std::shared_ptr<TableView> table_;
    int32_t xFolderPassword_ = 0;
};

} // namespace morvelt
