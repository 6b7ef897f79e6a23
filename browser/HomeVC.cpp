/*
 * Builds the home list of places and opens the one the user picks. Both table sections come from
 * one fixed row table: section 0 holds the seven places and section 1 the camera roll, and rowAt
 * looks rows up for drawing and for selection. A store row asks the application's screen maker for
 * a browser on a fresh root record and pushes it. The XFolder row instead presents a passcode
 * sheet with this screen as its delegate, whose callbacks either set a new passcode in two passes
 * or check the stored one before pushing the XFolder.
 */
#include "browser/HomeVC.h"

#include "browser/XFolderVC.h"
#include "shell/AppDelegate.h"
#include "shell/ScreenMaker.h"
#include "shell/TQRSplitViewController.h"

#include "core/FileObject.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PasscodePanel.h"
#include "platform/services/PasscodeViewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <array>
#include <charconv>

namespace morvelt {

namespace {

// One place row: its label, which goes through L, its cell images, and the kind that decides how
// openStore builds the root record.
struct HomeRow {
    const char* text;
    const char* image;
    const char* highlightedImage;
    FileSourceKind kind;
};

// Section 0 in display order; rows 0 to 2 share the LocalFolders kind, so the selection handler
// and openStore tell them apart by row index.
constexpr std::array<HomeRow, 7> placeRows = {{
    {"My Files", "folderIcon", "folderIconPush", FileSourceKind::LocalFolders},
    {"XFolder", "folderIcon", "folderIconPush", FileSourceKind::LocalFolders},
    {"Inbox", "folderIcon", "folderIcon", FileSourceKind::LocalFolders},
    {"Dropbox", "dropboxIcon", "dropboxIconPush", FileSourceKind::Dropbox},
    {"Box", "boxnetIcon", "boxnetIconPush", FileSourceKind::Box},
    {"Yandex Disk", "yandexIcon", "yandexIconPush", FileSourceKind::YandexDisk},
    {"Google Drive", "googleIcon", "googleIconPush", FileSourceKind::GoogleDrive},
}};
constexpr HomeRow cameraRow = {"Camera Roll", "photoIcon", "photoIconPush", FileSourceKind::PhotoLibrary};

// Maps a table position to its row, or null outside the two sections, e.g. section 0 row 7 or
// section 1 row 1.
const HomeRow* rowAt(const IndexPath& indexPath)
{
    if (indexPath.section == 0 && indexPath.row >= 0 && indexPath.row < int(placeRows.size()))
        return &placeRows[size_t(indexPath.row)];
    if (indexPath.section == 1 && indexPath.row == 0) return &cameraRow;
    return nullptr;
}

constexpr const char* homeCellIdentifier = "Cell";
constexpr const char* mismatchText = "Passcode did not match. Try again.";

// Reads the whole string as a decimal int32: "1234" gives 1234, while "", "12a", " 12" or a value
// beyond the int32 range give nothing, since both a parse error and an unread tail are rejected.
std::optional<int32_t> parsePasscode(const std::string& text)
{
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::shared_ptr<HomeVC> HomeVC::create(bool isMaster)
{
    auto home = std::make_shared<HomeVC>();
    home->setIsMaster(isMaster);
    return home;
}

HomeVC::HomeVC() : BasicVC(NavBarStyles::Subtitled, false) {}

HomeVC::~HomeVC()
{
    clean();
}

void HomeVC::initTable()
{
    auto v = view();
    // The table fills the view below the bar, its height being the view's minus the bar and both
    // border images, so navBar_, imgViewTop_ and imgViewBottom_ must exist here; viewDidLoad calls
    // this only after BasicVC::viewDidLoad.
    const double y = navBar_->frame().y() + navBar_->frame().height();
    const Rect frame{0, y, v->bounds().width(),
                     v->bounds().height() - navBar_->frame().height() - imgViewTop_->frame().height() -
                         imgViewBottom_->frame().height()};
    // The background goes in first, so the clear table added above it lets it show through.
    tableBg_ = ImageView::create(Image::named("tableBg"));
    tableBg_->setFrame(frame);
    tableBg_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->addSubview(tableBg_);

    table_ = TableView::create(frame, TableViewStyle::Grouped);
    // The table takes this screen as data source and delegate through the shared pointer from
    // sharedController.
    auto self = std::static_pointer_cast<HomeVC>(sharedController());
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    table_->setBackgroundColor(Color::clear());
    table_->setBackgroundView(nullptr);
    v->addSubview(table_);
}

void HomeVC::customizeInterface()
{
    setImageBorder(Image::named("folderBorder"));
    navBar_->setBackgroundImage(Image::named("navBarBG"));
    navBar_->setIconImage(Image::named("homeNavBarIcon"));
    navBar_->setViewModeButtonImage(Image::named("listBtnFolder"));
    navBar_->setSettingsButtonImage(Image::named("settingsBtnFolder"));
    navBar_->setLabelTextColor(Color::rgba(1, 0.5, 0)); // the platform's orange
    navBar_->setLabelText("Morvelt (2.0)");
    navBar_->setSubLabelText(L("Home"));
}

void HomeVC::viewDidLoad()
{
    BasicVC::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    initTable();
    customizeInterface();
}

void HomeVC::viewWillAppear(bool animated)
{
    BasicVC::viewWillAppear(animated);
    if (table_) table_->reloadData();
}

void HomeVC::viewDidUnload()
{
    clean();
    BasicVC::viewDidUnload();
}

// Detaches data source and delegate before the table is dropped, so it stops calling back into
// this screen; a second call finds table_ empty and only resets it.
void HomeVC::clean()
{
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
        table_->removeFromSuperview();
    }
    table_.reset();
}

// TableViewDataSource

int HomeVC::tableViewNumberOfRowsInSection(TableView&, int section)
{
    switch (section) {
    case 0: return int(placeRows.size());
    case 1: return 1;
    default: return 0;
    }
}

std::shared_ptr<TableViewCell> HomeVC::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    // Cells are reused under one identifier; only a fresh cell gets the stretchable backgrounds
    // with 10-point caps, the clear label and the accessory image, which then stay with it through
    // reuse.
    auto cell = table.dequeueReusableCellWithIdentifier(homeCellIdentifier);
    if (!cell) {
        cell = TableViewCell::create(TableViewCellStyle::Subtitle, homeCellIdentifier);
        const EdgeInsets caps{10, 10, 10, 10};
        cell->setBackgroundView(ImageView::create(Image::named("cellBgHome")->resizableImage(caps)));
        cell->setSelectedBackgroundView(ImageView::create(Image::named("cellBgHomePush")->resizableImage(caps)));
        cell->textLabel()->setBackgroundColor(Color::clear());
        cell->textLabel()->setHighlightedTextColor(cell->textLabel()->textColor());
        cell->setAccessoryView(ImageView::create(Image::named("folderAccessoryBtn")));
    }
    // Text and images are set on every dequeue, so a recycled cell never keeps another row's
    // label.
    if (const HomeRow* row = rowAt(indexPath)) {
        cell->textLabel()->setText(L(row->text));
        cell->imageView()->setImage(Image::named(row->image));
        cell->imageView()->setHighlightedImage(Image::named(row->highlightedImage));
    }
    return cell;
}

// TableViewDelegate

void HomeVC::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    // Section 0 row 1 is the XFolder and goes through the passcode sheet; every other row, the
    // camera roll included, goes to openStore.
    if (indexPath.section == 0 && indexPath.row == 1) openXFolder();
    else openStore(indexPath);
}

void HomeVC::openStore(const IndexPath& indexPath)
{
    const HomeRow* row = rowAt(indexPath);
    auto app = appDelegate_.lock();
    // Without a row, a live application delegate or a screen maker nothing happens.
    if (!row || !app || !app->screenMaker()) return;
    // Each visit gets a fresh root record.
    std::shared_ptr<FileObject> root;
    switch (row->kind) {
    // Row 0 opens the documents folder; the only other LocalFolders row reaching here is row 2,
    // the inbox, since row 1 is handled by the selection handler.
    case FileSourceKind::LocalFolders: root = indexPath.row == 0 ? app->documents() : app->inbox(); break;
    case FileSourceKind::Dropbox:
        root = FileObject::folderWithPath("/");
        root->setDisplayName("Dropbox");
        break;
    case FileSourceKind::Box: root = FileObject::folderWithID("0", "Box"); break;
    case FileSourceKind::YandexDisk:
        root = FileObject::folderWithPath("/");
        root->setDisplayName(L("Yandex"));
        break;
    case FileSourceKind::GoogleDrive: root = FileObject::folderWithID("root", "Google"); break;
    // The camera roll lands here and reaches the maker with no root record.
    default: break;
    }
    // When the maker returns no screen, the row's localized name replaces the first %@ of the
    // message, e.g. "Box is not available yet", and the table is reloaded.
    auto screen = app->screenMaker()->browser(row->kind, root);
    if (!screen) {
        std::string message = L("%@ is not available yet");
        if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, L(row->text));
        app->showQuickMesage(message);
        if (table_) table_->reloadData();
        return;
    }
    screen->setIsMaster(isMaster());
    if (auto stack = navigationController()) stack->pushViewController(screen, true);
}

// The XFolder

Result<std::optional<int32_t>> HomeVC::storedPasscode()
{
    // The keychain comes first: its read error is passed on and a present value must parse; only
    // when it holds nothing is the user-defaults key consulted.
    auto stored = Keychain::shared()->read(passcodeKeychainItem);
    if (!stored) return stored.error();
    if (*stored) {
        auto number = parsePasscode(**stored);
        if (!number) return Error{"The stored passcode is damaged"};
        return std::optional<int32_t>(*number);
    }
    auto& defaults = UserDefaults::standardUserDefaults();
    // A missing legacy key means no passcode at all, a value rather than an error.
    if (!defaults.hasKey(legacyPasscodeKey)) return std::optional<int32_t>();
    auto legacy = defaults.integerForKey(legacyPasscodeKey);
    // A key that exists but does not read as an integer counts as damaged, like unparsable
    // keychain text.
    if (!legacy) return Error{"The stored passcode is damaged"};
    return std::optional<int32_t>(int32_t(*legacy));
}

void HomeVC::openXFolder()
{
    auto app = appDelegate_.lock();
    // The sheet is presented from the window's root controller; without an application, window or
    // root the row does nothing.
    auto window = app ? app->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    auto screen = PasscodeViewController::create(std::static_pointer_cast<HomeVC>(sharedController()));
    screen->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(screen, true);
    // On the iPad the sheet is resized to 320 by 240 and centred across the split view, e.g. at x
    // 512 for a 1024-point width, keeping its vertical centre; the flexible margins let resizing
    // move it rather than stretch it.
    if (!Device::current().isPad()) return;
    auto sheet = screen->presentationContainerView();
    auto split = app->splitVC();
    if (!sheet || !split) return;
    sheet->setAutoresizingMask(Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin);
    const Rect frame = sheet->frame();
    sheet->setFrame({frame.origin, {320, 240}});
    sheet->setCenter({split->view()->bounds().width() / 2, sheet->center().y});
}

void HomeVC::goToXFolder()
{
    auto app = appDelegate_.lock();
    auto stack = navigationController();
    if (!app || !stack) return;
    // Each entry makes a new XFolder screen on the application's XFolder folder, with this
    // screen's isMaster.
    stack->pushViewController(XFolderVC::create(app->xFolder(), isMaster()), true);
}

// PasscodeViewControllerDelegate

void HomeVC::passcodeViewControllerDidShowPanel(PasscodeViewController& screen, PasscodePanel& panel)
{
    screen.setTitle(L("Set Passcode"));
    // Tag 0 is the first panel and -320 the re-entry panel; the title reads "Set Passcode" even
    // while a stored passcode is being checked.
    if (panel.tag() == 0) panel.titleLabel()->setText(L("Enter a passcode"));
    else if (panel.tag() == -320) panel.titleLabel()->setText(L("Re-enter your passcode"));
}

bool HomeVC::passcodeViewControllerShouldTakeDigit(PasscodeViewController&, PasscodePanel& panel, int, int)
{
    // Any typed digit clears the summary, erasing the last attempt's message; digits are always
    // accepted.
    panel.summaryLabel()->setText("");
    return true;
}

bool HomeVC::passcodeViewControllerDidComplete(PasscodeViewController& screen, PasscodePanel& panel, int code)
{
    // Holds a shared reference to the passcode screen for the rest of the call, across the
    // dismissals below.
    auto keep = screen.sharedController();
    auto stored = storedPasscode();
    if (!stored) {
        // An unreadable keychain is not "no passcode": the XFolder stays shut.
        Log::line("HomeVC", "Could not read the passcode: " + stored.error().message);
        screen.clearPanel();
        screen.currentPanel()->summaryLabel()->setText(L("Passcode could not be read."));
        return false;
    }
    // First panel: with nothing stored the code is kept and the re-entry panel follows; a match
    // with the stored code closes the sheet and pushes the XFolder; any other code clears the
    // panel for another try.
    if (panel.tag() == 0) {
        if (!*stored) {
            xFolderPassword_ = code;
            screen.nextPanel();
        } else if (**stored == code) {
            screen.dismissViewController(false);
            goToXFolder();
        } else {
            screen.clearPanel();
            panel.summaryLabel()->setText(L(mismatchText));
        }
    } else if (panel.tag() == -320) {
        // Re-entry panel: a code unlike the first goes back with the mismatch message; a match is
        // written as decimal text, e.g. 4821 as "4821", and only a successful write opens the
        // XFolder.
        if (code != xFolderPassword_) {
            screen.previousPanel();
            screen.currentPanel()->summaryLabel()->setText(L(mismatchText));
        } else if (auto saved = Keychain::shared()->replace(passcodeKeychainItem, std::to_string(code)); !saved) {
            Log::line("HomeVC", "Could not store the passcode: " + saved.error().message);
            screen.previousPanel();
            screen.currentPanel()->summaryLabel()->setText(L("Passcode could not be saved. Try again."));
        } else {
            screen.dismissViewController(false);
            goToXFolder();
        }
    }
    // Every path returns false; panel changes and dismissal are done here through the screen's own
    // calls.
    return false;
}

void HomeVC::passcodeViewControllerDidCancel(PasscodeViewController& screen)
{
    screen.dismissViewController(true);
    if (table_) table_->reloadData();
}

} // namespace morvelt
