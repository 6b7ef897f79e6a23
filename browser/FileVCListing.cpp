// The listing: its views (table, background, pull-to-refresh, free space, the empty-folder view with the
// add buttons), the table's data source and delegate, the navigation bar's texts, icons, and the name
// and size rules.
#include "browser/FileVC.h"

#include "shell/AppDelegate.h"
#include "shell/FileCell.h"
#include "shell/NavBar.h"
#include "shell/ToolBar.h"

#include "core/FileObject.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/VisibleName.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace morvelt {

// Both the background and the table start right of the tool bar when this is the master pane, and
// at the left edge otherwise; in both cases they are the tool bar's width narrower than the view.
// The height leaves out the nav bar and both image strips. For example, a view 768 wide with a
// 60-wide tool bar gives w = 708.
void FileVC::initTable()
{
    auto v = view();
    const Size size = v->bounds().size;
    const double x = isMaster() ? toolBar_->frame().width() : 0;
    const double y = navBar_->frame().y() + navBar_->frame().height();
    const double w = size.width - toolBar_->frame().width();
    const double h =
        size.height - navBar_->frame().height() - imgViewBottom_->frame().height() - imgViewTop_->frame().height();

    auto background = ImageView::create({x, y, w, h});
    background->setImage(Image::named("tableBg.png"));
    background->setAutoresizingMask(Autoresizing::FlexibleSize);
    // Index 0 puts the background below every other subview, so the table and the labels draw over
    // it.
    v->insertSubview(background, 0);

    // The table stops 44 short of the background's bottom, and the free-space label fills that
    // strip at y + h - 44.
    tableView_ = TableView::create({x, y, w, h - 44}, TableViewStyle::Plain);
    // The browser itself is the data source, the delegate and the refresh target, so all three are
    // handed the same shared instance.
    auto self = sharedFileVC();
    tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setAutoresizingMask(Autoresizing::FlexibleSize);
    // Several rows can be selected at once; selectedFiles_ follows the select and deselect
    // callbacks row by row.
    tableView_->setAllowsMultipleSelection(true);
    tableView_->setBackgroundColor(Color::clear());
    v->addSubview(tableView_);

    // The table holds the control as one of its subviews.
    auto refresh = RefreshControl::create();
    refresh->addTarget(self, &FileVC::handleRefresh, ControlEvent::ValueChanged);
    tableView_->addSubview(refresh);

    freeSpaceLabel_ = Label::create({x, y + h - 44, w, 44});
    // A flexible top margin keeps the label pinned to the bottom strip when the view grows or
    // shrinks.
    freeSpaceLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    freeSpaceLabel_->setBackgroundColor(Color::clear());
    freeSpaceLabel_->setTextAlignment(TextAlignment::Center);
    v->addSubview(freeSpaceLabel_);
}

// Each button takes the size of the background image, divided by 1.5 off the iPad; a 90 x 60
// image, for example, gives 60 x 40 buttons.
void FileVC::initAddFilesBtnsView()
{
    auto background = Image::named("newBtnBg.png");
    Size size = background->size();
    if (!Device::current().isPad()) size = {size.width / 1.5, size.height / 1.5};
    const double bw = size.width, bh = size.height;

    // The view is three buttons wide plus two 5-point gaps, so the buttons sit at x = 0, bw + 5
    // and 2 * bw + 10.
    addFilesBtnsView_ = View::create({0, 0, 3 * bw + 10, bh});
    struct Entry {
        const char* image;
        const char* pushed;
        void (FileVC::*action)(Button&);
    };
    // Each entry pairs an icon with its pushed icon and the handler its button calls; the loop
    // below expects exactly three entries.
    const Entry entries[] = {
        {"txtIcon.png", "txtIconPush.png", &FileVC::newDocBtnClick},
        {"imageIcon.png", "imageIconPush.png", &FileVC::newImgBtnClick},
        {"photoIcon.png", "photoIconPush.png", &FileVC::newPhotoBtnClick},
    };
    auto self = sharedFileVC();
    for (int i = 0; i < 3; ++i) {
        auto button = Button::create(ButtonType::Custom, {i * (bw + 5), 0, bw, bh});
        button->setBackgroundImage(background, ControlState::Normal);
        button->setBackgroundImage(Image::named("newBtnBgPush.png"), ControlState::Highlighted);
        button->setImage(Image::named(entries[i].image), ControlState::Normal);
        button->setImage(Image::named(entries[i].pushed), ControlState::Highlighted);
        button->addTarget(self, entries[i].action, ControlEvent::TouchUpInside);
        addFilesBtnsView_->addSubview(button);
    }
}

// The view is rebuilt on every call: the old one leaves its superview first, and the new one takes
// the table's current frame so it covers the same area.
void FileVC::initEmptyFolderView()
{
    if (emptyFolderView_) emptyFolderView_->removeFromSuperview();
    emptyFolderView_ = View::create(tableView_->frame());
    emptyFolderView_->setAutoresizingMask(Autoresizing::FlexibleSize);
    const double W = emptyFolderView_->frame().width(), H = emptyFolderView_->frame().height();

    // On the iPad the picture is a 200 square at y = 200, centred; elsewhere it is a 100 square
    // centred at a fifth of the height.
    const Rect pictureFrame =
        Device::current().isPad() ? Rect{W / 2 - 100, 200, 200, 200} : Rect{W / 2 - 50, H / 5, 100, 100};
    auto picture = ImageView::create(pictureFrame);
    picture->setImage(Image::named("folderBgImage.png"));
    picture->setContentMode(ContentMode::ScaleToFill);
    picture->setAutoresizingMask(Device::current().isPad()
                                     ? Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin
                                     : Autoresizing::FlexibleMargins);
    const double s = pictureFrame.width();
    // The folder-name label lies inside the picture, inset 10 on each side and as tall as the
    // picture, and it shrinks its font to fit.
    emptyFolderLabel_ = Label::create({10, 0, s - 20, s});
    emptyFolderLabel_->setBackgroundColor(Color::clear());
    emptyFolderLabel_->setTextColor(Color::whiteColor());
    emptyFolderLabel_->setTextAlignment(TextAlignment::Center);
    emptyFolderLabel_->setAdjustsFontSizeToFitWidth(true);
    picture->addSubview(emptyFolderLabel_);
    emptyFolderView_->addSubview(picture);

    // The caption sits at y = 450 on the iPad and at two thirds of the height elsewhere. With H =
    // 480, for example, Y = 320, and the buttons start at 320 + 30 + 24 = 374.
    const double Y = Device::current().isPad() ? 450 : H / 3 * 2;
    auto label = Label::create({0, Y, W, 30});
    label->setText(L("No files. Add new"));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    label->setAutoresizingMask(Device::current().isPad() ? Autoresizing::FlexibleWidth
                                                         : Autoresizing::FlexibleWidth |
                                       Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin);
    emptyFolderView_->addSubview(label);

    // The buttons view is built once and then reused; only its frame and resizing mask change
    // here.
    if (!addFilesBtnsView_) initAddFilesBtnsView();
    const Size buttons = addFilesBtnsView_->frame().size;
    addFilesBtnsView_->setFrame({W / 2 - buttons.width / 2, Y + 30 + H / 20, buttons.width, buttons.height});
    addFilesBtnsView_->setAutoresizingMask(Device::current().isPad()
                                               ? Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin
                                               : Autoresizing::FlexibleMargins | Autoresizing::FlexibleHeight);
    // Adding takes the buttons out of the add-file dialog when they are there.
    emptyFolderView_->addSubview(addFilesBtnsView_);

    view()->addSubview(emptyFolderView_);
}

std::optional<FileVC::FileList> FileVC::filesFromCurrentFolderWithProgress()
{
    // The overlay stays up until reloadFiles hides it, which happens only once a list has arrived.
    if (auto app = appDelegate_.lock()) app->showProgressHUDWithText(L("Loading"), weak_from_this());
    return filesFromCurrentFolder();
}

void FileVC::reloadFiles()
{
    if (!isViewLoaded() || !tableView_) return;
    auto self = sharedFileVC(); // a store's answer must not end the browser in the middle
    // The list is fetched first. When it arrives, the nav bar and the overlay are updated, the old
    // selection is dropped because its rows may no longer exist, and then the table or the
    // empty-folder view is shown.
    currentFileList_ = filesFromCurrentFolderWithProgress();
    // None: the store is still loading and calls again; the overlay stays up meanwhile.
    if (!currentFileList_) return;

    updateNavBar();
    if (auto app = appDelegate_.lock()) app->hideProgressHUD(weak_from_this());
    selectedFiles_.clear();
    selectedFilesDidModify();

    if (!currentFileList_->empty()) {
        if (emptyFolderView_) emptyFolderView_->setHidden(true);
        tableView_->setHidden(false);
        tableView_->reloadData();
    } else {
        // An empty folder rebuilds the empty-folder view so it matches the table's current frame,
        // then writes the folder's visible name into its label.
        initEmptyFolderView();
        emptyFolderLabel_->setText(currentFolder_ ? visibleName(currentFolder_->displayName()) : std::string());
        tableView_->setHidden(true);
        emptyFolderView_->setHidden(false);
    }

    const auto free = freeSpace();
    // With no free-space figure the label is emptied, so an old figure does not stay on screen.
    freeSpaceLabel_->setText(free ? L("Free") + ": " + stringFromFileSize(*free) : std::string());
}

// The cut-offs are at 1023, not 1024. So 1023 bytes gives "0.00 KB", and 1,048,575 bytes gives kb
// = 1023, which passes on to mb = 0.999 and prints "1.00 MB". Negative sizes print as bytes.
std::string FileVC::stringFromFileSize(int64_t size)
{
    char text[64];
    if (size < 1023) {
        std::snprintf(text, sizeof text, "%lli bytes", static_cast<long long>(size));
        return text;
    }
    // Whole kilobytes first (integer division), so the KB figure always ends in ".00".
    const double kb = double(size / 1024);
    if (kb < 1023.0) {
        std::snprintf(text, sizeof text, "%.2lf KB", kb);
        return text;
    }
    const double mb = kb / 1024.0;
    if (mb < 1023.0) {
        std::snprintf(text, sizeof text, "%.2lf MB", mb);
        return text;
    }
    std::snprintf(text, sizeof text, "%.2lf GB", mb / 1024.0);
    return text;
}

bool FileVC::isFileNameInCurrentFolder(const std::string& name) const
{
    // Returns false when no list is loaded. Names are compared exactly, so case matters, and null
    // entries are skipped.
    if (!currentFileList_) return false;
    return std::any_of(currentFileList_->begin(), currentFileList_->end(),
                       [&](const auto& file) { return file && file->displayName() == name; });
}

std::string FileVC::duplicateName(const std::string& name, bool copy)
{
    // Only names already in the current folder count as taken here.
    return duplicateName(name, copy, {});
}

namespace {

// The longest name a file system takes, in bytes.
constexpr size_t maxNameBytes = 255;
// What a number adds to a name: a blank and up to ten digits.
constexpr size_t numberBytes = 11;

// `name` with the end of its stem cut off (never inside a UTF-8 sequence) so that it and `room` more bytes
// fit in a name; the extension stays.
std::string fittedName(const std::string& name, size_t room)
{
    // A name that already leaves room bytes free is returned unchanged.
    if (name.size() + room <= maxNameBytes) return name;
    const std::string extension = Path::pathExtension(name);
    const std::string stem = Path::stringByDeletingPathExtension(name);
    // The extra byte is the dot in front of the extension.
    const size_t extensionBytes = extension.empty() ? 0 : extension.size() + 1;
    // One byte is kept back for the shortest stem there can be.
    if (extensionBytes + room + 1 > maxNameBytes) return name; // no stem would fit: left to fail
    // With a 300-byte stem, "txt" and room 11, keep = min(300, 255 - 11 - 4) = 240. If stem[240]
    // is a UTF-8 continuation byte, keep steps back until the cut falls on a character boundary.
    size_t keep = std::min(stem.size(), maxNameBytes - room - extensionBytes);
    while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    return stem.substr(0, keep) + (extension.empty() ? "" : "." + extension);
}

} // namespace

std::string FileVC::duplicateName(const std::string& name, bool copy, const std::set<std::string>& alsoTaken)
{
    // A candidate is taken if the caller reserved it or if the current folder already has it.
    auto taken = [&](const std::string& candidate) {
        return alsoTaken.count(candidate) != 0 || isFileNameInCurrentFolder(candidate);
    };
    // The name is first shortened to leave room for a number, then Path::numberedName is given the
    // taken test to pick a free one.
    if (!copy) return Path::numberedName(fittedName(name, numberBytes), taken);
    // Copy names are tried one attempt at a time, and the loop ends only when a candidate is free.
    for (int attempt = 1;; ++attempt)
        if (std::string candidate = copyName(name, attempt); !taken(candidate)) return candidate;
}

std::string FileVC::copyName(const std::string& name, int attempt)
{
    // The copy name is the localized prefix plus the name, cut to fit the byte limit.
    const std::string copy = fittedName(L("Copy of File") + " " + name, 0);
    // The first attempt has no number; attempt n is numbered n - 1, so attempt 3 gives the copy
    // name with 2.
    return attempt <= 1 ? copy : Path::numberedName(fittedName(copy, numberBytes), attempt - 1);
}

// For "Report 7.txt" the stem is "Report 7" and the digits are "7", so the result is
// Path::numberedName("Report.txt", 8). "Report.txt" has no blank and is numbered 1.
std::string FileVC::nextNumberedName(const std::string& name)
{
    const std::string stem = Path::stringByDeletingPathExtension(name);
    const size_t blank = stem.find_last_of(' ');
    const std::string digits = blank == std::string::npos ? std::string() : stem.substr(blank + 1);
    // The digit run must be 1 to 9 characters long, which keeps std::stol within range.
    const bool numbered = !digits.empty() && digits.size() < 10 &&
        std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!numbered) return Path::numberedName(fittedName(name, numberBytes), 1);
    const std::string extension = Path::pathExtension(name);
    return Path::numberedName(stem.substr(0, blank) + (extension.empty() ? "" : "." + extension),
                              std::stol(digits) + 1);
}

void FileVC::updateNavBar()
{
    if (!navBar_) return;
    // The title shows the current folder's visible name, or nothing when there is no folder.
    navBar_->setLabelText(currentFolder_ ? visibleName(currentFolder_->displayName()) : std::string());
    std::string trail;
    // The sub-label joins the breadcrumbs' display names with "/"; crumbs A and B, for example,
    // give "A/B".
    for (const auto& crumb : breadcrumbs_) {
        if (!trail.empty()) trail += "/";
        trail += crumb->displayName();
    }
    navBar_->setSubLabelText(trail);
}

const std::vector<std::string>& FileVC::fileTypeIconExtensions()
{
    // The list is built once. Each lowercase extension here has a matching "<ext>Icon" image.
    static const std::vector<std::string> extensions = {
        "txt", "rtf", "pdf",  "doc", "docx", "xls", "xlsx", "csv",  "ppt", "pptx", "html", "htm", "xml", "zip",
        "rar", "jpg", "jpeg", "png", "gif",  "bmp", "tif",  "tiff", "mp3", "wav",  "m4a",  "mp4", "mov", "avi",
    };
    return extensions;
}

std::string FileVC::lowercasedExtension(const FileObject& file)
{
    // "Photo.JPG", for example, gives "jpg".
    std::string extension = Path::pathExtension(file.displayName());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

ImageRef FileVC::iconForFile(const FileObject& file)
{
    const std::string extension = lowercasedExtension(file);
    // Only the file-type icons: the images also hold "folderIcon", "dropboxIcon" and the like, which
    // "Taxes.folder" or "x.dropbox" must not show.
    const auto& known = fileTypeIconExtensions();
    if (std::find(known.begin(), known.end(), extension) != known.end()) {
        auto icon = Image::named(extension + "Icon");
        // An extension on the list whose image turns out empty still falls back to the default
        // icon.
        if (!icon->isEmpty()) return icon;
    }
    return Image::named("defaultIcon");
}

std::shared_ptr<FileObject> FileVC::fileAtRow(int row) const
{
    // Returns null when no list is loaded or the row is out of range; callers treat null as
    // nothing to do.
    if (!currentFileList_ || row < 0 || row >= int(currentFileList_->size())) return nullptr;
    return (*currentFileList_)[size_t(row)];
}

int FileVC::tableViewNumberOfRowsInSection(TableView&, int)
{
    // The table has no rows until a list has been loaded.
    return currentFileList_ ? int(currentFileList_->size()) : 0;
}

std::shared_ptr<TableViewCell> FileVC::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    static const std::string identifier = "Cell";
    // A reused cell is taken when one is free, otherwise a new one is made; a row with no file
    // gets the bare cell.
    auto cell = std::dynamic_pointer_cast<FileCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = FileCell::create(0, identifier);

    auto file = fileAtRow(indexPath.row);
    if (!file) return cell;
    cell->fileLabel()->setText(visibleName(file->displayName()));
    cell->icon()->setImage(file->isFolder() ? Image::named("folderIcon.png") : iconForFile(*file));

    // A new accessory button is made on every call, over the icon's frame, and it replaces the
    // cell's old one. Taps inside it are left alone by the tap gesture.
    auto button = Button::create(ButtonType::Custom, cell->icon()->frame());
    if (file->isFolder()) {
        button->setBackgroundImage(Image::named("folderAccessoryBtn.png"), ControlState::Normal);
        button->setBackgroundImage(Image::named("folderAccessoryBtnPush.png"), ControlState::Highlighted);
    } else {
        button->setBackgroundImage(Image::named("fileAccessoryBtn.png"), ControlState::Normal);
        button->setBackgroundImage(Image::named("fileAccessoryBtnPush.png"), ControlState::Highlighted);
    }
    button->addTarget(sharedFileVC(), &FileVC::accessoryBtnClicked, ControlEvent::TouchUpInside);
    cell->setAccessoryView(button);
    // Every cell comes back unselected.
    cell->setSelected(false);
    return cell;
}

void FileVC::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto file = fileAtRow(indexPath.row);
    if (!file) return;
    // The file is added to the selection and the tool bar is refreshed before any preview is
    // shown.
    selectedFiles_.insert(file);
    selectedFilesDidModify();
    if (canPreviewFile()) {
        // On the iPhone the preview view is shown first and the nav bar takes the file's name; on
        // the iPad the preview opens in place.
        if (!Device::current().isPad()) {
            showPreviewOnPhone();
            navBar_->setLabelText(visibleName(file->displayName()));
        }
        preview(file);
    }
}

void FileVC::tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    if (auto file = fileAtRow(indexPath.row)) selectedFiles_.erase(*file);
    // The tool bar is refreshed even when the row has no file.
    selectedFilesDidModify();
}

void FileVC::deselectAllRows()
{
    if (!tableView_) return;
    tableView_->setAllowsMultipleSelection(true);
    // Each row is deselected with animation. The set and the tool bar are then cleared once,
    // whatever the table's callbacks did along the way.
    const int count = tableView_->numberOfRowsInSection(0);
    for (int row = 0; row < count; ++row) tableView_->deselectRowAtIndexPath(IndexPath::forRow(row, 0), true);
    selectedFiles_.clear();
    selectedFilesDidModify();
}

} // namespace morvelt
