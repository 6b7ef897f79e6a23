#pragma once

namespace morvelt {

class AlertView;

// Notices and questions of an alert (held weakly). A button tap sends clicked, then the alert dismisses
// itself: will-dismiss at once, did-dismiss when the animation has ended.
class AlertViewDelegate {
public:
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
    // Asked whenever the text input changes; NO disables the first button that is not cancel.
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }

protected:
    ~AlertViewDelegate() = default;
};

} // namespace morvelt
