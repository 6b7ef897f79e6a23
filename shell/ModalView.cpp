/*
 * A dialog view that covers the split view on the iPad or the master stack on the iPhone. It has a
 * full-size background button that cancels, a centred box holding a title, one body per style and
 * a row of buttons made from the titles. didInit builds everything once; show adds it to the
 * covered view and starts the orientation and keyboard observations, and hide undoes both.
 * Keyboard notices raise and lower the box, with contentViewFrame_ as its resting frame and
 * raised_ marking the raised state; boundsDidChange keeps the resting frame in step. Button
 * presses reach the weak delegate with a zero-based index.
 */
#include "shell/ModalView.h"

#include "shell/AppDelegate.h"
#include "shell/ModalViewDelegate.h"
#include "shell/TQRSplitViewController.h"
#include "shell/TextFieldCatagory.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace morvelt {

namespace {

bool isPad()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

Font titleFont()
{
    // Titles are 20 points on the iPad and 14 on the iPhone; body text is 16 and 12.
    return Font::named("Helvetica", isPad() ? 20 : 14);
}

Font textFont()
{
    return Font::named("Helvetica", isPad() ? 16 : 12);
}

// The split view's view on the iPad, the master stack's view on the iPhone.
std::shared_ptr<View> chooseCoveredView()
{
    if (auto app = AppDelegate::shared()) {
        if (isPad()) {
            if (auto split = app->splitVC()) return split->view();
        } else if (auto master = app->masterNC()) {
            return master->view();
        }
    }
    // The key window is the fallback when there is no application delegate or the chosen
    // controller is missing.
    return Application::shared().keyWindow();
}

double keyboardDuration(const Notification& notification)
{
    // The notice's duration is used when present, otherwise the keyboard's default.
    if (auto* d = notification.userInfo.get<double>(Keyboard::AnimationDurationKey)) return *d;
    return Keyboard::animationDuration;
}

} // namespace

std::shared_ptr<ModalView> ModalView::create(ModalViewStyle style, const std::vector<std::string>& btnTitles)
{
    return make<ModalView>(style, btnTitles);
}

ModalView::ModalView(ModalViewStyle style, std::vector<std::string> btnTitles) :
    btnTitles_(std::move(btnTitles)),
    style_(style)
{
}

ModalView::~ModalView() = default;

void ModalView::didInit()
{
    View::didInit();
    auto covered = chooseCoveredView();
    // The covered view is kept weak and reused by show.
    superView_ = covered;
    // Without a covered view the dialog starts with an empty frame.
    const Rect bounds = covered ? covered->bounds() : Rect{};
    setFrame(bounds);
    setAutoresizingMask(Autoresizing::FlexibleSize);

    // Any tap outside the box lands on this button and cancels the dialog.
    bgButton_ = Button::create(ButtonType::Custom, {0, 0, bounds.width(), bounds.height()});
    bgButton_->setBackgroundImage(Image::named("alertBg"), ControlState::Normal);
    bgButton_->setAutoresizingMask(Autoresizing::FlexibleSize);
    // A weak capture, so the button's action never keeps the dialog alive.
    std::weak_ptr<ModalView> weak = sharedAs<ModalView>();
    bgButton_->addAction(
        [weak](Control&) {
            if (auto self = weak.lock()) self->cancel();
        },
        ControlEvent::TouchUpInside);
    addSubview(bgButton_);

    auto boxImage = Image::named("alertContentFolder");
    Size box = boxImage->size();
    // The iPhone uses the box at half the picture's size, e.g. 600x400 becomes 300x200.
    if (!isPad()) box = {box.width / 2, box.height / 2};
    const double w = box.width, h = box.height;
    // The margin is a tenth of the width, truncated: 30 for a 300-wide box.
    const double m = std::trunc(w / 10);

    // The box is centred horizontally with its bottom edge at the vertical centre: H 480 and h 200
    // give y 40.
    contentView_ = ImageView::create({bounds.width() / 2 - w / 2, bounds.height() / 2 - h, w, h});
    contentView_->setImage(boxImage);
    contentView_->setUserInteractionEnabled(true);
    contentView_->setAutoresizingMask(Autoresizing::FlexibleMargins);
    addSubview(contentView_);
    // This is the first resting frame, before any keyboard notice.
    contentViewFrame_ = contentView_->frame();

    titleLabel_ = Label::create({0, 0, w, h / 3});
    titleLabel_->setBackgroundColor(Color::clear());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setFont(titleFont());
    contentView_->addSubview(titleLabel_);

    switch (style_) {
    case ModalViewStyles::TextField:
        // The field runs from a third of the box height, a quarter of it high, inset by the margin
        // on both sides.
        textField_ = TextFieldCatagory::create({m, h / 3, w - 2 * m, h / 4});
        textField_->setBackground(Image::named("textbox"));
        textField_->setFont(textFont());
        textField_->setContentVerticalAlignment(ContentVerticalAlignment::Center);
        // The dialog is the field's delegate, so Return reaches textFieldShouldReturn.
        textField_->setDelegate(std::static_pointer_cast<TextFieldDelegate>(sharedAs<ModalView>()));
        contentView_->addSubview(textField_);
        break;
    case ModalViewStyles::TextView: {
        const Rect frame{m, h / 3.5, w - 2 * m, h / 3};
        // The box behind the text, as large as the text view; it stays put while the text scrolls.
        auto background = ImageView::create(frame);
        background->setImage(Image::named("textbox"));
        contentView_->addSubview(background);
        textView_ = TextView::create(frame);
        textView_->setEditable(false);
        textView_->setFont(textFont());
        textView_->setBackgroundColor(Color::clear());
        contentView_->addSubview(textView_);
        break;
    }
    case ModalViewStyles::Message:
        // The message takes the middle half of the box's height, up to three lines.
        messageLabel_ = Label::create({m, h / 4, w - 2 * m, h / 2});
        messageLabel_->setTextAlignment(TextAlignment::Center);
        messageLabel_->setBackgroundColor(Color::clear());
        messageLabel_->setLineBreakMode(LineBreakMode::WordWrap);
        messageLabel_->setNumberOfLines(3);
        messageLabel_->setFont(textFont());
        contentView_->addSubview(messageLabel_);
        break;
    // Other styles show only the title and the buttons.
    default: break;
    }

    buildButtons(w, h);
}

void ModalView::buildButtons(double w, double h)
{
    const int n = int(btnTitles_.size());
    btnCount_ = n;
    // Example: w 300, h 200 and two titles give v 33 and b 69, so the buttons sit at x 62.5 and
    // 162.5, y about 133.7, each about 33.3 high.
    const double v = std::trunc(h / 6);
    const double b = w / 4 - 6;
    // The images stretch with 10-point caps, so one picture fits any button width.
    auto normal = Image::named("whiteBtn")->stretchableImage(10, 10);
    auto pushed = Image::named("whiteBtnPush")->stretchableImage(10, 10);
    std::weak_ptr<ModalView> weak = sharedAs<ModalView>();
    for (int i = 1; i <= n; ++i) {
        const double x = i * w / (n + 1) - (b / 2 + 3);
        auto button = Button::create(ButtonType::Custom, {x, h - h / 6 - v, b, h / 6});
        button->setTitle(btnTitles_[size_t(i - 1)], ControlState::Normal);
        button->setTitleColor(Color::black(), ControlState::Normal);
        button->titleLabel()->setFont(textFont());
        button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        button->setBackgroundImage(normal, ControlState::Normal);
        button->setBackgroundImage(pushed, ControlState::Highlighted);
        // The tag is the zero-based index reported to the delegate.
        button->setTag(i - 1);
        button->addAction(
            [weak](Control& control) {
                auto self = weak.lock();
                // A control that is not a Button is ignored.
                auto* pressed = dynamic_cast<Button*>(&control);
                if (self && pressed) self->btnClick(*pressed);
            },
            ControlEvent::TouchUpInside);
        contentView_->addSubview(button);
        btns_.push_back(std::move(button));
    }
}

void ModalView::boundsDidChange(const Rect& old)
{
    View::boundsDidChange(old);
    // The resting frame follows a change of size (a turn while the keyboard has the box raised) as the
    // resting box itself would, so the box never returns to where it rested in the old bounds.
    const Size size = bounds().size;
    View::autoresizeAxis(contentViewFrame_.origin.x, contentViewFrame_.size.width, old.width(), size.width, true, false,
                         true);
    View::autoresizeAxis(contentViewFrame_.origin.y, contentViewFrame_.size.height, old.height(), size.height, true,
                         false, true);
}

void ModalView::show()
{
    auto covered = superView_.lock();
    // Once the covered view is gone, show does nothing.
    if (!covered) return;
    // The dialog refits to the covered view's current bounds, which may have turned since
    // creation.
    setFrame(covered->bounds());

    // Assigning a token ends the earlier observation, so a second show never observes twice.
    std::weak_ptr<ModalView> weak = sharedAs<ModalView>();
    auto& center = NotificationCenter::defaultCenter();
    orientationToken_ = center.observe(Device::OrientationDidChangeNotification, [weak](const Notification& n) {
        if (auto self = weak.lock()) self->deviceOrientationDidChange(n);
    });
    keyboardShowToken_ = center.observe(Keyboard::WillShowNotification, [weak](const Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillShow(n);
    });
    keyboardHideToken_ = center.observe(Keyboard::WillHideNotification, [weak](const Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillHide(n);
    });

    if (style_ == ModalViewStyles::TextField) {
        // The default text is put back on every showing.
        textField_->setText(textFieldDefaultValue_);
        // The owner judges the text once before any typing (it enables or disables OK there).
        textField_->sendActionsForControlEvents(ControlEvent::EditingChanged);
    }

    isShow_ = true;
    // The dialog is added last, so it lies over the covered view's other subviews.
    covered->addSubview(sharedView());

    // The field takes the typing; without one the dialog takes the keys (Escape) itself.
    if (style_ == ModalViewStyles::TextField) textField_->becomeFirstResponder();
    else becomeFirstResponder();
}

void ModalView::hide()
{
    auto self = sharedAs<ModalView>(); // leaving the covered view must not end this dialog
    isShow_ = false;
    resignFirstResponder();
    // Leaving the window ends the field's editing, so the keyboard goes (and its will-hide notice
    // still reaches this dialog).
    removeFromSuperview();
    // Resetting the tokens ends the three observations.
    orientationToken_.reset();
    keyboardShowToken_.reset();
    keyboardHideToken_.reset();
    // Whatever the keyboard told, the box rests again for the next showing.
    if (raised_) {
        contentView_->setFrame(contentViewFrame_);
        raised_ = false;
    }
}

void ModalView::cancel()
{
    // This reference keeps the dialog alive through hide and the delegate call.
    auto self = sharedAs<ModalView>();
    hide();
    // The delegate hears of the cancel only after the dialog is off the screen.
    if (auto d = delegate_.lock()) d->didCancelModalView(*this);
}

void ModalView::setEnabled(bool enabled, int index)
{
    // An out-of-range index is ignored.
    if (index < 0 || index >= int(btns_.size())) return;
    btns_[size_t(index)]->setEnabled(enabled);
}

void ModalView::btnClick(Button& button)
{
    if (auto d = delegate_.lock()) d->modalViewClickedBtnAtIndex(*this, button.tag());
}

bool ModalView::pressKey(EditingKey key, KeyModifiers modifiers)
{
    // Other keys, and Escape while the dialog is hidden, go to the base.
    if (key != EditingKey::Escape || !isShow_) return View::pressKey(key, modifiers);
    cancel();
    return true;
}

bool ModalView::textFieldShouldReturn(TextField&)
{
    // The dialog stays up with its field editing until the owner hides it.
    if (!btns_.empty() && btns_.front()->isEnabled()) btnClick(*btns_.front());
    return false;
}

void ModalView::deviceOrientationDidChange(const Notification&)
{
    // The dialog is raised only while it is still in the covered view.
    if (auto covered = superView_.lock(); covered && superview() == covered) covered->bringSubviewToFront(sharedView());
}

void ModalView::keyboardWillShow(const Notification& notification)
{
    const double d = keyboardDuration(notification);
    // The resting frame is the box's frame while it rests; while raised (a second notice) it stays.
    if (!raised_) contentViewFrame_ = contentView_->frame();
    raised_ = true;
    const Rect rest = contentViewFrame_;
    double y = rest.y();
    if (!isPad()) {
        const InterfaceOrientation o = Application::shared().statusBarOrientation();
        // On the iPhone, portrait halves the resting y (40 becomes 20) and landscape pins the box
        // at y 20.
        y = Orientation::isPortrait(o) ? rest.y() / 2 : 20;
    }
    Animation::animate(d, [&] { contentView_->setFrame({rest.x(), y, rest.width(), rest.height()}); });
}

void ModalView::keyboardWillHide(const Notification& notification)
{
    const double d = keyboardDuration(notification);
    const Rect rest = contentViewFrame_;
    // The flag clears before the animation, which returns the box to its resting frame.
    raised_ = false;
    Animation::animate(d, [&] { contentView_->setFrame(rest); });
}

} // namespace morvelt
