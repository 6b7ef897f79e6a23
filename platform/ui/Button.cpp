/*
 * Implements a button that keeps its title, title colour, image and background image per control
 * state, falling back to the normal state's value when the current state has none. Every setter
 * and each state change goes through refresh. refresh pushes the current values into a label and
 * an image view created in didInit and marks the button for layout and display. layoutSubviews
 * insets the bounds by the content insets, then places image and title side by side, image first,
 * each in its own inset area, following the content alignments. sizeThatFits measures the same
 * parts without a width limit.
 */
#include "platform/ui/Button.h"

#include "platform/graphics/TextMetrics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace morvelt {

template<typename T>
std::optional<T> Button::lookup(const std::map<ControlStates, T>& values, ControlStates state)
{
    // Only an exact match on the whole state set counts, then the Normal entry, so highlighted
    // plus selected needs its own entry; with neither there is no value.
    if (auto it = values.find(state); it != values.end()) return it->second;
    if (auto it = values.find(ControlState::Normal); it != values.end()) return it->second;
    return std::nullopt;
}

void Button::didInit()
{
    // The subviews are added after the parent's set-up, the image view first, so the title is
    // drawn above the image.
    Control::didInit();
    imageView_ = ImageView::create();
    imageView_->setContentMode(ContentMode::Center);
    addSubview(imageView_);
    titleLabel_ = Label::create();
    titleLabel_->setBackgroundColor(Color::clear());
    titleLabel_->setFont(Font::boldSystemFont(15));
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    addSubview(titleLabel_);
    // Alignment notifications before this point returned early for lack of a label, so the current
    // alignment is applied now.
    contentHorizontalAlignmentDidChange();
    // The rounded-rect type gets a highlighted title colour and a white background; every other
    // type only a white normal title.
    if (type_ == ButtonType::RoundedRect) {
        setTitleColor(Color::rgba(0.22, 0.33, 0.53), ControlState::Normal);
        setTitleColor(Color::whiteColor(), ControlState::Highlighted);
        setBackgroundColor(Color::whiteColor());
    } else {
        setTitleColor(Color::whiteColor(), ControlState::Normal);
    }
    refresh();
}

void Button::refresh()
{
    // Setters called before didInit only store their values; didInit ends with a refresh that
    // shows them.
    if (!titleLabel_) return;
    const std::string title = currentTitle();
    titleLabel_->setText(title);
    titleLabel_->setTextColor(currentTitleColor());
    // An empty title hides the label, and titleRectForContentRect gives it a zero rectangle.
    titleLabel_->setHidden(title.empty());
    // A disabled button shows its state: its title is grey unless the disabled state has a colour of
    // its own, and the picture it shares with the normal state is drawn paler unless told not to.
    const ControlStates now = state();
    const bool disabled = (now & ControlState::Disabled) != 0;
    // When disabled with a colour stored for exactly the current state, the label stays enabled in
    // that colour; with only a normal colour it is greyed.
    titleLabel_->setEnabled(!disabled || titleColors_.count(now) != 0);
    auto image = currentImage();
    imageView_->setImage(image);
    imageView_->setHidden(!image || image->isEmpty());
    // Paler only when the shown image is the same object as the normal one, so a dedicated
    // disabled image keeps full alpha.
    const bool paler = disabled && adjustsImageWhenDisabled_ && image && image == this->image(ControlState::Normal);
    imageView_->setAlpha(paler ? disabledImageAlpha : 1);
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::stateDidChange()
{
    refresh();
}

void Button::contentHorizontalAlignmentDidChange()
{
    if (!titleLabel_) return;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: titleLabel_->setTextAlignment(TextAlignment::Left); break;
    case ContentHorizontalAlignment::Right: titleLabel_->setTextAlignment(TextAlignment::Right); break;
    case ContentHorizontalAlignment::Center:
    // Fill centres the text inside a label that titleRectForContentRect stretches over the free
    // width.
    case ContentHorizontalAlignment::Fill: titleLabel_->setTextAlignment(TextAlignment::Center); break;
    }
}

void Button::setTitle(const std::string& title, ControlStates state)
{
    titles_[state] = title;
    refresh();
}

std::optional<std::string> Button::title(ControlStates state) const
{
    return lookup(titles_, state);
}

std::string Button::currentTitle() const
{
    return title(state()).value_or(std::string());
}

void Button::setTitleColor(const Color& color, ControlStates state)
{
    titleColors_[state] = color;
    refresh();
}

std::optional<Color> Button::titleColor(ControlStates state) const
{
    return lookup(titleColors_, state);
}

Color Button::currentTitleColor() const
{
    return titleColor(state()).value_or(Color::whiteColor());
}

void Button::setImage(ImageRef image, ControlStates state)
{
    images_[state] = std::move(image);
    refresh();
}

ImageRef Button::image(ControlStates state) const
{
    return lookup(images_, state).value_or(nullptr);
}

ImageRef Button::currentImage() const
{
    return image(state());
}

void Button::setBackgroundImage(ImageRef image, ControlStates state)
{
    backgroundImages_[state] = std::move(image);
    // The background image has no subview, so a redraw suffices and refresh is not needed.
    setNeedsDisplay();
}

ImageRef Button::backgroundImage(ControlStates state) const
{
    return lookup(backgroundImages_, state).value_or(nullptr);
}

ImageRef Button::currentBackgroundImage() const
{
    return backgroundImage(state());
}

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    contentEdgeInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets)
{
    titleEdgeInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets)
{
    imageEdgeInsets_ = insets;
    setNeedsLayout();
}

Rect Button::contentRectForBounds(const Rect& bounds) const
{
    return bounds.inset(contentEdgeInsets_);
}

Size Button::titleSize(double maxWidth) const
{
    const std::string title = currentTitle();
    if (title.empty()) return {0, 0};
    Size s = TextMetrics::sizeOf(title, titleLabel_->font());
    // A shrinking title takes the whole width it may use and shrinks inside it.
    if (titleLabel_->adjustsFontSizeToFitWidth() && std::isfinite(maxWidth)) s.width = maxWidth;
    // A 120-point title with maxWidth 80 gets width 80; a negative maxWidth gives 0.
    s.width = std::max(0.0, std::min(s.width, maxWidth));
    return s;
}

Size Button::imageSize(Size available) const
{
    auto image = currentImage();
    if (!image || image->isEmpty()) return {0, 0};
    return {std::max(0.0, std::min(image->size().width, available.width)),
            std::max(0.0, std::min(image->size().height, available.height))};
}

double Button::placeX(const Rect& area, double own, double other, bool first) const
{
    const double total = own + other;
    double start = area.x();
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Center: start = area.x() + (area.width() - total) / 2; break;
    case ContentHorizontalAlignment::Right: start = area.maxX() - total; break;
    case ContentHorizontalAlignment::Left:
    case ContentHorizontalAlignment::Fill: start = area.x(); break;
    }
    // The pair starts at the same point for both parts; the title, placed second, is shifted by
    // the image width passed as other.
    return first ? start : start + other;
}

double Button::placeY(const Rect& area, double height) const
{
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Top:
    case ContentVerticalAlignment::Fill: return area.y();
    case ContentVerticalAlignment::Bottom: return area.maxY() - height;
    case ContentVerticalAlignment::Center: break;
    }
    // For Center, an area at y 10 with height 44 and an item 20 high gives y 22.
    return area.y() + (area.height() - height) / 2;
}

Rect Button::imageRectForContentRect(const Rect& content) const
{
    const Rect area = content.inset(imageEdgeInsets_);
    const Size image = imageSize(area.size);
    // Without an image, a zero rectangle at the area's corner, leaving the whole width to the
    // title.
    if (image.width <= 0) return {area.x(), area.y(), 0, 0};
    // The title width only decides where the pair starts; it may use its own inset area minus the
    // image width.
    const Size title = titleSize(std::max(0.0, content.inset(titleEdgeInsets_).width() - image.width));
    const double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? area.height() : image.height;
    double w = image.width;
    // Fill widens the image only when no title shares the row.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill && title.width <= 0) w = area.width();
    return {placeX(area, w, title.width, true), placeY(area, h), w, h};
}

Rect Button::titleRectForContentRect(const Rect& content) const
{
    const Rect area = content.inset(titleEdgeInsets_);
    const double imageWidth = imageSize(content.inset(imageEdgeInsets_).size).width;
    Size title = titleSize(std::max(0.0, area.width() - imageWidth));
    // A centred 200-point area at x 0 with image 20 and title 60 puts the pair at 60, so the image
    // sits at 60 and the title at 80.
    if (title.width <= 0 && currentTitle().empty()) return {area.x(), area.y(), 0, 0};
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill)
        title.width = std::max(0.0, area.width() - imageWidth);
    const double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? area.height() : title.height;
    return {placeX(area, title.width, imageWidth, false), placeY(area, h), title.width, h};
}

void Button::layoutSubviews()
{
    const Rect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

Size Button::sizeThatFits(Size) const
{
    const Size title = titleSize(TextMetrics::unlimited);
    auto image = currentImage();
    // Natural sizes are used: the title unclipped, and the image at full size even though layout
    // clips it; the image and title edge insets are not added.
    const Size img = image ? image->size() : Size{};
    Size s{title.width + img.width, std::max(title.height, img.height)};
    // A non-empty background image makes the size at least its own.
    if (auto bg = currentBackgroundImage(); bg && !bg->isEmpty()) {
        s.width = std::max(s.width, bg->size().width);
        s.height = std::max(s.height, bg->size().height);
    }
    s.width += contentEdgeInsets_.left + contentEdgeInsets_.right;
    s.height += contentEdgeInsets_.top + contentEdgeInsets_.bottom;
    return s;
}

} // namespace morvelt
