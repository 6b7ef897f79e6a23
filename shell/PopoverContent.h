#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace morvelt {

class Button;
class PopoverContentDelegate;

// How a popover button panel lays its buttons out; fixed at creation.
using PopoverContentStyle = int;
namespace PopoverContentStyles {
constexpr PopoverContentStyle Column = 0; // one under the other
constexpr PopoverContentStyle Row = 1; // side by side, the divider image after each button
constexpr PopoverContentStyle Stepped = 2; // a column, each later button 10 further right and 10 narrower
} // namespace PopoverContentStyles

// The content of every popover menu: a given number of equal buttons as a column, a row or a stepped
// column, with titles and images from the delegate. It sizes its own view to fit the buttons, so the
// owner can give the popover exactly that content size. Changing a property changes nothing on screen
// until the next `setup`. Main thread only.
class PopoverContent : public ViewController {
public:
    // initWithStyle:
    explicit PopoverContent(PopoverContentStyle style);
    static std::shared_ptr<PopoverContent> create(PopoverContentStyle style)
    {
        return std::make_shared<PopoverContent>(style);
    }

    PopoverContentStyle style() const { return style_; }

    std::shared_ptr<PopoverContentDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PopoverContentDelegate> delegate) { delegate_ = std::move(delegate); }
    // How many buttons the next `setup` builds; a negative count counts as 0.
    int btnCount() const { return btnCount_; }
    void setBtnCount(int count) { btnCount_ = count; }
    Size btnSize() const { return btnSize_; }
    void setBtnSize(Size size) { btnSize_ = size; }
    const ImageRef& btnBackgroundImage() const { return btnBackgroundImage_; }
    void setBtnBackgroundImage(ImageRef image) { btnBackgroundImage_ = std::move(image); }
    const ImageRef& btnBackgroundImagePush() const { return btnBackgroundImagePush_; }
    void setBtnBackgroundImagePush(ImageRef image) { btnBackgroundImagePush_ = std::move(image); }
    const ImageRef& dividerImage() const { return dividerImage_; }
    void setDividerImage(ImageRef image) { dividerImage_ = std::move(image); }
    // The platform's horizontal content alignment of every button (0 centre, 1 left, 2 right, 3 fill).
    int horizontAlingment() const { return horizontAlingment_; }
    void setHorizontAlingment(int alignment) { horizontAlingment_ = alignment; }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }

    // Builds the buttons of `btnCount` and sizes the view to fit them.
    void setup();
    // Enables or disables a button of the last `setup`; an index outside the buttons is ignored.
    void setEnabled(bool enabled, int index);
    // The buttons of the last `setup`, index = button index.
    const std::vector<std::shared_ptr<Button>>& buttons() const { return btns_; }

    void btnClick(Button& button);

    // ViewController
    void loadView() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

private:
    // Drops the background, pressed and divider images; the buttons stay until the panel goes.
    void clean();

    PopoverContentStyle style_;
    std::vector<std::shared_ptr<Button>> btns_;
    std::weak_ptr<PopoverContentDelegate> delegate_;
    int btnCount_ = 0;
    Size btnSize_;
    ImageRef btnBackgroundImage_;
    ImageRef btnBackgroundImagePush_;
    ImageRef dividerImage_;
    int horizontAlingment_ = 0;
    Color textColor_ = Color::black();
};

} // namespace morvelt
