/*
 * Builds and presents an alert on top of ChoiceView. create stores the text, the weak delegate and
 * the buttons, with cancel first. setAlertViewStyle makes the text fields, whose edits call
 * textChanged. show lays out labels, fields and buttons via build, centres the alert in the key
 * window and presents it. It then lets the delegate decide whether the first other button starts
 * out enabled, and focuses the first field.
 */
#include "platform/ui/AlertView.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/TextMetrics.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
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
    // Cancel, when given, is added first, so it gets index 0 and the other buttons follow from 1.
    if (!cancelTitle.empty()) alert->cancelIndex_ = alert->addButtonWithTitle(cancelTitle);
    for (auto& t : otherTitles) alert->addButtonWithTitle(t);
    return alert;
}

void AlertView::setAlertViewStyle(AlertViewStyle style)
{
    style_ = style;
    // Each call drops the previous fields and makes a fresh set for the new style.
    fields_.clear();
    auto add = [&](bool secure) {
        auto field = TextField::create({0, 0, width - 24, 31});
        field->setBorderStyle(TextBorderStyle::Line);
        field->setBackgroundColor(Color::whiteColor());
        field->setSecureTextEntry(secure);
        // Held weakly, so a field's action does not keep its alert alive.
        std::weak_ptr<AlertView> weak = sharedAs<AlertView>();
        field->addAction(
            [weak](Control&) {
                if (auto alert = weak.lock()) alert->textChanged();
            },
            ControlEvent::EditingChanged);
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

// Returns the first index other than cancel: 1 when cancel is 0 and there are other buttons, or -1
// when cancel is the only button.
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
    clearForBuild();
    const double inner = width - 24;
    double y = 16;
    auto addLabel = [&](const std::string& text, const Font& font) {
        if (text.empty()) return;
        // The height is that of the text wrapped to the inner width, rounded up. Empty text is
        // skipped and adds no space.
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
    auto make = [&](int index, const Rect& frame) {
        addButton(index, frame)
            ->setBackgroundColor(index == cancelIndex_ ? Color::white(0.35) : Color::rgba(0.25, 0.35, 0.6));
    };
    // Exactly two buttons share one row, each (inner - 8) / 2 wide with an 8-point gap. Cancel
    // goes on the left when its index is 1; otherwise button 0 is on the left.
    if (titles_.size() == 2) {
        // Side by side, cancel on the left.
        const int left = cancelIndex_ == 1 ? 1 : 0;
        make(left, {12, y, (inner - 8) / 2, 43});
        make(1 - left, {12 + (inner + 8) / 2, y, (inner - 8) / 2, 43});
        y += 43 + 8;
    } else {
        // Any other count stacks the buttons full-width in index order, with cancel moved to the
        // bottom.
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
    // The frame's height is the laid-out content plus an 8-point bottom margin.
    setFrame({0, 0, width, y + 8});
}

void AlertView::show()
{
    auto window = Application::shared().keyWindow();
    if (!window) {
        Log::line("AlertView", "No window to show in");
        return;
    }
    if (isVisible()) return;
    // Keeps the alert alive through the delegate calls and the first-responder change.
    auto self = sharedAs<AlertView>(); // alive through the delegate's calls and the first responder change
    build();
    setBackgroundColor(Color::rgba(0.05, 0.1, 0.3, 0.9));
    const Rect area = window->contentFrame();
    // Centres the alert in the window's content frame, using the height that build just set.
    setFrame({area.x() + (area.width() - width) / 2, area.y() + (area.height() - frame().height()) / 2, width,
              frame().height()});
    setAutoresizingMask(Autoresizing::FlexibleMargins);
    presentInWindow(*window, Color::rgba(0, 0, 0, 0.4));
    // Called after presenting, so the first other button's enabled state matches the delegate's
    // answer from the start.
    textChanged();
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

void AlertView::textChanged()
{
    const int first = firstOtherButtonIndex();
    // Does nothing when there is no other button or its button has not been built.
    if (first < 0 || first >= int(buttons_.size()) || !buttons_[size_t(first)]) return;
    auto d = delegate();
    // With no delegate, the button stays enabled.
    buttons_[size_t(first)]->setEnabled(!d || d->alertViewShouldEnableFirstOtherButton(*this));
}

void AlertView::willPresent()
{
    if (auto d = delegate()) d->willPresentAlertView(*this);
}

void AlertView::didPresent()
{
    if (auto d = delegate()) d->didPresentAlertView(*this);
}

void AlertView::clickedButtonAtIndex(int index)
{
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
}

void AlertView::willDismissWithButtonIndex(int index)
{
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
}

void AlertView::didDismissWithButtonIndex(int index)
{
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

} // namespace morvelt
