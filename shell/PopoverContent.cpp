/*
 * Builds a panel of equal custom buttons inside the controller's view, laid out by the style fixed
 * at construction, and sizes the view to enclose them exactly. `setup` removes every subview and
 * rebuilds the buttons from the current properties, asking the delegate for each button's title
 * and image. Taps reach `btnClick` only when the delegate says it takes them; `btnClick` maps the
 * tapped button back to its index in `btns_` and forwards that index. `clean` drops the images the
 * buttons were styled with when the view unloads.
 */
#include "shell/PopoverContent.h"

#include "shell/PopoverContentDelegate.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace morvelt {

namespace {
constexpr double stepWidth = 10; // the stepped column's indent per button
constexpr int capWidth = 10; // caps of the stretched button backgrounds
} // namespace

PopoverContent::PopoverContent(PopoverContentStyle style) : style_(style) {}

void PopoverContent::loadView()
{
    ViewController::loadView();
    // No autoresizing, so the panel keeps exactly the frame `setup` gives it and the owner can use
    // that as the popover's content size.
    view()->setAutoresizingMask(Autoresizing::None);
}

void PopoverContent::viewDidUnload()
{
    // Images go first, then the base class unloads the view; the next `setup` needs the images set
    // again to style the buttons.
    clean();
    ViewController::viewDidUnload();
}

void PopoverContent::clean()
{
    btnBackgroundImage_.reset();
    btnBackgroundImagePush_.reset();
    dividerImage_.reset();
}

void PopoverContent::setup()
{
    auto panel = view();
    for (auto& subview : panel->subviews()) subview->removeFromSuperview();
    btns_.clear();

    // A negative count builds nothing, like 0; the panel then keeps one button's size from the
    // default below.
    const int n = std::max(btnCount_, 0);
    const double w = btnSize_.width, h = btnSize_.height;
    // Locked once for the whole build: if the delegate is already gone, every button gets no
    // title, image or action.
    auto delegate = delegate_.lock();
    // Out-of-range values snap to the nearest valid alignment, e.g. 7 becomes 3 (fill) and -2
    // becomes 0 (centre).
    auto alignment = ContentHorizontalAlignment(std::clamp(horizontAlingment_, 0, 3));

    for (int i = 0; i < n; ++i) {
        auto button = Button::create(ButtonType::Custom);
        button->setContentHorizontalAlignment(alignment);
        // The same 10-point caps on the left and top keep the ends of the background intact while
        // its middle stretches to the button size.
        if (btnBackgroundImage_)
            button->setBackgroundImage(btnBackgroundImage_->stretchableImage(capWidth, capWidth), ControlState::Normal);
        if (btnBackgroundImagePush_)
            button->setBackgroundImage(btnBackgroundImagePush_->stretchableImage(capWidth, capWidth),
                                       ControlState::Highlighted);

        switch (style_) {
        // Buttons abut: with w = 100, button 2 spans x 200 to 300.
        case PopoverContentStyles::Row: button->setFrame({i * w, 0, w, h}); break;
        case PopoverContentStyles::Stepped:
            // Every right edge lands at w + stepWidth * n. With n = 3, w = 100, h = 30: button 0
            // is x 0, width 130; button 1 is x 10, y 30, width 120; button 2 is x 20, y 60, width
            // 110. All end at 130, the width set below.
            button->setFrame({stepWidth * i, i * h, w + stepWidth * n - stepWidth * i, h});
            break;
        default: button->setFrame({0, i * h, w, h}); break;
        }

        if (delegate) {
            if (auto title = delegate->textForBtnAtIndex(i, *this)) {
                button->setTitle(*title, ControlState::Normal);
                auto label = button->titleLabel();
                label->setFont(Font::named("Helvetica", 12));
                // The stepped buttons get narrower, so their titles are cut with an ellipsis; the
                // other styles shrink the font to fit instead.
                if (style_ == PopoverContentStyles::Stepped) {
                    label->setLineBreakMode(LineBreakMode::TailTruncation);
                    label->setAdjustsFontSizeToFitWidth(false);
                } else {
                    label->setAdjustsFontSizeToFitWidth(true);
                }
                button->setTitleColor(textColor_, ControlState::Normal);
            }
            // The target needs the controller as a shared pointer, so the panel must be owned
            // through `create`.
            if (delegate->implementsClickedBtnAtIndex())
                button->addTarget(std::static_pointer_cast<PopoverContent>(sharedController()),
                                  &PopoverContent::btnClick, ControlEvent::TouchUpInside);
            if (auto image = delegate->imageForBtnAtIndex(i, *this)) {
                button->setImage(image, ControlState::Normal);
                button->imageView()->setContentMode(ContentMode::ScaleAspectFit);
            }
        }

        panel->addSubview(button);
        // The vector's position is the button index that `btnClick` and `setEnabled` rely on.
        btns_.push_back(button);

        // The divider starts where the next button will start and goes into the view before that
        // button, so it sits beneath it.
        if (style_ == PopoverContentStyles::Row && dividerImage_) {
            Rect frame = button->frame();
            auto divider = ImageView::create({frame.x() + w, 0, dividerImage_->size().width, frame.height()});
            divider->setImage(dividerImage_);
            panel->addSubview(divider);
        }
    }

    // With no buttons the panel still takes one button's size.
    Size size{w, h};
    if (n >= 1) {
        switch (style_) {
        case PopoverContentStyles::Row: size = {n * w, h}; break;
        case PopoverContentStyles::Stepped: size = {w + stepWidth * n, n * h}; break;
        default: size = {w, n * h}; break;
        }
    }
    panel->setFrame({0, 0, size.width, size.height});
}

void PopoverContent::setEnabled(bool enabled, int index)
{
    // Only the buttons of the last `setup` count; an index at or past their count, or a negative
    // one, does nothing.
    if (index < 0 || size_t(index) >= btns_.size()) return;
    btns_[size_t(index)]->setEnabled(enabled);
}

void PopoverContent::btnClick(Button& button)
{
    // Matched by identity, so a button that is not from the last `setup` is ignored.
    auto it = std::find_if(btns_.begin(), btns_.end(), [&](const auto& b) { return b.get() == &button; });
    if (it == btns_.end()) return;
    int index = int(it - btns_.begin());
    // The delegate is locked and asked again at tap time, because it may have gone or changed
    // since `setup`.
    if (auto delegate = delegate_.lock(); delegate && delegate->implementsClickedBtnAtIndex())
        delegate->clickedBtnAtIndex(index, *this);
}

} // namespace morvelt
