/*
 * Builds the help overlay once in didInit: the background picture, the navigation row, one row for
 * each tool-bar button, and the action row with, on the iPad, the divider pointer. The tool rows
 * stack 48 points apart from y 44, and every caption shares one look and the idiom's width. An
 * orientation observer, held through a token with a weak capture, refreshes the picture and raises
 * the overlay. Touches are swallowed while it shows, and an ended touch removes it.
 */
#include "shell/HelpView.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <optional>

namespace morvelt {

namespace {

struct ToolRow {
    // This is an image name passed to Image::named.
    const char* icon;
    // The text passes through L before it is shown.
    const char* caption;
};

// The tool-bar buttons from the top, each row as high as its button.
constexpr ToolRow toolRows[] = {
    {"helpAdd", "Add New File (Text File, Image, Photo), Folder"},
    {"helpShare", "Email File or Save to Photos"},
    {"helpCCP", "Copy, Cut, Paste, or Rename Selected Files"},
    {"helpArchive", "Archive or Unarchive Selected Files"},
    {"helpDelete", "Delete Selected Files"},
};
constexpr double navigationIconY = 5;
constexpr double firstToolY = 44;
// Tool icons are 44 wide and 48 high, so the five rows sit at y 44, 92, 140, 188 and 236.
constexpr double toolIconWidth = 44;
constexpr double toolRowHeight = 48;
constexpr double captionX = 60;
// These are the y positions of the action row on the iPad and on the iPhone.
constexpr double padActionY = 395;
constexpr double phoneActionY = 345;
constexpr double dividerCaptionHeight = 40;

// Every caption gets a clear background and white text, and wraps onto two lines at most.
std::shared_ptr<Label> captionLabel(const Rect& frame, const std::string& text)
{
    auto label = Label::create(frame);
    label->setText(L(text));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::whiteColor());
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setNumberOfLines(2);
    return label;
}

} // namespace

double HelpView::captionWidth()
{
    return Device::current().isPad() ? 500 : 250;
}

void HelpView::didInit()
{
    View::didInit();
    setAutoresizingMask(Autoresizing::FlexibleSize);
    // The weak capture keeps the observer from holding the overlay alive.
    std::weak_ptr<HelpView> weak = sharedAs<HelpView>();
    orientationToken_ = NotificationCenter::defaultCenter().observe(
        Device::OrientationDidChangeNotification, [weak](const Notification& notification) {
            if (auto self = weak.lock()) self->deviceOrientationDidChange(notification);
        });

    // The background is added first, so every row lies above it.
    bgView_ = ImageView::create(frame());
    bgView_->setAutoresizingMask(Autoresizing::FlexibleSize);
    // setBgImage writes into bgView_, so it must run after bgView_ is created.
    setBgImage();
    addSubview(bgView_);

    const double n = captionWidth();
    addToolRows(n);
    addActionRow(n);
}

void HelpView::addToolRows(double n)
{
    auto addRow = [&](const char* iconName, const char* text, std::optional<Rect> iconFrame) {
        auto icon = ImageView::create(Image::named(iconName));
        // Without a frame the picture gives its own size.
        if (iconFrame) icon->setFrame(*iconFrame);
        else icon->setFrame({0, navigationIconY, icon->frame().width(), icon->frame().height()});
        addSubview(icon);
        // The caption starts at x 60, level with its icon and as high as it.
        auto caption = captionLabel({captionX, icon->frame().y(), n, icon->frame().height()}, text);
        caption->setTextAlignment(TextAlignment::Left);
        addSubview(caption);
    };
    addRow("helpNavigation", "Navigation", std::nullopt);
    double y = firstToolY;
    for (const ToolRow& row : toolRows) {
        addRow(row.icon, row.caption, Rect{0, y, toolIconWidth, toolRowHeight});
        y += toolRowHeight;
    }
}

void HelpView::addActionRow(double n)
{
    const double w = bounds().width(), h = bounds().height();
    // The frame is set per idiom below.
    auto caption = captionLabel({}, "Make Action With File");
    caption->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth |
                                 Autoresizing::FlexibleRightMargin);
    auto icon = ImageView::create(Image::named("helpAction"));
    icon->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin);
    addSubview(icon);
    const Size action = icon->frame().size;

    if (Device::current().isPad()) {
        // The divider pointer sits centred on the bottom edge, its lower half outside.
        auto divider = ImageView::create(Image::named("helpDivider"));
        const Size d = divider->frame().size;
        // Example: w 768, h 1004 and a 60x40 pointer put it at (354, 984), half below the bottom
        // edge.
        divider->setFrame({w / 2 - d.width / 2, h - d.height / 2, d.width, d.height});
        // With n 500 the caption spans x 134 to 634 and starts one pointer height above the
        // bottom.
        auto dividerCaption = captionLabel({w / 2 - n / 2, h - d.height, n, dividerCaptionHeight}, "Divider");
        dividerCaption->setTextAlignment(TextAlignment::Center);
        const AutoresizingMask pinnedToBottom =
            Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin | Autoresizing::FlexibleTopMargin;
        divider->setAutoresizingMask(pinnedToBottom);
        dividerCaption->setAutoresizingMask(pinnedToBottom);
        addSubview(divider);
        addSubview(dividerCaption);

        // The icon's right edge ends 5 points past the centre, and the caption starts 15 points
        // past it.
        icon->setFrame({w / 2 - action.width + 5, padActionY, action.width, action.height});
        caption->setFrame({w / 2 + 15, padActionY, n, action.height});
        caption->setTextAlignment(TextAlignment::Left);
    } else {
        // The caption ends where the icon, against the right edge, begins.
        icon->setFrame({w - action.width, phoneActionY, action.width, action.height});
        // On a 320-wide screen the caption is 320 minus the icon width wide, right-aligned against
        // the icon.
        caption->setFrame({0, phoneActionY, w - action.width, action.height});
        caption->setTextAlignment(TextAlignment::Right);
    }
    // The action row lies over everything else.
    addSubview(caption);
    addSubview(icon);
}

void HelpView::setBgImage()
{
    const bool landscape = Orientation::isLandscape(Application::shared().statusBarOrientation());
    const bool pad = Device::current().isPad();
    // There are four pictures, chosen by the status-bar orientation and the idiom.
    const char* name = landscape ? (pad ? "helpLandscapeIPad" : "helpLandscapeIPhone")
                                 : (pad ? "helpPortraitIPad" : "helpPortraitIPhone");
    bgView_->setImage(Image::named(name));
}

void HelpView::deviceOrientationDidChange(const Notification&)
{
    setBgImage();
    // Raising the overlay keeps views added to the same parent after it from covering it.
    if (auto parent = superview()) parent->bringSubviewToFront(sharedView());
}

// The overlay takes every touch that lands on it; only the end of one removes it.
void HelpView::touchesBegan(const TouchSet&, const Event&) {}

void HelpView::touchesMoved(const TouchSet&, const Event&) {}

void HelpView::touchesEnded(const TouchSet&, const Event&)
{
    // Removal drops the superview's reference, which ends the overlay.
    removeFromSuperview();
}

void HelpView::touchesCancelled(const TouchSet&, const Event&) {}

} // namespace morvelt
