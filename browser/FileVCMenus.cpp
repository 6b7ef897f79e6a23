// Menus: the tool-bar buttons, their popovers (iPad) and action sheets (iPhone), the panels' callbacks,
// closing a menu, the turn, the tool-bar button states and the reactions to the other pane and the
// clipboard.
#include "browser/FileVC.h"

#include "shell/AppDelegate.h"
#include "shell/HelpView.h"
#include "shell/ModalView.h"
#include "shell/Notifications.h"
#include "shell/PopoverContent.h"
#include "shell/TQRSplitViewController.h"
#include "shell/ToolBar.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"

namespace morvelt {

namespace {

// Button sizes in the tool-bar popovers; the archive popover's buttons are wider.
constexpr Size toolBarMenuButton = {75, 25};
constexpr Size archiveMenuButton = {85, 25};

} // namespace

// ---- Tool-bar buttons ----

void FileVC::clickedBtn(int tag)
{
    // Tags outside Add..Help are ignored, and Help opens its overlay instead of a menu.
    if (tag < ToolBarBtnTags::Add || tag > ToolBarBtnTags::Help) return;
    if (tag == ToolBarBtnTags::Help) {
        showHelp();
        return;
    }
    // A single folder gets an empty extension, so it falls through to the Archive menu like any
    // other file that is neither zip nor rar.
    if (tag == ToolBarBtnTags::Archive && selectedFiles_.size() == 1) {
        // One archive selected: extract it at once, without a menu.
        auto file = *selectedFiles_.begin();
        const std::string extension = file->isFolder() ? std::string() : lowercasedExtension(*file);
        if (extension == "zip") {
            unZip(file, std::nullopt);
            return;
        }
        if (extension == "rar") {
            unRar(file);
            return;
        }
    }

    // The button stays highlighted until clearHighlight runs, when the popover or sheet closes.
    toolBar_->setSelected(true, tag);
    // The table is indexed by the tag itself, so it must list one menu per tag from Add up to the
    // tag before Help, in tag order.
    static constexpr Menu menus[] = {Menu::Add, Menu::Share, Menu::Copy, Menu::Archive, Menu::Delete};
    const Menu menu = menus[tag];
    if (Device::current().isPad()) {
        auto popover = popoverOfMenu(menu);
        // A menu that opened by itself lets a tap elsewhere through: it closes and the tap still counts.
        popover->setPassesOutsideTouches(offeringPaste_);
        // The popover's anchor is the button's frame, converted from the tool bar into this view.
        const Rect from = toolBar_->convertRectToView(toolBar_->button(tag)->frame(), view().get());
        popover->presentPopoverFromRect(from, *view(), PopoverArrowDirection::Any, true);
        return;
    }
    // Off the iPad an action sheet opens instead. The Add, Copy and Share sheets are rebuilt each
    // time because their titles change.
    std::shared_ptr<ActionSheet> sheet;
    switch (menu) {
    case Menu::Add: sheet = actionSheetAdd(); break;
    case Menu::Share: sheet = actionSheetShare(); break;
    case Menu::Copy: sheet = actionSheetCCP(); break;
    case Menu::Archive: sheet = actionSheetArchive(); break;
    case Menu::Delete: sheet = actionSheetDelete(); break;
    // Breadcrumbs has no tool-bar button, so no tag reaches this case.
    case Menu::Breadcrumbs: return;
    }
    sheet->showInView(*view());
}

void FileVC::showHelp()
{
    // iPad: over the whole split view; iPhone: over this browser. The overlay removes itself.
    std::shared_ptr<View> covered = view();
    if (Device::current().isPad())
        if (auto app = appDelegate_.lock())
            if (auto split = app->splitVC()) covered = split->view();
    covered->addSubview(HelpView::create(covered->bounds()));
}

// ---- The menus' titles ----

std::vector<std::string> FileVC::menuTitles(Menu menu)
{
    // The titles are untranslated keys: textForBtnAtIndex and makeSheet pass each one through L.
    const bool selection = !selectedFiles_.empty();
    const bool clipboard = !ClipboardManager::sharedManager().isFree();
    std::vector<std::string> titles;
    switch (menu) {
    case Menu::Add:
        titles.push_back("Folder");
        // An empty folder shows the add buttons in its own view already.
        if (!(emptyFolderView_ && !emptyFolderView_->isHidden())) titles.push_back("File");
        break;
    case Menu::Copy:
        // Two selected files with a full clipboard give Copy, Cut and Paste. One selected file
        // with an empty clipboard gives Copy, Cut and Rename.
        if (selection) titles.insert(titles.end(), {"Copy", "Cut"});
        if (clipboard) titles.push_back("Paste");
        if (selectedFiles_.size() == 1) titles.push_back("Rename");
        break;
    case Menu::Delete: titles.push_back("Delete"); break;
    case Menu::Share:
        if (canSendMail()) titles.push_back("Mail");
        if (canSaveToCameraRoll()) titles.push_back("Save");
        break;
    case Menu::Archive: titles.insert(titles.end(), {"Archive", "With Password"}); break;
    case Menu::Breadcrumbs: break;
    }
    return titles;
}

std::optional<FileVC::Menu> FileVC::menuOfContent(const ViewController* content) const
{
    if (!content) return std::nullopt;
    // Panels are matched by identity. Panels not yet created are null and never match real
    // content.
    const std::pair<const PopoverContent*, Menu> panels[] = {
        {popoverContentAdd_.get(), Menu::Add},         {popoverContentCCP_.get(), Menu::Copy},
        {popoverContentDelete_.get(), Menu::Delete},   {popoverContentShare_.get(), Menu::Share},
        {popoverContentArchive_.get(), Menu::Archive}, {popoverContentBreadcrumbs_.get(), Menu::Breadcrumbs}};
    for (auto [panel, menu] : panels)
        if (panel == content) return menu;
    return std::nullopt;
}

std::optional<FileVC::Menu> FileVC::menuOfSheet(const ActionSheet& sheet) const
{
    // The Add, Copy and Share sheets are replaced each time they open, so only the newest sheet of
    // each kind matches.
    const std::pair<const ActionSheet*, Menu> sheets[] = {{actionSheetAdd_.get(), Menu::Add},
                                                          {actionSheetCCP_.get(), Menu::Copy},
                                                          {actionSheetDelete_.get(), Menu::Delete},
                                                          {actionSheetShare_.get(), Menu::Share},
                                                          {actionSheetArchive_.get(), Menu::Archive}};
    for (auto [member, menu] : sheets)
        if (member == &sheet) return menu;
    return std::nullopt;
}

std::optional<int> FileVC::buttonOfMenu(Menu menu)
{
    switch (menu) {
    case Menu::Add: return ToolBarBtnTags::Add;
    case Menu::Copy: return ToolBarBtnTags::Copy;
    case Menu::Delete: return ToolBarBtnTags::Delete;
    case Menu::Share: return ToolBarBtnTags::Share;
    case Menu::Archive: return ToolBarBtnTags::Archive;
    // Breadcrumbs maps to no button and gives std::nullopt.
    case Menu::Breadcrumbs: break; // clears no highlight
    }
    return std::nullopt;
}

void FileVC::clearHighlight(Menu menu)
{
    if (const auto tag = buttonOfMenu(menu); tag && toolBar_) toolBar_->setSelected(false, *tag);
}

bool FileVC::saveGuardStops(Menu menu, const std::string& title) const
{
    // Stops only Share's Save when the selection is not exactly one file, and writes a log line.
    // The title is compared with the localized "Save" because callers pass the shown title.
    if (menu != Menu::Share || title != L("Save") || selectedFiles_.size() == 1) return false;
    Log::line("FileVC", "Couldn't save to camera roll: selected files count != 1");
    return true;
}

// ---- Popovers ----

std::shared_ptr<PopoverContent> FileVC::makeToolBarPanel(bool red, Size buttonSize, bool divider)
{
    // Red panels use the red button images and dark panels the dark ones. The divider image is set
    // only when asked for.
    auto content = PopoverContent::create(PopoverContentStyles::Row);
    content->setDelegate(std::static_pointer_cast<PopoverContentDelegate>(sharedFileVC()));
    content->setBtnSize(buttonSize);
    content->setBtnBackgroundImage(Image::named(red ? "ToolbarRedPopoverBtn" : "ToolbarDarkPopoverBtn"));
    content->setBtnBackgroundImagePush(Image::named(red ? "ToolbarRedPopoverBtnPush" : "ToolbarDarkPopoverBtnPush"));
    if (divider) content->setDividerImage(Image::named("ToolbarDarkPopoverDivider"));
    content->setTextColor(Color::whiteColor());
    return content;
}

std::shared_ptr<PopoverController> FileVC::makeToolBarPopover(const std::shared_ptr<PopoverContent>& content, bool red)
{
    auto popover = PopoverController::create(content);
    popover->setDelegate(std::static_pointer_cast<PopoverControllerDelegate>(sharedFileVC()));
    popover->setPopoverBackgroundViewClass(red ? PopoverBgViewToolbarRed : PopoverBgViewToolbarDark);
    return popover;
}

void FileVC::recount(PopoverContent& content, PopoverController& popover, int count)
{
    // The panel is rebuilt with the new count before its bounds are read, so the popover takes the
    // rebuilt size.
    content.setBtnCount(count);
    content.setup();
    popover.setPopoverContentSize(content.view()->bounds().size, true);
}

std::shared_ptr<PopoverController> FileVC::popoverControllerAdd()
{
    // Made once, but recounted on every request, because its titles depend on the current state.
    if (!popoverControllerAdd_) {
        popoverContentAdd_ = makeToolBarPanel(false, toolBarMenuButton, true);
        popoverControllerAdd_ = makeToolBarPopover(popoverContentAdd_, false);
    }
    recount(*popoverContentAdd_, *popoverControllerAdd_, int(menuTitles(Menu::Add).size()));
    return popoverControllerAdd_;
}

std::shared_ptr<PopoverController> FileVC::popoverControllerCCP()
{
    // Recounted on every request because Copy, Cut, Paste and Rename come and go with the
    // selection and the clipboard.
    if (!popoverControllerCCP_) {
        popoverContentCCP_ = makeToolBarPanel(false, toolBarMenuButton, true);
        popoverControllerCCP_ = makeToolBarPopover(popoverContentCCP_, false);
    }
    recount(*popoverContentCCP_, *popoverControllerCCP_, int(menuTitles(Menu::Copy).size()));
    return popoverControllerCCP_;
}

std::shared_ptr<PopoverController> FileVC::popoverControllerShare()
{
    // Recounted on every request because Mail and Save depend on whether mail and the camera roll
    // are available.
    if (!popoverControllerShare_) {
        popoverContentShare_ = makeToolBarPanel(false, toolBarMenuButton, true);
        popoverControllerShare_ = makeToolBarPopover(popoverContentShare_, false);
    }
    recount(*popoverContentShare_, *popoverControllerShare_, int(menuTitles(Menu::Share).size()));
    return popoverControllerShare_;
}

std::shared_ptr<PopoverController> FileVC::popoverControllerDelete()
{
    // Delete always has exactly one entry, so it is counted once, when it is made.
    if (!popoverControllerDelete_) {
        popoverContentDelete_ = makeToolBarPanel(true, toolBarMenuButton, false);
        popoverControllerDelete_ = makeToolBarPopover(popoverContentDelete_, true);
        recount(*popoverContentDelete_, *popoverControllerDelete_, 1);
    }
    return popoverControllerDelete_;
}

std::shared_ptr<PopoverController> FileVC::popoverControllerArchive()
{
    // Archive always has two entries, plain and with a password, so it is counted once, when it is
    // made.
    if (!popoverControllerArchive_) {
        popoverContentArchive_ = makeToolBarPanel(false, archiveMenuButton, false);
        popoverControllerArchive_ = makeToolBarPopover(popoverContentArchive_, false);
        recount(*popoverContentArchive_, *popoverControllerArchive_, 2);
    }
    return popoverControllerArchive_;
}

std::shared_ptr<PopoverController> FileVC::popoverOfMenu(Menu menu)
{
    // Asking for the Add, Copy or Share popover also recounts its panel.
    switch (menu) {
    case Menu::Add: return popoverControllerAdd();
    case Menu::Copy: return popoverControllerCCP();
    case Menu::Delete: return popoverControllerDelete();
    case Menu::Share: return popoverControllerShare();
    case Menu::Archive: return popoverControllerArchive();
    case Menu::Breadcrumbs: return popoverControllerBreadcrumbs();
    }
    return nullptr;
}

void FileVC::closePopover(PopoverController& popover)
{
    // Runs the delegate's dismiss check itself, which here clears the button's highlight; its
    // answer is ignored and the popover always closes.
    if (auto delegate = popover.delegate()) delegate->popoverControllerShouldDismissPopover(popover);
    popover.dismissPopoverAnimated(true);
}

// PopoverContentDelegate

std::optional<std::string> FileVC::textForBtnAtIndex(int index, PopoverContent& content)
{
    const auto menu = menuOfContent(&content);
    if (!menu) return std::nullopt;
    // Breadcrumb texts come from the breadcrumbs handler; other menus index into their current
    // titles, and an index out of range gives no text.
    if (*menu == Menu::Breadcrumbs) return breadcrumbsTextForBtnAtIndex(index);
    const auto titles = menuTitles(*menu);
    if (index < 0 || index >= int(titles.size())) return std::nullopt;
    return L(titles[size_t(index)]);
}

ImageRef FileVC::imageForBtnAtIndex(int index, PopoverContent& content)
{
    // Only the breadcrumbs menu has images.
    if (&content == popoverContentBreadcrumbs_.get()) return breadcrumbsImageForBtnAtIndex(index);
    return nullptr;
}

void FileVC::clickedBtnAtIndex(int index, PopoverContent& content)
{
    const auto menu = menuOfContent(&content);
    if (!menu) return;
    if (*menu == Menu::Breadcrumbs) {
        breadcrumbsClickedBtnAtIndex(index);
        return;
    }
    // The command is the one the button shows: what became (un)available since the menu was built
    // does not turn one entry into another.
    const auto& buttons = content.buttons();
    if (index < 0 || index >= int(buttons.size())) return;
    const std::string title = buttons[size_t(index)]->title(ControlState::Normal).value_or("");
    if (saveGuardStops(*menu, title)) return; // the menu stays open
    // The shared reference keeps the browser alive while the popover closes and the command runs.
    auto self = sharedFileVC();
    if (auto popover = popoverOfMenu(*menu)) closePopover(*popover);
    runMenuEntry(*menu, index, title);
}

void FileVC::runMenuEntry(Menu menu, int index, const std::string& title)
{
    switch (menu) {
    case Menu::Delete: deleteSelectedFilesWithProgress(); break;
    case Menu::Add:
        // A new folder is called "New Folder", numbered when that name is taken.
        if (title == L("Folder")) {
            std::string name = L("New Folder");
            if (isFileNameInCurrentFolder(name)) name = duplicateName(name, false);
            newFolderWithProgress(name);
        } else if (title == L("File")) {
            addFileModalView()->show();
        }
        break;
    case Menu::Copy:
        if (title == L("Copy")) copySelectedFilesToClipboard();
        else if (title == L("Cut")) cutSelectedFilesToClipboard();
        else if (title == L("Paste")) prepareToPasteFromClipBoard();
        else if (title == L("Rename")) prepareToRename();
        break;
    case Menu::Share:
        if (title == L("Mail")) {
            sendMail(selectedFiles_);
        } else if (title == L("Save") && selectedFiles_.size() == 1) {
            saveToCameraRoll(*selectedFiles_.begin());
        }
        break;
    case Menu::Archive:
        // Archive goes by position: 0 zips without a password, 1 asks for one first.
        if (index == 0) {
            zip(selectedFiles_, std::nullopt);
        } else if (index == 1) {
            showPasswordModalViewToZip(selectedFiles_);
        }
        break;
    case Menu::Breadcrumbs: break;
    }
}

// PopoverControllerDelegate

bool FileVC::popoverControllerShouldDismissPopover(PopoverController& controller)
{
    // Always allows the popover to close, and first clears the highlight of the menu whose content
    // it shows.
    if (const auto menu = menuOfContent(controller.contentViewController().get())) clearHighlight(*menu);
    return true;
}

// ---- Action sheets ----

std::shared_ptr<ActionSheet> FileVC::makeSheet(const std::vector<std::string>& titles)
{
    // Titles are localized here; the sheet has no title, a localized Cancel button and no
    // destructive button.
    std::vector<std::string> looked;
    for (const auto& title : titles) looked.push_back(L(title));
    auto sheet =
        ActionSheet::create("", std::static_pointer_cast<ActionSheetDelegate>(sharedFileVC()), L("Cancel"), "", looked);
    sheet->setActionSheetStyle(ActionSheetStyle::BlackOpaque);
    return sheet;
}

std::shared_ptr<ActionSheet> FileVC::actionSheetDelete()
{
    // The Delete sheet is made once, with only a destructive Delete button beside Cancel.
    if (!actionSheetDelete_) {
        actionSheetDelete_ = ActionSheet::create("", std::static_pointer_cast<ActionSheetDelegate>(sharedFileVC()),
                                                 L("Cancel"), L("Delete"), {});
        actionSheetDelete_->setActionSheetStyle(ActionSheetStyle::BlackOpaque);
    }
    return actionSheetDelete_;
}

std::shared_ptr<ActionSheet> FileVC::actionSheetArchive()
{
    // Archive's titles never change, so its sheet is made once and kept.
    if (!actionSheetArchive_) actionSheetArchive_ = makeSheet(menuTitles(Menu::Archive));
    return actionSheetArchive_;
}

std::shared_ptr<ActionSheet> FileVC::actionSheetAdd()
{
    // Each call stores the new sheet, so menuOfSheet can recognize it when it closes.
    return actionSheetAdd_ = makeSheet(menuTitles(Menu::Add));
}

std::shared_ptr<ActionSheet> FileVC::actionSheetCCP()
{
    return actionSheetCCP_ = makeSheet(menuTitles(Menu::Copy));
}

std::shared_ptr<ActionSheet> FileVC::actionSheetShare()
{
    return actionSheetShare_ = makeSheet(menuTitles(Menu::Share));
}

// ActionSheetDelegate

void FileVC::actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex)
{
    // Sheets that are not among the current members are ignored.
    const auto menu = menuOfSheet(sheet);
    if (!menu) return;
    auto self = sharedFileVC();
    // Delete has only its destructive button besides Cancel; Archive goes by index, the others by title.
    if (buttonIndex != sheet.cancelButtonIndex()) {
        const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
        if (saveGuardStops(*menu, title)) return; // the highlight stays
        runMenuEntry(*menu, buttonIndex, title);
    }
    // Cancel only clears the highlight.
    clearHighlight(*menu);
}

// ---- The turn ----

void FileVC::didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation)
{
    BasicVC::didRotateFromInterfaceOrientation(fromOrientation);
    // Only the iPad is handled here. The first visible Delete, Add or Copy popover is closed and
    // the method stops; the nav bar's popover is closed only when none of those was open.
    if (!Device::current().isPad()) return;
    // Share, Archive and the breadcrumbs stay open: they are placed again at their anchors.
    for (auto* popover : {&popoverControllerDelete_, &popoverControllerAdd_, &popoverControllerCCP_}) {
        if (*popover && (*popover)->isPopoverVisible()) {
            closePopover(**popover);
            return;
        }
    }
    if (navBar_)
        if (auto viewMode = navBar_->popoverController(); viewMode && viewMode->isPopoverVisible())
            closePopover(*viewMode);
}

// ---- Button states and notifications ----

void FileVC::selectedFilesDidModify()
{
    if (!toolBar_) return;
    // Delete needs a selection, and Archive also needs archive support. Copy also opens with only
    // a full clipboard, for Paste. Share does not depend on the selection at all.
    const bool selection = !selectedFiles_.empty();
    toolBar_->setEnabled(selection, ToolBarBtnTags::Delete);
    toolBar_->setEnabled(selection && canWorkWithArchives(), ToolBarBtnTags::Archive);
    toolBar_->setEnabled(selection || !ClipboardManager::sharedManager().isFree(), ToolBarBtnTags::Copy);
    toolBar_->setEnabled(canSaveToCameraRoll() || canSendMail(), ToolBarBtnTags::Share);
}

void FileVC::clipBoardChangeNotification(const Notification&)
{
    if (!toolBar_) return;
    // Only the Copy button depends on the clipboard.
    toolBar_->setEnabled(!ClipboardManager::sharedManager().isFree() || !selectedFiles_.empty(), ToolBarBtnTags::Copy);
}

void FileVC::enterForeground()
{
    // Mail accounts may have changed meanwhile.
    if (toolBar_) toolBar_->setEnabled(canSaveToCameraRoll() || canSendMail(), ToolBarBtnTags::Share);
}

void FileVC::dragFilesNotification(const Notification& notification)
{
    // Notifications this browser sent itself are skipped; the other pane pastes the dragged files
    // from the clipboard.
    if (notification.sender == notificationSender()) return;
    prepareToPasteFromClipBoard();
}

void FileVC::copyNotification(const Notification& notification)
{
    // Another pane copied files, so the Copy menu opens here as if its button were tapped.
    if (notification.sender == notificationSender()) return;
    if (ClipboardManager::sharedManager().isFree()) return;
    // The flag is set only during this call, so only this menu lets outside taps through.
    offeringPaste_ = true;
    clickedBtn(ToolBarBtnTags::Copy);
    offeringPaste_ = false;
}

} // namespace morvelt
