#include "platform/ui/AlertView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/TextMetrics.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ShieldView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace morvelt {

std::shared_ptr<AlertView> AlertView::create(const std::string& title, const std::string& message,
                                             std::weak_ptr<AlertViewDelegate> delegate, const std::string& cancelTitle,
                                             const std::vector<std::string>& otherTitles)
{
    auto alert = make<AlertView>(Rect{});
    alert->title_ = title;
    alert->message_ = message;
    alert->delegate_ = std::move(delegate);
    if (!cancelTitle.empty()) alert->cancelIndex_ = alert->addButtonWithTitle(cancelTitle);
    for (auto& t : otherTitles) alert->addButtonWithTitle(t);
    return alert;
}

void AlertView::setAlertViewStyle(AlertViewStyle style)
{
    style_ = style;
    fields_.clear();
    auto add = [&](bool secure) {
        auto field = TextField::create({0, 0, width - 24, 31});
        field->setBorderStyle(TextBorderStyle::Line);
        field->setBackgroundColor(Color::whiteColor());
        field->setSecureTextEntry(secure);
        std::weak_ptr<AlertView> weak = sharedAs<AlertView>();
        field->addAction([weak](Control&) {
            if (auto alert = weak.lock()) alert->textChanged();
        }, ControlEvent::EditingChanged);
        fields_.push_back(field);
    };
    switch (style) {
    case AlertViewStyle::Default: break;
    case AlertViewStyle::SecureTextInput: add(true); break;
    case AlertViewStyle::PlainTextInput: add(false); break;
    case AlertViewStyle::LoginAndPasswordInput:
        add(false);
        add(true);
        break;
    }
}

int AlertView::addButtonWithTitle(const std::string& title)
{
    titles_.push_back(title);
    return int(titles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= int(titles_.size())) return {};
    return titles_[size_t(index)];
}

int AlertView::firstOtherButtonIndex() const
{
    for (int i = 0; i < int(titles_.size()); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const
{
    if (index < 0 || index >= int(fields_.size())) return nullptr;
    return fields_[size_t(index)];
}

void AlertView::build()
{
    for (auto& child : subviews()) child->removeFromSuperview();
    buttons_.clear();
    const double inner = width - 24;
    double y = 16;
    auto addLabel = [&](const std::string& text, const Font& font) {
        if (text.empty()) return;
        const double h = std::ceil(TextMetrics::sizeOf(text, font, inner).height);
        auto label = Label::create({12, y, inner, h});
        label->setText(text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(Color::whiteColor());
        label->setBackgroundColor(Color::clear());
        addSubview(label);
        y += h + 8;
    };
    addLabel(title_, Font::boldSystemFont(17));
    addLabel(message_, Font::systemFont(15));
    for (auto& field : fields_) {
        field->setFrame({12, y, inner, 31});
        addSubview(field);
        y += 31 + 6;
    }
    y += 6;
    buttons_.resize(titles_.size());
    std::weak_ptr<AlertView> weak = sharedAs<AlertView>();
    auto make = [&](int index, const Rect& frame) {
        auto button = Button::create(ButtonType::Custom, frame);
        button->setTitle(titles_[size_t(index)], ControlState::Normal);
        button->setBackgroundColor(index == cancelIndex_ ? Color::white(0.35) : Color::rgba(0.25, 0.35, 0.6));
        button->setTag(index);
        button->addAction([weak, index](Control&) {
            if (auto alert = weak.lock()) alert->buttonTapped(index);
        }, ControlEvent::TouchUpInside);
        addSubview(button);
        buttons_[size_t(index)] = button;
    };
    if (titles_.size() == 2) {
        // Side by side, cancel on the left.
        const int left = cancelIndex_ == 1 ? 1 : 0;
        make(left, {12, y, (inner - 8) / 2, 43});
        make(1 - left, {12 + (inner + 8) / 2, y, (inner - 8) / 2, 43});
        y += 43 + 8;
    } else {
        for (int i = 0; i < int(titles_.size()); ++i) {
            if (i == cancelIndex_) continue;
            make(i, {12, y, inner, 43});
            y += 43 + 8;
        }
        if (cancelIndex_ >= 0 && cancelIndex_ < int(titles_.size())) {
            make(cancelIndex_, {12, y, inner, 43});
            y += 43 + 8;
        }
    }
    setFrame({0, 0, width, y + 8});
}

void AlertView::show()
{
    auto window = Application::shared().keyWindow();
    if (!window) {
        Log::line("AlertView", "No window to show in");
        return;
    }
    if (visible_) return;
    auto self = sharedAs<AlertView>();
    build();
    setBackgroundColor(Color::rgba(0.05, 0.1, 0.3, 0.9));
    const Rect area = window->contentFrame();
    setFrame({area.x() + (area.width() - width) / 2, area.y() + (area.height() - frame().height()) / 2, width,
              frame().height()});
    setAutoresizingMask(Autoresizing::FlexibleMargins);
    shield_ = ShieldView::create(window->bounds());
    shield_->setAutoresizingMask(Autoresizing::FlexibleSize);
    shield_->setBackgroundColor(Color::rgba(0, 0, 0, 0.4));
    if (auto d = delegate()) d->willPresentAlertView(*this);
    shield_->addSubview(self);
    window->addSubview(shield_);
    visible_ = true;
    textChanged();
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
    std::weak_ptr<AlertView> weak = self;
    RunLoop::main().performAfterDelay(animationDuration, [weak] {
        auto alert = weak.lock();
        if (!alert || !alert->visible_) return;
        if (auto d = alert->delegate()) d->didPresentAlertView(*alert);
    });
}

void AlertView::textChanged()
{
    const int first = firstOtherButtonIndex();
    if (first < 0 || first >= int(buttons_.size()) || !buttons_[size_t(first)]) return;
    auto d = delegate();
    buttons_[size_t(first)]->setEnabled(!d || d->alertViewShouldEnableFirstOtherButton(*this));
}

void AlertView::buttonTapped(int index)
{
    auto self = sharedAs<AlertView>();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated)
{
    if (!visible_) return;
    auto self = sharedAs<AlertView>();
    visible_ = false;
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    removeFromSuperview(); // a field of ours that edits resigns here, taking the keyboard down
    if (shield_) shield_->removeFromSuperview();
    shield_.reset();
    auto finish = [self, index] {
        if (auto d = self->delegate()) d->alertViewDidDismissWithButtonIndex(*self, index);
    };
    if (animated)
        RunLoop::main().performAfterDelay(animationDuration, finish);
    else
        finish();
}

} // namespace morvelt
