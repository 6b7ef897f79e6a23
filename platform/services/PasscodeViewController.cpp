/*
 * Runs the passcode screen. loadView builds a root view whose layout calls back into layoutPanels,
 * a title bar, a sliding strip of three panels and a hidden text field whose delegate is this
 * controller. Keystrokes reach textFieldShouldChangeCharacters: digits go through takeDigit and
 * deletions drop the last digit. The field is then rewritten with the shown digits and the edit
 * refused. showPanel moves current_, clears that panel and slides the strip. Every closure holds
 * the controller weakly, and each delegate call runs while a strong reference keeps the controller
 * alive.
 */
#include "platform/services/PasscodeViewController.h"

#include "platform/services/PasscodePanel.h"
#include "platform/services/PasscodeViewControllerDelegate.h"
#include "platform/services/SheetTitleBar.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <functional>

namespace morvelt {

namespace {

// The screen's root view: lays the bar and the panels out again whenever its size changes (a sheet
// resized after presentation, a turn).
class PasscodeView final : public View {
public:
    // The layout closure lets the root reposition its children without knowing the controller's
    // type.
    static std::shared_ptr<PasscodeView> create(const Rect& frame, std::function<void()> layout)
    {
        auto view = make<PasscodeView>(frame);
        view->layout_ = std::move(layout);
        return view;
    }
    void layoutSubviews() override
    {
        if (layout_) layout_();
    }

private:
    friend class View; // View::make constructs it
    using View::View;
    std::function<void()> layout_;
};

} // namespace

std::shared_ptr<PasscodeViewController>
PasscodeViewController::create(std::weak_ptr<PasscodeViewControllerDelegate> delegate)
{
    // Built with new because the constructor is private to the class.
    std::shared_ptr<PasscodeViewController> controller(new PasscodeViewController);
    controller->delegate_ = std::move(delegate);
    return controller;
}

void PasscodeViewController::loadView()
{
    ViewController::loadView();
    // This weak pointer is shared by the root's layout closure, the Cancel action and the field's
    // delegate slot, so none of them keeps the controller alive.
    std::weak_ptr<PasscodeViewController> weak = std::static_pointer_cast<PasscodeViewController>(sharedController());
    auto root = PasscodeView::create(view()->frame(), [weak] {
        if (auto self = weak.lock()) self->layoutPanels();
    });
    // The new root takes the replaced view's mask, so it still follows the container's size.
    root->setAutoresizingMask(view()->autoresizingMask());
    setView(root);
    const Size size = root->bounds().size;
    root->setBackgroundColor(Color::white(0.86));

    auto bar = SheetTitleBar::create(size.width, barHeight, title(), [weak] {
        if (auto self = weak.lock()) self->cancel();
    });
    root->addSubview(bar.view);
    titleLabel_ = bar.titleLabel;
    cancelButton_ = bar.cancelButton;

    // The panels stand side by side in a strip that slides; each is as wide as the screen.
    panelsView_ = View::create({0, barHeight, size.width * double(panels_.size()), size.height - barHeight});
    root->addSubview(panelsView_);
    root->setClipsToBounds(true);
    for (size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = PasscodePanel::create({size.width * double(i), 0, size.width, size.height - barHeight});
        // Gives 0, -320 and -640 for the three panels.
        panels_[i]->setTag(-320 * int(i));
        panelsView_->addSubview(panels_[i]);
    }

    // A 1x1 hidden field exists only to receive keyboard input.
    input_ = TextField::create({0, 0, 1, 1});
    input_->setHidden(true);
    input_->setDelegate(weak);
    root->addSubview(input_);
}

void PasscodeViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    titleLabel_->setText(title());
    // Shows the current panel without animation; this clears it and tells the delegate, which is
    // how the first panel's DidShowPanel arrives.
    showPanel(current_, false);
}

void PasscodeViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The field takes the keyboard only once the screen has appeared.
    input_->becomeFirstResponder();
    titleLabel_->setText(title());
}

void PasscodeViewController::layoutPanels()
{
    // The panels stand side by side, each as wide as the screen; the strip shows the current one.
    if (!panelsView_) return;
    // The root's layout can run before loadView has made the strip; there is nothing to place
    // then. Example: for a 320 x 240 root showing panel 1, the panels stand at x 0, 320 and 640,
    // each 320 x 196, and the strip goes to x -320, so panel 1 fills the view.
    const Size size = view()->bounds().size;
    const double height = size.height - barHeight;
    for (size_t i = 0; i < panels_.size(); ++i) panels_[i]->setFrame({size.width * double(i), 0, size.width, height});
    panelsView_->setFrame({-size.width * double(current_), barHeight, size.width * double(panels_.size()), height});
}

std::shared_ptr<PasscodePanel> PasscodeViewController::currentPanel() const
{
    return panels_[current_];
}

std::shared_ptr<PasscodePanel> PasscodeViewController::panel(size_t index) const
{
    // Returns null for any index past the third panel.
    return index < panels_.size() ? panels_[index] : nullptr;
}

void PasscodeViewController::showPanel(size_t index, bool animated)
{
    current_ = index;
    // The panel is cleared before syncInput, so the hidden field empties with it.
    panels_[index]->clear();
    syncInput();
    if (animated) Animation::animate(slideDuration, [&] { layoutPanels(); });
    else layoutPanels();
    // Keeps the screen alive when the delegate lets it go from its handler.
    auto keep = sharedController();
    if (auto d = delegate()) d->passcodeViewControllerDidShowPanel(*this, *panels_[index]);
    // Read again after the delegate's handler, which receives the controller and may have changed
    // its title.
    titleLabel_->setText(title());
}

void PasscodeViewController::nextPanel()
{
    if (current_ + 1 < panels_.size()) showPanel(current_ + 1, true);
}

void PasscodeViewController::previousPanel()
{
    if (current_ > 0) showPanel(current_ - 1, true);
}

void PasscodeViewController::clearPanel()
{
    currentPanel()->clear();
    syncInput();
}

void PasscodeViewController::cancel()
{
    auto keep = sharedController();
    if (auto d = delegate()) d->passcodeViewControllerDidCancel(*this);
}

void PasscodeViewController::syncInput()
{
    // The hidden field holds the shown digits, so that Backspace has one to take back.
    if (input_) input_->setText(currentPanel()->digits());
}

void PasscodeViewController::takeDigit(char digit)
{
    auto panel = currentPanel();
    // A full panel ignores further digits until it is cleared.
    if (panel->digits().size() >= size_t(PasscodePanel::codeLength)) return;
    // The digits so far as a number, so leading zeros vanish: "07" gives 7, and no digits gives 0.
    const int code = panel->digits().empty() ? 0 : std::stoi(panel->digits());
    auto keep = sharedController();
    if (auto d = delegate(); d && !d->passcodeViewControllerShouldTakeDigit(*this, *panel, code, digit - '0')) return;
    panel->setDigits(panel->digits() + digit);
    if (panel->digits().size() < size_t(PasscodePanel::codeLength)) return;
    auto d = delegate();
    // A YES clears the panel at once; a NO leaves all four dots until the owner acts.
    if (d && d->passcodeViewControllerDidComplete(*this, *panel, std::stoi(panel->digits()))) panel->clear();
}

bool PasscodeViewController::textFieldShouldChangeCharacters(TextField&, TextRange range,
                                                             const std::string& replacement)
{
    auto panel = currentPanel();
    // An empty replacement is a deletion, and it removes exactly one digit whatever the range
    // length.
    if (replacement.empty()) {
        if (range.length > 0 && !panel->digits().empty()) {
            std::string digits = panel->digits();
            digits.pop_back();
            panel->setDigits(digits);
        }
    } else {
        // Non-digits are dropped, so a pasted "1a2" feeds 1 then 2.
        for (char c : replacement)
            if (c >= '0' && c <= '9') takeDigit(c);
    }
    // The field is rewritten and the edit refused, so its text always equals the panel's digits.
    syncInput();
    return false;
}

} // namespace morvelt
