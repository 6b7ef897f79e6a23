/*
 * Builds the house-advertisement card. It first picks a fixed frame for the idiom, then didInit
 * lays out a background picture, a title, a close button and a push button from the bounds, with
 * larger fonts on the tablet.
 */
#include "ads/HouseAdView.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace morvelt {

namespace {
const Color ink = Color::rgba(0.17, 0.18, 0.21);
}

std::shared_ptr<HouseAdView> HouseAdView::create(UserInterfaceIdiom idiom)
{
    return make<HouseAdView>(frameFor(idiom), idiom);
}

Rect HouseAdView::frameFor(UserInterfaceIdiom idiom)
{
    // The dialog box picture's proportions, in the middle of the landscape screen above the banner.
    if (idiom == UserInterfaceIdiom::Pad) return {292, 199, 440, 280};
    // Every idiom other than Pad gets the phone frame.
    return {90, 40, 300, 190};
}

void HouseAdView::didInit()
{
    View::didInit();
    const bool pad = idiom_ == UserInterfaceIdiom::Pad;
    const Rect b = bounds();
    // The title row and the square close button are a third of the height high; the phone's
    // 190-high card gives a header of about 63.3.
    const double header = b.height() / 3;

    background_ = ImageView::create(b);
    background_->setImage(Image::named("alertContentFolder"));
    addSubview(background_);

    // The title has a header-wide margin on each side, so it stays centred and clear of the close
    // button at the right; on the phone it is 300 - 126.7 = 173.3 wide.
    title_ = Label::create({header, 0, b.width() - 2 * header, header});
    title_->setBackgroundColor(Color::clear());
    title_->setText("Morvelt"); // the application's name, the same in every language
    title_->setFont(Font::named("Helvetica", pad ? 28 : 20, true));
    title_->setTextColor(ink);
    title_->setTextAlignment(TextAlignment::Center);
    addSubview(title_);

    // The close button is a header-sized square in the top-right corner.
    close_ = Button::create(ButtonType::Custom, {b.width() - header, 0, header, header});
    close_->setTitle("\u2715", ControlState::Normal);
    close_->setTitleColor(ink, ControlState::Normal);
    close_->titleLabel()->setFont(Font::named("Helvetica", pad ? 24 : 16));
    addSubview(close_);

    const Size pushSize{b.width() * 0.6, pad ? 50.0 : 40.0};
    // The button is centred across, and centred down in the space below the header. On the phone
    // it is 180 x 40 at x (300 - 180) / 2 = 60 and y 63.3 + (190 - 63.3 - 40) / 2 ≈ 106.7.
    push_ = Button::create(ButtonType::Custom,
                           {(b.width() - pushSize.width) / 2, header + (b.height() - header - pushSize.height) / 2,
                            pushSize.width, pushSize.height});
    // Both pictures are stretched with caps of 10 to fit the button's size; the second one shows
    // while the button is pressed.
    push_->setBackgroundImage(Image::named("whiteBtn")->stretchableImage(10, 10), ControlState::Normal);
    push_->setBackgroundImage(Image::named("whiteBtnPush")->stretchableImage(10, 10), ControlState::Highlighted);
    push_->setTitle(L("Learn more"), ControlState::Normal);
    push_->setTitleColor(ink, ControlState::Normal);
    push_->titleLabel()->setFont(Font::named("Helvetica", pad ? 20 : 15));
    addSubview(push_);
}

} // namespace morvelt
