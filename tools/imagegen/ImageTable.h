#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The one table of every image the application loads by name: its file name, pixel size and how it is
// drawn. The generator (imagegen) paints from it and the resource tests check the committed PNGs against
// it, so restyling or resizing an image is an edit here followed by scripts/gen-images.
namespace morvelt::imagegen {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The colours of the whole set. One colour per store; neutral greys for everything shared.
namespace palette {
inline constexpr Rgb folder{0xF2, 0x91, 0x00}; // local folders (My Files, Inbox, XFolder)
inline constexpr Rgb camera{0x9B, 0x4D, 0xCA}; // photo library
inline constexpr Rgb dropbox{0x2A, 0x7B, 0xE4};
inline constexpr Rgb box{0x0A, 0xA3, 0xA3};
inline constexpr Rgb yandex{0xE0, 0x32, 0x2A};
inline constexpr Rgb google{0x2D, 0xA4, 0x4E};
inline constexpr Rgb archive{0x3B, 0xA5, 0x5C}; // the archive drop zone
inline constexpr Rgb preview{0x11, 0x99, 0xA6}; // the preview pane
inline constexpr Rgb pushed{0x3A, 0x3F, 0x47}; // pressed and selected buttons
inline constexpr Rgb disabled{0xC3, 0xC8, 0xCE}; // disabled pictograms
inline constexpr Rgb ink{0x2B, 0x2F, 0x36}; // dark pictograms and panels
inline constexpr Rgb line{0xC9, 0xCE, 0xD5}; // hairlines and borders
inline constexpr Rgb selection{0xDC, 0xEB, 0xFF};
inline constexpr Rgb check{0x34, 0x78, 0xF6};
inline constexpr Rgb danger{0xC0, 0x39, 0x2B}; // the delete popover
inline constexpr Rgb white{0xFF, 0xFF, 0xFF};
} // namespace palette

// The look of an image; Painter.cpp draws each kind.
enum class Kind {
    Border, // thin strip at the top and bottom of a screen; solid store colour (also its text pattern)
    NavBarBackground, // background of the navigation bar, stretched across
    ToolBarBackground, // background of the vertical tool bar, stretched down
    TableBackground, // light backdrop behind lists and the photo grid
    DarkBackground, // dark backdrop of the archive drop zone
    ToolButton, // 44 x 44 tool-bar button: pictogram above the room the title takes
    NavButton, // 34 x 34 navigation-bar button
    Badge, // 34 x 34 rounded square in a colour with a white pictogram
    StoreIcon, // 34 x 34 list icon: a folder shape, or a cloud with the store's letter
    FileIcon, // 34 x 34 document with the file-name extension on a coloured band
    RowButton, // 34 x 34 round row button
    CheckBox, // 25 x 25 check box
    CellBackground, // list row background, stretched
    CardBackground, // home-list row background, stretched with 10-point caps
    FlatButton, // plain rounded button, stretched with 10-point caps
    PopoverBackground, // popover panel with its shadow; cap insets (10, 20, 20, 20)
    PopoverArrow, // popover arrow, pointing up
    PopoverDivider, // divider between row buttons of a popover
    AddTile, // background tile of the three add buttons
    Backdrop, // translucent layer under a dialog
    DialogBox, // the dialog's box
    TextBox, // background of a text field
    FolderPicture, // the big folder of an empty folder
    ArchivePicture, // the drop-zone picture
    DividerButton, // the split-view divider button
    HelpBackground, // dimmed screen behind the help captions
    HelpMark, // help icon: a white ring around a pictogram
    HelpArrow, // help icon pointing at a row button
    HelpRing, // help icon ringing the divider button
};

enum class Glyph {
    None,
    Add,
    Share,
    Copy,
    Archive,
    Delete,
    Help,
    Back,
    List,
    Settings,
    Eye,
    Grid,
    Folder,
    House,
    Camera,
    Picture,
    Chevron,
    Open,
    Cloud,
};

enum class Variant { Normal, Pushed, Disabled };

// One image. `name` is the file stem: the PNG is `<name>.png`, and a name the code writes with ".png"
// loads the same file.
struct ImageSpec {
    std::string name;
    int width = 0;
    int height = 0;
    Kind kind = Kind::Border;
    Glyph glyph = Glyph::None;
    Rgb color{};
    Variant variant = Variant::Normal;
    std::string text; // the extension of a file icon, the letter of a cloud store
    std::string shows; // what the image shows, for the list in README.md
};

// Every image, in a stable order; names are unique.
const std::vector<ImageSpec>& imageTable();

// The entry of `name` (with or without ".png"), or nullptr.
const ImageSpec* findImage(const std::string& name);

} // namespace morvelt::imagegen
