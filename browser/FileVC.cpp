// The browser's life cycle: loading the view, the observations while on screen, the current folder and
// the clean-up.
#include "browser/FileVC.h"

#include "shell/ModalView.h"
#include "shell/NavBar.h"
#include "shell/Notifications.h"
#include "shell/PopoverContent.h"
#include "shell/ToolBar.h"

#include "core/FileObject.h"
#include "core/Morvelt.h"
#include "platform/services/DocumentInteractionController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace morvelt {

// The browser gets a back-button bar and a tool bar.
FileVC::FileVC() : BasicVC(NavBarStyles::BackButton, true) {}

FileVC::~FileVC()
{
    // Also called here. Every step in cleanFileVC tolerates members that are already empty, so a
    // destruction after an unload is harmless.
    cleanFileVC();
}

void FileVC::viewDidLoad()
{
    BasicVC::viewDidLoad();
    // Hides the navigation controller's bar; the browser draws its own navBar_.
    if (auto nc = navigationController()) nc->setNavigationBarHidden(true);

    // Each view load makes a new engine that reports to this browser; cleanFileVC clears that
    // delegate before releasing the engine.
    morvelt_ = Morvelt::create();
    morvelt_->setDelegate(std::static_pointer_cast<MorveltDelegate>(sharedFileVC()));

    initTable();

    toolBar_->setEnabled(true, ToolBarBtnTags::Add);
    toolBar_->setEnabled(true, ToolBarBtnTags::Help);
    // Only devices other than the iPad get the preview button in the bar.
    if (!Device::current().isPad()) navBar_->setCustomButtonType(NavBarCustomButtonTypes::Preview);

    breadcrumbs_.clear();
    selectedFiles_.clear();
    removeGhosts();

    auto self = sharedFileVC();
    if (Device::current().isPad()) {
        auto pan = PanGestureRecognizer::create();
        pan->addTarget(self, &FileVC::handlePanGesture);
        view()->addGestureRecognizer(pan);
    }
    auto tap = TapGestureRecognizer::create();
    // The tap does not cancel touches, so table rows still receive their own taps.
    tap->setCancelsTouchesInView(false);
    tap->addTarget(self, &FileVC::handleTapGesture);
    view()->addGestureRecognizer(tap);

    // A zero counter also drops any keep-alive.
    setProgressActionCounter(0);

    // The root is shown without listing; the store starts the first listing itself.
    currentFolder_ = rootFolder_;
    // The breadcrumbs start at the root; with no root they stay empty and no folder is current.
    if (rootFolder_) breadcrumbs_.push_back(rootFolder_);
    updateNavBar();
}

void FileVC::viewDidUnload()
{
    cleanFileVC();
    BasicVC::viewDidUnload();
}

void FileVC::viewDidAppear(bool animated)
{
    BasicVC::viewDidAppear(animated);
    // Observations are removed first, so a second appearance does not register each notice twice.
    removeObserversInFileVC();

    std::weak_ptr<FileVC> weak = sharedFileVC();
    // Each handler is reached through a weak pointer, and its token lives in observers_, whose
    // clearing ends the observation.
    auto observe = [&](const char* name, void (FileVC::*handler)(const Notification&)) {
        observers_.push_back(NotificationCenter::defaultCenter().observe(name, [weak, handler](const Notification& n) {
            if (auto self = weak.lock()) ((*self).*handler)(n);
        }));
    };
    observe(CLIPBOARD_CHANGE_NOTIFICATION, &FileVC::clipBoardChangeNotification);
    observers_.push_back(NotificationCenter::defaultCenter().observe(Application::WillEnterForegroundNotification,
                                                                     [weak](const Notification&) {
                                                                         if (auto self = weak.lock())
                                                                             self->enterForeground();
                                                                     }));
    // The archive notices are observed only by an iPad browser that can work with archives, so
    // ArchiveVC's observer counts stay at zero otherwise.
    if (Device::current().isPad()) {
        observe(FOLDER_DID_CHANGE_NOTIFICATION, &FileVC::folderChangeNotification);
        observe(DRAG_FILES_NOTIFICATION, &FileVC::dragFilesNotification);
        observe(COPY_NOTIFICATION, &FileVC::copyNotification);
        if (canWorkWithArchives()) {
            observe(ZIP_NOTIFICATION, &FileVC::zipNotification);
            observe(UNZIP_NOTIFICATION, &FileVC::unZipNotification);
            observe(UNRAR_NOTIFICATION, &FileVC::unRarNotification);
        }
    }
}

void FileVC::viewDidDisappear(bool animated)
{
    BasicVC::viewDidDisappear(animated);
    // Observations last only while the browser is on screen.
    removeObserversInFileVC();
}

void FileVC::removeObserversInFileVC()
{
    observers_.clear();
}

void FileVC::setCurrentFolder(std::shared_ptr<FileObject> folder)
{
    // Folders count as the same by pointer or by FileObject equality, so a new record for the
    // current folder triggers no reload. A null folder clears the current one without reloading.
    const bool same = folder == currentFolder_ || (folder && currentFolder_ && *folder == *currentFolder_);
    if (same) return;
    currentFolder_ = std::move(folder);
    if (currentFolder_) reloadFiles();
}

void FileVC::setProgressActionCounter(int32_t counter)
{
    // A negative counter is clamped, so -1 becomes 0.
    progressActionCounter_ = counter < 0 ? 0 : counter;
    // A batch that starts while the browser is off screen (a sheet's choice lands once the sheet has
    // gone, and the user may have left meanwhile) keeps the browser alive until it ends: the stores'
    // answers, which hold it weakly, still reach it and take the overlay down.
    if (progressActionCounter_ == 0) batchKeepAlive_.reset();
    else if (!batchKeepAlive_ && !(isViewLoaded() && view()->window())) batchKeepAlive_ = sharedFileVC();
}

void FileVC::folderChangeNotification(const Notification& notification)
{
    // The browser ignores notices it sent itself.
    if (notification.sender == notificationSender()) return;
    auto* folder = notification.userInfo.get<std::shared_ptr<FileObject>>(FOLDER_KEY);
    // The browser reloads only when the changed folder equals the one it shows.
    if (folder && *folder && currentFolder_ && **folder == *currentFolder_) reloadFiles();
}

void FileVC::handleRefresh(RefreshControl& control)
{
    // The refresh control ends at once; the reload below brings the fresh listing.
    control.endRefreshing();
    reloadFiles();
}

void FileVC::cleanFileVC()
{
    removeObserversInFileVC();

    // Nothing on screen may call back into a browser that is gone: the dialogs, popovers and sheets are
    // taken down first, without telling anyone.
    for (auto* dialog : {&renameModalView_, &passwordModalView_, &addFileModalView_, &pasteQuestionModalView_}) {
        if (*dialog && (*dialog)->isShow()) (*dialog)->hide();
        dialog->reset();
    }
    for (auto* popover :
         {&popoverControllerAdd_, &popoverControllerDelete_, &popoverControllerArchive_, &popoverControllerBreadcrumbs_,
          &popoverControllerCCP_, &popoverControllerImagePicker_, &popoverControllerShare_}) {
        if (*popover) {
            (*popover)->setDelegate({});
            if ((*popover)->isPopoverVisible()) (*popover)->dismissPopoverAnimated(false);
        }
        popover->reset();
    }
    for (auto* sheet :
         {&actionSheetCCP_, &actionSheetShare_, &actionSheetArchive_, &actionSheetDelete_, &actionSheetAdd_}) {
        if (*sheet) {
            (*sheet)->setDelegate({});
            // Sheets are dismissed with their cancel index and without animation.
            if ((*sheet)->isVisible()) (*sheet)->dismissWithClickedButtonIndex((*sheet)->cancelButtonIndex(), false);
        }
        sheet->reset();
    }
    if (documentInteractionController_) {
        documentInteractionController_->setDelegate({});
        documentInteractionController_->dismissMenuAnimated(false);
        documentInteractionController_.reset();
    }

    if (tableView_) {
        // The table's data source and delegate are cleared first, in case the table outlives this
        // browser.
        tableView_->setDataSource({});
        tableView_->setDelegate({});
    }
    tableView_.reset();
    for (auto* content : {&popoverContentDelete_, &popoverContentAdd_, &popoverContentCCP_, &popoverContentBreadcrumbs_,
                          &popoverContentShare_, &popoverContentArchive_})
        content->reset();
    selectedFiles_.clear();
    emptyFolderView_.reset();
    emptyFolderLabel_.reset();
    addFilesBtnsView_.reset();
    freeSpaceLabel_.reset();
    removeGhosts();
    breadcrumbsScroll_.reset();
    hideBreadcrumbsCtrl_.reset();
    breadcrumbs_.clear();
    if (morvelt_) morvelt_->setDelegate({});
    morvelt_.reset();

    // The folders go last, after everything that could read them.
    currentFileList_.reset();
    rootFolder_.reset();
    currentFolder_.reset();
}

void FileVC::applyStoreLook(const StoreLook& look)
{
    auto border = Image::named(look.border);
    setImageBorder(border);
    navBar_->setBackgroundImage(Image::named("navBarBG"));
    navBar_->setIconImage(Image::named(look.navBarIcon));
    navBar_->setBackButtonImage(Image::named(look.backButton));
    navBar_->setViewModeButtonImage(Image::named(look.viewModeButton));
    navBar_->setSettingsButtonImage(Image::named(look.settingsButton));
    navBar_->setPreviewButtonImage(Image::named(look.previewButton));
    // value_or evaluates its argument first, so the border's bitmap is read even when the look
    // gives a label color.
    navBar_->setLabelTextColor(look.labelColor.value_or(Color::withPattern(border->bitmap())));
    // Tags 0 to 5 each take the image at the same index of look.tools.
    for (int tag = 0; tag < 6; ++tag) toolBar_->setImage(Image::named(look.tools[tag]), tag);
    toolBar_->setButtonTitleColor(Color::withPattern(border->bitmap()));
}

} // namespace morvelt
