/*
 * Implements the archive drop zone. viewDidLoad builds the empty face (a background picture and
 * the help label) together with a hidden list and three hidden buttons, and observes drags through
 * a weak pointer. Each drop goes through filesDidDrag into collect. collect either hands a lone
 * archive on through handOnArchive, or adds new names to files_ and shows the collecting face.
 * create posts the list and then clears the zone through btnCancelClick. The table reads files_
 * directly as its data source, and deleting the last row brings back the empty face. clean runs
 * both on unload and on destruction, so it is written to be called twice.
 */
#include "browser/ArchiveVC.h"

#include "browser/FileVC.h"
#include "shell/AppDelegate.h"
#include "shell/Notifications.h"

#include "core/ClipboardManager.h"
#include "core/FileObject.h"
#include "core/FileSet.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/VisibleName.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>

namespace morvelt {

namespace {

// Every row uses this one reuse identifier, since rows differ only in their text.
constexpr const char* entryCellIdentifier = "Cell";

} // namespace

std::shared_ptr<ArchiveVC> ArchiveVC::create()
{
    return std::make_shared<ArchiveVC>();
}

ArchiveVC::ArchiveVC() : BasicVC(NavBarStyles::Label, false) {}

ArchiveVC::~ArchiveVC()
{
    // Also called here, so the drag observation ends even if the view never unloads.
    clean();
}

void ArchiveVC::viewDidLoad()
{
    BasicVC::viewDidLoad();
    // Hides the navigation controller's own bar; the zone draws its own bar with navBar_.
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    customizeInterface();
    initTable();
    initButtons();
    // A reloaded view starts from an empty list, matching the hidden table and buttons.
    files_.clear();
    // The observer holds the screen weakly, so the observation never keeps it alive; the token in
    // dragObserver_ ends it.
    std::weak_ptr<ArchiveVC> weak = std::static_pointer_cast<ArchiveVC>(sharedController());
    dragObserver_ = NotificationCenter::defaultCenter().observe(DRAG_FILES_NOTIFICATION, [weak](const Notification& n) {
        if (auto self = weak.lock()) self->filesDidDrag(n);
    });
}

void ArchiveVC::viewDidUnload()
{
    clean();
    BasicVC::viewDidUnload();
}

void ArchiveVC::clean()
{
    // The observation is dropped first, so no drop arrives while the views are being released.
    dragObserver_.reset();
    tableView_.reset();
    files_.clear();
    helpLabel_.reset();
    btnCreate_.reset();
    btnCreateWithPassword_.reset();
    btnCancel_.reset();
}

void ArchiveVC::customizeInterface()
{
    setImageBorder(Image::named("folderBorder"));
    navBar_->setBackgroundImage(Image::named("archiveNavBarBg"));
    navBar_->setIconImage(Image::named("archiveNavBarIcon"));
    navBar_->setViewModeButtonImage(Image::named("listBtnFolder"));
    navBar_->setLabelTextColor(Color::rgba(0, 1, 0)); // the platform's green
    navBar_->setLabelText(L("Archive"));

    auto v = view();
    const Rect bounds = v->bounds();
    // The background fills the space between the bar and the bottom image. For example, with a
    // bounds height of 1000, a bar ending at 44 and a bottom image 50 high, the background is 906
    // high.
    const double top = navBar_->frame().y() + navBar_->frame().height();
    const double bottom = imgViewBottom_->frame().height();
    auto background = ImageView::create(Image::named("archiveBg"));
    background->setFrame({bounds.x(), top, bounds.width(), bounds.height() - top - bottom});
    background->setAutoresizingMask(Autoresizing::FlexibleSize);
    v->insertSubview(background, 0); // under everything else

    // With w = 400 and h = 800, the picture sits at (100, 160) with a size of 200 by 200. The
    // label sits at y = 160 + 200 + 100 = 460, with x = 50 and a width of 300.
    const double w = background->frame().width(), h = background->frame().height();
    const AutoresizingMask floating = Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin |
        Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin | Autoresizing::FlexibleWidth;
    auto picture = ImageView::create(Image::named("archiveImage"));
    picture->setContentMode(ContentMode::ScaleAspectFit);
    picture->setFrame({w / 4, h / 5, w / 2, w / 2});
    picture->setAutoresizingMask(floating);
    background->addSubview(picture);

    helpLabel_ = Label::create({50, h / 5 + w / 2 + 100, background->bounds().width() - 100, 25});
    helpLabel_->setAutoresizingMask(floating);
    helpLabel_->setContentMode(ContentMode::Center);
    helpLabel_->setBackgroundColor(Color::clear());
    helpLabel_->setTextColor(Color::whiteColor());
    helpLabel_->setTextAlignment(TextAlignment::Center);
    helpLabel_->setFont(Font::boldSystemFont(25));
    helpLabel_->setAdjustsFontSizeToFitWidth(true);
    helpLabel_->setText(L("Drop files here"));
    background->addSubview(helpLabel_);
}

void ArchiveVC::initTable()
{
    auto v = view();
    const Rect bounds = v->bounds();
    const double top = navBar_->frame().y() + navBar_->frame().height();
    // The table spans the full height less a 4.5th of it; the buttons go below that. For example,
    // with a height of 900 the table is 700 high.
    tableView_ = TableView::create({0, top, bounds.width(), bounds.height() - bounds.height() / 4.5});
    auto self = std::static_pointer_cast<ArchiveVC>(sharedController());
    tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setAutoresizingMask(Autoresizing::FlexibleSize);
    tableView_->setBackgroundColor(Color::clear());
    tableView_->setHidden(true);
    // Editing mode shows the delete controls, which tableViewCommitEditingStyle handles.
    tableView_->setEditing(true, false);
    v->addSubview(tableView_);
}

void ArchiveVC::initButtons()
{
    auto v = view();
    const Rect bounds = v->bounds();
    const double y0 = tableView_->frame().y() + tableView_->frame().height() + 10;
    const double bottom = imgViewBottom_ ? imgViewBottom_->frame().height() : 0;
    // m is the height of each button: three buttons with 10-point gaps share what is left. For
    // example, with a height of 900, y0 = 44 + 700 + 10 = 754 and a bottom of 50, m = (900 - 754 -
    // 50 - 30) / 3 = 22.
    const double m = (bounds.height() - y0 - bottom - 30) / 3;
    auto normal = Image::named("NavBarPopoverBtn");
    auto pushed = Image::named("NavBarPopoverBtnPush");
    auto self = std::static_pointer_cast<ArchiveVC>(sharedController());
    auto make = [&](const char* title, int index, void (ArchiveVC::*action)()) {
        auto button = Button::create(ButtonType::Custom, {10, y0 + index * (m + 10), bounds.width() - 20, m});
        button->setTitle(L(title), ControlState::Normal);
        button->setTitleColor(Color::whiteColor(), ControlState::Normal);
        // A missing image leaves the button's default background for that state.
        if (normal) button->setBackgroundImage(normal->stretchableImage(10, 10), ControlState::Normal);
        if (pushed) button->setBackgroundImage(pushed->stretchableImage(10, 10), ControlState::Highlighted);
        button->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
        // The buttons stay hidden until the first drop adds a row.
        button->setHidden(true);
        button->addTarget(self, action, ControlEvent::TouchUpInside);
        v->addSubview(button);
        return button;
    };
    btnCreate_ = make("Create Archive", 0, &ArchiveVC::btnCreateClick);
    btnCreateWithPassword_ = make("Create Archive With Password", 1, &ArchiveVC::btnCreateWithPasswordClick);
    btnCancel_ = make("Cancel", 2, &ArchiveVC::btnCancelClick);
}

// One switch serves both faces: the list and buttons show exactly when the help label hides.
void ArchiveVC::showCollectingFace(bool collecting)
{
    if (tableView_) tableView_->setHidden(!collecting);
    for (const auto& button : {btnCreate_, btnCreateWithPassword_, btnCancel_})
        if (button) button->setHidden(!collecting);
    if (helpLabel_) helpLabel_->setHidden(collecting);
}

void ArchiveVC::filesDidDrag(const Notification&)
{
    auto& clipboard = ClipboardManager::sharedManager();
    // Only drops from local folders are collected; files() is read before the clear below.
    if (clipboard.source() == FileSourceKind::LocalFolders) collect(clipboard.files());
    // Every drop is cleared away, also one from another store.
    clipboard.clear();
}

void ArchiveVC::collect(const FileSet& dropped)
{
    // A lone archive is handed on only when the zone is empty; once files are collected, a .zip
    // joins the list like any other file.
    if (files_.empty() && dropped.size() == 1 && handOnArchive(*dropped.begin())) return;
    bool added = false;
    for (const auto& file : dropped) {
        // Duplicates are judged by display name alone, so a second "a.txt" from another folder is
        // skipped.
        const bool named = std::any_of(files_.begin(), files_.end(), [&](const std::shared_ptr<FileObject>& held) {
            return held->displayName() == file->displayName();
        });
        if (named) continue;
        files_.push_back(file);
        added = true;
    }
    // A drop that adds nothing leaves the face as it was.
    if (!added) return;
    showCollectingFace(true);
    // The table reloads after the collecting face is shown, so the new rows appear in a visible
    // table.
    tableView_->reloadData();
}

bool ArchiveVC::handOnArchive(const std::shared_ptr<FileObject>& file)
{
    // A folder named like an archive is collected like any folder.
    if (!file || file->isFolder()) return false;
    const std::string extension = FileVC::lowercasedExtension(*file);
    const char* name = extension == "zip" ? UNZIP_NOTIFICATION : extension == "rar" ? UNRAR_NOTIFICATION : nullptr;
    // Any extension other than zip or rar leaves the file to be collected.
    if (!name) return false;
    auto& center = NotificationCenter::defaultCenter();
    // Browsers observe these notices only while on screen on an iPad and able to work with
    // archives. With no observer the file is still consumed (true), so it never joins the list.
    if (center.observerCount(name) == 0) {
        showQuickMessage("Could not unarchive");
        return true;
    }
    UserInfo info;
    info.set(FILE_KEY, file);
    center.post(name, static_cast<const BasicVC*>(this), std::move(info));
    return true;
}

void ArchiveVC::btnCancelClick()
{
    showCollectingFace(false);
    files_.clear();
    if (tableView_) tableView_->reloadData();
}

void ArchiveVC::btnCreateClick()
{
    create(false);
}

void ArchiveVC::btnCreateWithPasswordClick()
{
    create(true);
}

void ArchiveVC::create(bool withPassword)
{
    auto& center = NotificationCenter::defaultCenter();
    // With no taker, the list and the collecting face stay as they are.
    if (center.observerCount(ZIP_NOTIFICATION) == 0) {
        showQuickMessage("Could not create archive");
        return;
    }
    FileSet set;
    for (const auto& file : files_) set.insert(file);
    UserInfo info;
    info.set(FILE_KEY, std::move(set));
    // Only whether a password is wanted travels in the notice; no password is asked for here.
    info.set(PASSWORD_KEY, withPassword);
    // Keeps this screen alive should a taker change the detail pane while the notice is delivered.
    auto keep = sharedController();
    center.post(ZIP_NOTIFICATION, static_cast<const BasicVC*>(this), std::move(info));
    // Runs after the post, so the taker already holds its copy of the list when the zone empties.
    btnCancelClick();
}

void ArchiveVC::showQuickMessage(const char* text)
{
    // appDelegate_ is held weakly; once it is gone, no message is shown.
    if (auto app = appDelegate_.lock()) app->showQuickMesage(L(text));
}

std::shared_ptr<TableViewCell> ArchiveVC::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier(entryCellIdentifier);
    if (!cell) {
        cell = TableViewCell::create(TableViewCellStyle::Default, entryCellIdentifier);
        // Clear, so that the white names stand on the zone's dark background picture.
        cell->setBackgroundColor(Color::clear());
        cell->textLabel()->setTextColor(Color::whiteColor());
    }
    // The row is checked against files_ before the list is read.
    if (indexPath.row >= 0 && indexPath.row < int(files_.size()))
        cell->textLabel()->setText(visibleName(files_[size_t(indexPath.row)]->displayName()));
    return cell;
}

void ArchiveVC::tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                                            const IndexPath& indexPath)
{
    // Other editing styles and rows outside the list are ignored.
    if (style != TableViewCellEditingStyle::Delete || indexPath.row < 0 || indexPath.row >= int(files_.size())) return;
    // The record is erased before the row is deleted, so the row count the table asks for already
    // matches.
    files_.erase(files_.begin() + indexPath.row);
    table.deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Fade);
    // Deleting the last row returns the zone to its empty face.
    if (files_.empty()) btnCancelClick();
}

} // namespace morvelt
