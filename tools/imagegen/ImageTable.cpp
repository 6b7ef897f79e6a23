/*
 * Holds the fixed list of images the generator draws, each an ImageSpec with a name, a size in
 * points, a drawing kind, an optional glyph, colour, variant, label text and a description.
 * buildTable assembles it from small tables of stores, button roles and file types, crossing
 * stores with roles and file types with extensions to form names. It then adds one-off entries for
 * bars, rows, dialogs, popovers and help marks. imageTable builds the list once on first use and,
 * in debug builds, asserts that names are unique; findImage looks an image up by name, with or
 * without ".png".
 */
#include "tools/imagegen/ImageTable.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <set>

// The entries below name only the fields that differ from ImageSpec's defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace morvelt::imagegen {

namespace {

// Sizes shared by many images, in points (the images are drawn at one pixel per point).
constexpr int toolButtonSide = 44; // the tool bar is 44 wide and its buttons square
constexpr int navButtonSide = 34; // icon, back button and custom button of the 44-high navigation bar
constexpr int listIconSide = 34; // the icon view of a list row, and the home list's row images
constexpr int checkBoxSide = 25; // its width places the row icon (2 x 25) and the tap column (50)
constexpr int capSide = 21; // buttons stretched with 10-point caps: 10 + 1 + 10

// One entry per store; buildTable gives each store 12 frame images named from suffix and prefix,
// so adding a row here adds 12 images.
struct Store {
    std::string suffix; // "Folder" in "addBtnFolder"
    std::string prefix; // "folder" in "folderBorder"
    std::string title; // for the descriptions
    Rgb color;
    Glyph glyph; // pictogram of its navigation-bar icon
    std::string letter; // letter in the cloud of a cloud store
};

// The order here is the order of the stores' entries in the table; the list is built on the first
// call and kept for the program's life.
const std::vector<Store>& stores()
{
    static const std::vector<Store> list = {
        {"Folder", "folder", "local folders", palette::folder, Glyph::Folder, ""},
        {"Camera", "camera", "the photo library", palette::camera, Glyph::Camera, ""},
        {"Dropbox", "dropbox", "Dropbox", palette::dropbox, Glyph::Cloud, "D"},
        {"Boxnet", "boxnet", "Box", palette::box, Glyph::Cloud, "B"},
        {"Yandex", "yandex", "Yandex Disk", palette::yandex, Glyph::Cloud, "Y"},
        {"Google", "google", "Google Drive", palette::google, Glyph::Cloud, "G"},
    };
    return list;
}

// A button drawn alike for every store; stem starts the image names and what is spliced into the
// descriptions.
struct Role {
    std::string stem; // "add" in "addBtnFolder"
    Glyph glyph;
    std::string what;
};

// Six roles, each giving one normal image per store plus shared BtnNormal and BtnDisabled images:
// 6 x 6 + 6 x 2 = 48 images.
const std::vector<Role>& toolRoles()
{
    static const std::vector<Role> list = {
        {"add", Glyph::Add, "Add button (plus)"},
        {"share", Glyph::Share, "Share button (tray with an arrow out)"},
        {"ccp", Glyph::Copy, "copy-and-paste button (two sheets)"},
        {"archive", Glyph::Archive, "Archive button (zipped box)"},
        {"delete", Glyph::Delete, "Delete button (bin)"},
        {"help", Glyph::Help, "Help button (question mark)"},
    };
    return list;
}

// Four roles, each giving one image per store and one shared BtnNormal image, with no disabled
// state: 4 x 6 + 4 = 28 images.
const std::vector<Role>& navRoles()
{
    static const std::vector<Role> list = {
        {"back", Glyph::Back, "back button (left chevron)"},
        {"list", Glyph::List, "view-mode button (list)"},
        {"settings", Glyph::Settings, "settings button (gear)"},
        {"preview", Glyph::Eye, "preview toggle (eye)"},
    };
    return list;
}

// Extensions that share an icon colour and kind; each extension still gets its own image, labelled
// with its upper-cased name.
struct FileType {
    std::vector<std::string> extensions;
    Rgb color;
    std::string kind;
};

// 28 extensions in all, so 28 file icons besides defaultIcon; an extension listed twice would give
// a duplicate name and trip the uniqueness assert.
const std::vector<FileType>& fileTypes()
{
    static const std::vector<FileType> list = {
        {{"txt", "rtf"}, {0x6C, 0x75, 0x7D}, "text"},
        {{"pdf"}, {0xD2, 0x32, 0x2D}, "PDF document"},
        {{"doc", "docx"}, {0x2F, 0x6B, 0xD8}, "word-processor document"},
        {{"xls", "xlsx", "csv"}, {0x1E, 0x8E, 0x4E}, "spreadsheet"},
        {{"ppt", "pptx"}, {0xD9, 0x55, 0x2B}, "presentation"},
        {{"html", "htm", "xml"}, {0xE6, 0x7E, 0x22}, "web page"},
        {{"zip", "rar"}, {0x8B, 0x5E, 0x34}, "archive"},
        {{"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff"}, {0x11, 0x99, 0xA6}, "picture"},
        {{"mp3", "wav", "m4a"}, {0xD6, 0x33, 0x84}, "sound"},
        {{"mp4", "mov", "avi"}, {0x6F, 0x42, 0xC1}, "video"},
    };
    return list;
}

// Works on a copy, byte by byte; the unsigned char cast keeps toupper defined for negative char
// values. "jpeg" gives "JPEG".
std::string upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Entries stay in the order they are added; nothing sorts them, and findImage returns the first
// name that matches.
std::vector<ImageSpec> buildTable()
{
    std::vector<ImageSpec> t;
    // Each ImageSpec is built with designated initializers, which must follow the field order of
    // ImageSpec's declaration; omitted fields keep their defaults, which is why that warning is
    // switched off above.
    auto add = [&](ImageSpec spec) { t.push_back(std::move(spec)); };

    // Screen frame of each store: border strips, navigation-bar icon and buttons, tool-bar buttons.
    for (const Store& s : stores()) {
        // An 8 x 5 strip in the store colour, such as "folderBorder" for the first store.
        add({.name = s.prefix + "Border",
             .width = 8,
             .height = 5,
             .kind = Kind::Border,
             .color = s.color,
             .shows = "border strip of the screens of " + s.title +
                 ", solid store colour (also the colour of their bar texts)"});
        // A badge with the store glyph; text is the store's letter, which is empty for the folder
        // and camera stores.
        add({.name = s.prefix + "NavBarIcon",
             .width = navButtonSide,
             .height = navButtonSide,
             .kind = Kind::Badge,
             .glyph = s.glyph,
             .color = s.color,
             .text = s.letter,
             .shows = "navigation-bar icon of " + s.title + " (badge in the store colour)"});
        // The name joins stem, "Btn" and suffix, as in "backBtnFolder"; each image takes the store
        // colour and the default variant.
        for (const Role& r : navRoles())
            add({.name = r.stem + "Btn" + s.suffix,
                 .width = navButtonSide,
                 .height = navButtonSide,
                 .kind = Kind::NavButton,
                 .glyph = r.glyph,
                 .color = s.color,
                 .shows = "navigation-bar " + r.what + " of " + s.title});
        // Named like the navigation buttons but sized for the tool bar, as in "deleteBtnCamera".
        for (const Role& r : toolRoles()) {
            // The Dropbox browser spells this one with a capital B.
            std::string suffix = (r.stem == "ccp" && s.suffix == "Dropbox") ? "DropBox" : s.suffix;
            add({.name = r.stem + "Btn" + suffix,
                 .width = toolButtonSide,
                 .height = toolButtonSide,
                 .kind = Kind::ToolButton,
                 .glyph = r.glyph,
                 .color = s.color,
                 .shows = "tool-bar " + r.what + " of " + s.title + ", normal"});
        }
    }

    // Tool-bar and navigation-bar states shared by every store.
    for (const Role& r : toolRoles()) {
        // Despite "Normal" in its name, this entry uses Variant::Pushed and palette::pushed; it is
        // the shared pushed look, named by role alone, as in "addBtnNormal".
        add({.name = r.stem + "BtnNormal",
             .width = toolButtonSide,
             .height = toolButtonSide,
             .kind = Kind::ToolButton,
             .glyph = r.glyph,
             .color = palette::pushed,
             .variant = Variant::Pushed,
             .shows = "tool-bar " + r.what + ", pushed and selected"});
        // The disabled state, shared by every store and drawn in palette::disabled.
        add({.name = r.stem + "BtnDisabled",
             .width = toolButtonSide,
             .height = toolButtonSide,
             .kind = Kind::ToolButton,
             .glyph = r.glyph,
             .color = palette::disabled,
             .variant = Variant::Disabled,
             .shows = "tool-bar " + r.what + ", disabled"});
    }
    // Navigation roles get only this shared pushed image; "backBtnNormal" is 34 square, like the
    // per-store buttons.
    for (const Role& r : navRoles())
        add({.name = r.stem + "BtnNormal",
             .width = navButtonSide,
             .height = navButtonSide,
             .kind = Kind::NavButton,
             .glyph = r.glyph,
             .color = palette::pushed,
             .variant = Variant::Pushed,
             .shows = "navigation-bar " + r.what + ", pushed and selected"});

    // Bars and backgrounds.
    add({.name = "navBarBG",
         .width = 16,
         .height = 44,
         .kind = Kind::NavBarBackground,
         .color = palette::line,
         .shows = "navigation-bar background, light, stretched across"});
    // Same size and kind as navBarBG, differing only in colour; both are 16 x 44 and stretched
    // sideways, while toolBarBG is 44 x 16 and stretched downward.
    add({.name = "archiveNavBarBg",
         .width = 16,
         .height = 44,
         .kind = Kind::NavBarBackground,
         .color = palette::archive,
         .shows = "navigation-bar background of the archive drop zone, green tint"});
    add({.name = "toolBarBG",
         .width = 44,
         .height = 16,
         .kind = Kind::ToolBarBackground,
         .color = palette::line,
         .shows = "tool-bar background, stretched down"});
    // The kind alone sets the look; no colour is given, so that field keeps its default.
    add({.name = "tableBg",
         .width = 16,
         .height = 128,
         .kind = Kind::TableBackground,
         .shows = "light backdrop behind lists and the photo grid, stretched"});
    add({.name = "archiveBg",
         .width = 16,
         .height = 128,
         .kind = Kind::DarkBackground,
         .shows = "dark backdrop of the archive drop zone, stretched"});
    // cellBg and selectedCellBg share kind and size; the selected one adds the pushed variant and
    // the selection colour.
    add({.name = "cellBg",
         .width = 16,
         .height = 44,
         .kind = Kind::CellBackground,
         .color = palette::white,
         .shows = "file row background: white with a hairline at the bottom"});
    add({.name = "selectedCellBg",
         .width = 16,
         .height = 44,
         .kind = Kind::CellBackground,
         .color = palette::selection,
         .variant = Variant::Pushed,
         .shows = "selected file row background: light blue"});
    // 24 = 10 + 4 + 10: caps of 10 on each side leave a 4-point centre to stretch.
    add({.name = "cellBgHome",
         .width = 24,
         .height = 24,
         .kind = Kind::CardBackground,
         .color = palette::white,
         .shows = "home-list row: white rounded card, caps of 10 on every side"});
    add({.name = "cellBgHomePush",
         .width = 24,
         .height = 24,
         .kind = Kind::CardBackground,
         .color = palette::selection,
         .variant = Variant::Pushed,
         .shows = "home-list row, highlighted: light blue rounded card"});

    // Screen icons that are no store's: home, the three detail-pane modes, the archive drop zone.
    add({.name = "homeNavBarIcon",
         .width = navButtonSide,
         .height = navButtonSide,
         .kind = Kind::Badge,
         .glyph = Glyph::House,
         .color = palette::folder,
         .shows = "home-list icon: house on orange"});
    // These mode badges reuse store colours at navButtonSide; previewModeIcon and the preview
    // navigation role both use Glyph::Eye.
    add({.name = "listModeIcon",
         .width = navButtonSide,
         .height = navButtonSide,
         .kind = Kind::Badge,
         .glyph = Glyph::Grid,
         .color = palette::folder,
         .shows = "\"Grid View\" mode: four squares on orange"});
    add({.name = "previewModeIcon",
         .width = navButtonSide,
         .height = navButtonSide,
         .kind = Kind::Badge,
         .glyph = Glyph::Eye,
         .color = palette::preview,
         .shows = "preview mode and preview pane icon: eye on teal"});
    // archiveModeIcon and archiveNavBarIcon have identical drawing fields and differ only in name
    // and description.
    add({.name = "archiveModeIcon",
         .width = navButtonSide,
         .height = navButtonSide,
         .kind = Kind::Badge,
         .glyph = Glyph::Archive,
         .color = palette::archive,
         .shows = "archive mode: zipped box on green"});
    add({.name = "archiveNavBarIcon",
         .width = navButtonSide,
         .height = navButtonSide,
         .kind = Kind::Badge,
         .glyph = Glyph::Archive,
         .color = palette::archive,
         .shows = "archive drop zone icon: zipped box on green"});

    // Home-list rows (also the pictures of the add buttons).
    auto storeIcon = [&](const std::string& name, Glyph glyph, Rgb color, const std::string& letter,
                         const std::string& what) {
        // Adds a plain image and a "Push" twin with the same fields apart from Variant::Pushed,
        // such as "folderIcon" and "folderIconPush"; the five calls below give 10 images.
        add({.name = name,
             .width = listIconSide,
             .height = listIconSide,
             .kind = Kind::StoreIcon,
             .glyph = glyph,
             .color = color,
             .text = letter,
             .shows = what});
        add({.name = name + "Push",
             .width = listIconSide,
             .height = listIconSide,
             .kind = Kind::StoreIcon,
             .glyph = glyph,
             .color = color,
             .variant = Variant::Pushed,
             .text = letter,
             .shows = what + ", pushed"});
    };
    // These stores are listed by hand rather than taken from stores(), so adding a store there
    // does not add its row icon here; the camera store gets photoIcon instead.
    storeIcon("folderIcon", Glyph::Folder, palette::folder, "", "orange folder (folder rows, local folders)");
    storeIcon("dropboxIcon", Glyph::Cloud, palette::dropbox, "D", "Dropbox: blue cloud with D");
    storeIcon("boxnetIcon", Glyph::Cloud, palette::box, "B", "Box: teal cloud with B");
    storeIcon("yandexIcon", Glyph::Cloud, palette::yandex, "Y", "Yandex Disk: red cloud with Y");
    storeIcon("googleIcon", Glyph::Cloud, palette::google, "G", "Google Drive: green cloud with G");
    // Like storeIcon, but draws Kind::Badge with no letter; the two calls give 4 images.
    auto badgeIcon = [&](const std::string& name, Glyph glyph, Rgb color, const std::string& what) {
        add({.name = name,
             .width = listIconSide,
             .height = listIconSide,
             .kind = Kind::Badge,
             .glyph = glyph,
             .color = color,
             .shows = what});
        add({.name = name + "Push",
             .width = listIconSide,
             .height = listIconSide,
             .kind = Kind::Badge,
             .glyph = glyph,
             .color = color,
             .variant = Variant::Pushed,
             .shows = what + ", pushed"});
    };
    badgeIcon("photoIcon", Glyph::Camera, palette::camera, "camera on purple (Camera Roll, new photo)");
    badgeIcon("imageIcon", Glyph::Picture, palette::preview, "picture on teal (new image from the photo library)");

    // File icons: "<extension>Icon", and "defaultIcon" for every other file.
    add({.name = "defaultIcon",
         .width = listIconSide,
         .height = listIconSide,
         .kind = Kind::FileIcon,
         .color = {0x9A, 0xA3, 0xAD},
         .shows = "file without an icon of its own: blank document"});
    // The name comes from the extension and the label is upper-cased, so "pdf" gives "pdfIcon"
    // labelled "PDF"; colour and kind come from the group.
    for (const FileType& type : fileTypes())
        for (const std::string& ext : type.extensions)
            add({.name = ext + "Icon",
                 .width = listIconSide,
                 .height = listIconSide,
                 .kind = Kind::FileIcon,
                 .color = type.color,
                 .text = upper(ext),
                 .shows = "." + ext + " file: " + type.kind + " document"});
    // Only txt has a pushed file icon; its colour literal repeats the txt group's colour in
    // fileTypes, so changing one leaves the other as it was.
    add({.name = "txtIconPush",
         .width = listIconSide,
         .height = listIconSide,
         .kind = Kind::FileIcon,
         .color = {0x6C, 0x75, 0x7D},
         .variant = Variant::Pushed,
         .text = "TXT",
         .shows = "text document, pushed (new text file button)"});

    // List rows.
    add({.name = "folderAccessoryBtn",
         .width = listIconSide,
         .height = listIconSide,
         .kind = Kind::RowButton,
         .glyph = Glyph::Chevron,
         .shows = "row button of a folder: round button with a right chevron"});
    add({.name = "folderAccessoryBtnPush",
         .width = listIconSide,
         .height = listIconSide,
         .kind = Kind::RowButton,
         .glyph = Glyph::Chevron,
         .variant = Variant::Pushed,
         .shows = "row button of a folder, pushed"});
    // Row buttons come as a folder pair and a file pair that differ only in glyph, each with a
    // Push twin.
    add({.name = "fileAccessoryBtn",
         .width = listIconSide,
         .height = listIconSide,
         .kind = Kind::RowButton,
         .glyph = Glyph::Open,
         .shows = "row button of a file: round button with an open arrow"});
    add({.name = "fileAccessoryBtnPush",
         .width = listIconSide,
         .height = listIconSide,
         .kind = Kind::RowButton,
         .glyph = Glyph::Open,
         .variant = Variant::Pushed,
         .shows = "row button of a file, pushed"});
    // Names are kept as spelled; the unticked box has no colour, and the ticked one uses
    // Variant::Pushed with palette::check, as the selected rows do.
    add({.name = "checkboxUNcheked",
         .width = checkBoxSide,
         .height = checkBoxSide,
         .kind = Kind::CheckBox,
         .shows = "empty check box"});
    add({.name = "checkboxCheked",
         .width = checkBoxSide,
         .height = checkBoxSide,
         .kind = Kind::CheckBox,
         .color = palette::check,
         .variant = Variant::Pushed,
         .shows = "ticked check box"});

    // Empty folder and add buttons.
    add({.name = "folderBgImage",
         .width = 200,
         .height = 200,
         .kind = Kind::FolderPicture,
         .color = palette::folder,
         .shows = "big orange folder of an empty folder (its name is written on it)"});
    // 66 is the full add-button size; at two thirds, a phone gets 44.
    add({.name = "newBtnBg",
         .width = 66,
         .height = 66,
         .kind = Kind::AddTile,
         .shows = "tile behind each add button (its size is the buttons' size; two thirds on a phone)"});
    add({.name = "newBtnBgPush",
         .width = 66,
         .height = 66,
         .kind = Kind::AddTile,
         .variant = Variant::Pushed,
         .shows = "tile behind an add button, pushed"});

    // Dialog.
    add({.name = "alertBg",
         .width = 8,
         .height = 8,
         .kind = Kind::Backdrop,
         .shows = "translucent black layer over the screen behind a dialog"});
    // 440 x 280 at full size; halved on a phone, that is 220 x 140.
    add({.name = "alertContentFolder",
         .width = 440,
         .height = 280,
         .kind = Kind::DialogBox,
         .color = palette::folder,
         .shows = "dialog box (its size is the box's size; half on a phone)"});
    add({.name = "textbox",
         .width = 352,
         .height = 70,
         .kind = Kind::TextBox,
         .shows = "white rounded field behind a dialog's text field or text view"});
    // capSide 21 = 10 + 1 + 10, so only a one-point centre stretches; the pushed twin changes the
    // fill colour and the variant.
    add({.name = "whiteBtn",
         .width = capSide,
         .height = capSide,
         .kind = Kind::FlatButton,
         .color = palette::white,
         .shows = "dialog button: white rounded, caps of 10"});
    add({.name = "whiteBtnPush",
         .width = capSide,
         .height = capSide,
         .kind = Kind::FlatButton,
         .color = {0xDD, 0xE2, 0xE8},
         .variant = Variant::Pushed,
         .shows = "dialog button, pushed"});

    // Popovers.
    add({.name = "ToolbarDarkPopoverBg",
         .width = 48,
         .height = 44,
         .kind = Kind::PopoverBackground,
         .color = {0x2F, 0x34, 0x3B},
         .shows = "dark popover panel with shadow; cap insets 10, 20, 20, 20"});
    // The arrow and the panel of one popover use the same colour literal, and so do the red pair
    // below.
    add({.name = "ToolbarDarkPopoverArrow",
         .width = 30,
         .height = 14,
         .kind = Kind::PopoverArrow,
         .color = {0x2F, 0x34, 0x3B},
         .shows = "dark popover arrow, pointing up"});
    add({.name = "ToolbarRedPopoverBg",
         .width = 48,
         .height = 44,
         .kind = Kind::PopoverBackground,
         .color = {0xB5, 0x2A, 0x25},
         .shows = "red popover panel with shadow (delete menu); cap insets 10, 20, 20, 20"});
    add({.name = "ToolbarRedPopoverArrow",
         .width = 30,
         .height = 14,
         .kind = Kind::PopoverArrow,
         .color = {0xB5, 0x2A, 0x25},
         .shows = "red popover arrow, pointing up"});
    // Popover buttons use capSide like the dialog buttons; the red normal one takes
    // palette::danger, while its pushed twin gives a literal.
    add({.name = "ToolbarDarkPopoverBtn",
         .width = capSide,
         .height = capSide,
         .kind = Kind::FlatButton,
         .color = {0x3A, 0x40, 0x48},
         .shows = "dark popover menu button, caps of 10"});
    add({.name = "ToolbarDarkPopoverBtnPush",
         .width = capSide,
         .height = capSide,
         .kind = Kind::FlatButton,
         .color = {0x5A, 0x63, 0x70},
         .variant = Variant::Pushed,
         .shows = "dark popover menu button, pushed"});
    add({.name = "ToolbarRedPopoverBtn",
         .width = capSide,
         .height = capSide,
         .kind = Kind::FlatButton,
         .color = palette::danger,
         .shows = "red popover menu button, caps of 10"});
    add({.name = "ToolbarRedPopoverBtnPush",
         .width = capSide,
         .height = capSide,
         .kind = Kind::FlatButton,
         .color = {0x93, 0x2A, 0x20},
         .variant = Variant::Pushed,
         .shows = "red popover menu button, pushed"});
    add({.name = "ToolbarDarkPopoverDivider",
         .width = 2,
         .height = 25,
         .kind = Kind::PopoverDivider,
         .shows = "divider between the buttons of a dark popover row"});
    // Stretched with caps of 10 like the capSide buttons, but drawn at the menu's full button size
    // of 150 x 36.
    add({.name = "NavBarPopoverBtn",
         .width = 150,
         .height = 36,
         .kind = Kind::FlatButton,
         .color = {0x3A, 0x40, 0x48},
         .shows = "view-mode menu button (its size is the menu's button size); caps of 10"});
    add({.name = "NavBarPopoverBtnPush",
         .width = 150,
         .height = 36,
         .kind = Kind::FlatButton,
         .color = {0x5A, 0x63, 0x70},
         .variant = Variant::Pushed,
         .shows = "view-mode menu button, pushed"});

    // Split view and archive drop zone.
    add({.name = "DividerBtn",
         .width = 40,
         .height = 40,
         .kind = Kind::DividerButton,
         .shows = "split-view divider button: dark disc with a left-right grip in its upper half"});
    // The same 200-point square as folderBgImage, drawn by a different kind.
    add({.name = "archiveImage",
         .width = 200,
         .height = 200,
         .kind = Kind::ArchivePicture,
         .color = palette::archive,
         .shows = "drop-zone picture: dashed square with an arrow into a zipped box"});

    // Help overlay.
    add({.name = "helpLandscapeIPad",
         .width = 1024,
         .height = 748,
         .kind = Kind::HelpBackground,
         .shows = "help backdrop, tablet landscape: dimmed screen, bars outlined"});
    // Each help backdrop's height is 20 less than the matching screen side: 1024 x 748 and 768 x
    // 1004 on the tablet, 480 x 300 and 320 x 460 on the phone.
    add({.name = "helpPortraitIPad",
         .width = 768,
         .height = 1004,
         .kind = Kind::HelpBackground,
         .shows = "help backdrop, tablet portrait"});
    add({.name = "helpLandscapeIPhone",
         .width = 480,
         .height = 300,
         .kind = Kind::HelpBackground,
         .shows = "help backdrop, phone landscape"});
    add({.name = "helpPortraitIPhone",
         .width = 320,
         .height = 460,
         .kind = Kind::HelpBackground,
         .shows = "help backdrop, phone portrait"});
    add({.name = "helpNavigation",
         .width = 44,
         .height = 44,
         .kind = Kind::HelpMark,
         .glyph = Glyph::Folder,
         .shows = "help: ring around the navigation icon (folder)"});
    // Marks around tool-bar buttons are 44 x 48, four points taller than helpNavigation's 44
    // square; each glyph matches its tool role.
    add({.name = "helpAdd",
         .width = 44,
         .height = 48,
         .kind = Kind::HelpMark,
         .glyph = Glyph::Add,
         .shows = "help: ring around the Add button"});
    add({.name = "helpShare",
         .width = 44,
         .height = 48,
         .kind = Kind::HelpMark,
         .glyph = Glyph::Share,
         .shows = "help: ring around the Share button"});
    add({.name = "helpCCP",
         .width = 44,
         .height = 48,
         .kind = Kind::HelpMark,
         .glyph = Glyph::Copy,
         .shows = "help: ring around the copy-and-paste button"});
    add({.name = "helpArchive",
         .width = 44,
         .height = 48,
         .kind = Kind::HelpMark,
         .glyph = Glyph::Archive,
         .shows = "help: ring around the Archive button"});
    add({.name = "helpDelete",
         .width = 44,
         .height = 48,
         .kind = Kind::HelpMark,
         .glyph = Glyph::Delete,
         .shows = "help: ring around the Delete button"});
    // helpAction and helpDivider carry no glyph; the arrow and the ring are drawn by kind alone.
    add({.name = "helpAction",
         .width = 100,
         .height = 48,
         .kind = Kind::HelpArrow,
         .shows = "help: arrow pointing right at a round row button"});
    add({.name = "helpDivider",
         .width = 60,
         .height = 60,
         .kind = Kind::HelpRing,
         .shows = "help: ring around the divider button (centred on the bottom edge)"});

    return t;
}

} // namespace

// Built once, on the first call; a function-local static is initialised exactly once even with
// concurrent callers, and the reference stays valid for the whole program.
const std::vector<ImageSpec>& imageTable()
{
    static const std::vector<ImageSpec> table = [] {
        std::vector<ImageSpec> t = buildTable();
        std::set<std::string> seen;
        for (const ImageSpec& spec : t) {
            // assert compiles away under NDEBUG, so release builds accept duplicate names, and
            // findImage then returns the first one.
            bool fresh = seen.insert(spec.name).second;
            assert(fresh && "image names are unique");
            (void)fresh;
        }
        return t;
    }();
    return table;
}

// A linear search by exact, case-sensitive name.
const ImageSpec* findImage(const std::string& name)
{
    std::string stem = name;
    // Strips one ".png" only when something comes before it: "folderIcon.png" looks up
    // "folderIcon", while ".png" alone is searched as it is.
    if (stem.size() > 4 && stem.ends_with(".png")) stem.resize(stem.size() - 4);
    const auto& t = imageTable();
    auto it = std::find_if(t.begin(), t.end(), [&](const ImageSpec& s) { return s.name == stem; });
    // Returns a pointer into the static table, valid for the program's life, or nullptr when no
    // entry matches.
    return it == t.end() ? nullptr : &*it;
}

} // namespace morvelt::imagegen
