#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <map>
#include <optional>
#include <string>

namespace morvelt {

class ImageView;
class Label;

// Platform numbering.
enum class ButtonType { Custom = 0, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

// A control with a title, an image and a background image per state.
//
// A value set for the exact current state wins (the state is a combination of Highlighted, Disabled,
// Selected); otherwise the Normal state's value is shown. Setting an empty title for a state is a value
// (a disabled button with "" shows no title). The title is drawn by `titleLabel()` and the image by
// `imageView()`, subviews that the button keeps up to date and lays out: the content rectangle is the
// bounds less `contentEdgeInsets`; the image, then the title, are placed side by side in it by the
// horizontal and vertical content alignment, each within the content rectangle less its own insets.
// The content is centred by default, and the title label's text alignment follows the content's
// horizontal alignment (left, centre, right; centre for fill), which matters where the title spans more
// than its text (a shrinking title, fill). A text alignment set on the label afterwards stands until the
// content alignment changes again.
// The renderer draws `currentBackgroundImage()` stretched over the bounds (by its cap insets).
class Button : public Control {
public:
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom, const Rect& frame = {})
    {
        return make<Button>(type, frame);
    }

    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, ControlStates state);
    std::optional<std::string> title(ControlStates state) const;
    std::string currentTitle() const;
    void setTitleColor(const Color& color, ControlStates state);
    std::optional<Color> titleColor(ControlStates state) const;
    Color currentTitleColor() const;
    void setImage(ImageRef image, ControlStates state);
    ImageRef image(ControlStates state) const;
    ImageRef currentImage() const;
    void setBackgroundImage(ImageRef image, ControlStates state);
    ImageRef backgroundImage(ControlStates state) const;
    ImageRef currentBackgroundImage() const;

    EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(EdgeInsets insets);

    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; }
    // A disabled button draws the pictures it shares with the normal state (image and background) at
    // `disabledImageAlpha` while this is YES (the default).
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts)
    {
        adjustsImageWhenDisabled_ = adjusts;
        refresh();
    }
    static constexpr double disabledImageAlpha = 0.5;

    // The title's label (font, line break, shrink-to-fit are set on it) and the image's view.
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    friend class View; // View::make constructs it
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = {}) : Control(frame), type_(type) {}
    void didInit() override;
    void stateDidChange() override;
    void contentHorizontalAlignmentDidChange() override;

private:
    // The value set for `state`, else the one for Normal.
    template<typename T>
    static std::optional<T> lookup(const std::map<ControlStates, T>& values, ControlStates state);
    void refresh();
    Size titleSize(double maxWidth) const;
    Size imageSize(Size available) const;
    double placeX(const Rect& area, double ownWidth, double otherWidth, bool first) const;
    double placeY(const Rect& area, double height) const;

    ButtonType type_;
    std::map<ControlStates, std::string> titles_;
    std::map<ControlStates, Color> titleColors_;
    std::map<ControlStates, ImageRef> images_;
    std::map<ControlStates, ImageRef> backgroundImages_;
    EdgeInsets contentEdgeInsets_, titleEdgeInsets_, imageEdgeInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

} // namespace morvelt
