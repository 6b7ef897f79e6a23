#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace morvelt {

// Control states and events: bit values as on the platform.
using ControlStates = unsigned;
namespace ControlState {
constexpr ControlStates Normal = 0;
constexpr ControlStates Highlighted = 1u << 0;
constexpr ControlStates Disabled = 1u << 1;
constexpr ControlStates Selected = 1u << 2;
} // namespace ControlState

using ControlEvents = unsigned;
namespace ControlEvent {
constexpr ControlEvents TouchDown = 1u << 0;
constexpr ControlEvents TouchDownRepeat = 1u << 1;
constexpr ControlEvents TouchDragInside = 1u << 2;
constexpr ControlEvents TouchDragOutside = 1u << 3;
constexpr ControlEvents TouchDragEnter = 1u << 4;
constexpr ControlEvents TouchDragExit = 1u << 5;
constexpr ControlEvents TouchUpInside = 1u << 6;
constexpr ControlEvents TouchUpOutside = 1u << 7;
constexpr ControlEvents TouchCancel = 1u << 8;
constexpr ControlEvents ValueChanged = 1u << 12;
constexpr ControlEvents EditingDidBegin = 1u << 16;
constexpr ControlEvents EditingChanged = 1u << 17;
constexpr ControlEvents EditingDidEnd = 1u << 18;
constexpr ControlEvents EditingDidEndOnExit = 1u << 19;
constexpr ControlEvents AllTouchEvents = 0x0FFFu;
constexpr ControlEvents AllEditingEvents = 0xF0000u;
constexpr ControlEvents AllEvents = 0xFFFFFFFFu;
} // namespace ControlEvent

// Platform numbering (0 centre, 1 left, 2 right, 3 fill).
enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

// A view that turns touches into events sent to target-actions.
//
// A touch that starts in an enabled control is tracked by it: highlighted while inside, touch-down at
// the start, touch-up-inside or touch-up-outside at the lift, touch-cancel when cancelled (for example
// when a scroll view starts scrolling). A disabled control takes no touches; they reach what lies
// behind it. Actions run in the order added; the control stays alive while they run.
class Control : public View {
public:
    using View::View;
    using Action = std::function<void(Control&)>;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    ControlStates state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    void addAction(Action action, ControlEvents events);
    // `method` on `target` (held weakly), called with the control as type R (Control, Button, ...).
    template<typename T, typename R>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(R&), ControlEvents events)
    {
        std::weak_ptr<T> weak = target;
        addAction(
            [weak, method](Control& control) {
                auto strong = weak.lock();
                auto* typed = dynamic_cast<R*>(&control);
                if (strong && typed) ((*strong).*method)(*typed);
            },
            events);
    }
    template<typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(), ControlEvents events)
    {
        std::weak_ptr<T> weak = target;
        addAction(
            [weak, method](Control&) {
                if (auto strong = weak.lock()) ((*strong).*method)();
            },
            events);
    }
    // Drops the actions registered for any of `events`.
    void removeActions(ControlEvents events);
    bool hasActions(ControlEvents events) const;
    void sendActionsForControlEvents(ControlEvents events);

    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    std::shared_ptr<View> hitTest(Point point, const Event* event) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Enabled, selected or highlighted changed; subclasses update their look here.
    virtual void stateDidChange() {}
    // The content's horizontal alignment changed; subclasses re-align their content here.
    virtual void contentHorizontalAlignmentDidChange() {}

private:
    struct Entry {
        ControlEvents events;
        Action action;
    };
    std::vector<Entry> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
};

} // namespace morvelt
