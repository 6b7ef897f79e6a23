#pragma once

namespace morvelt {

class ActionSheet;

// Notices of an action sheet (held weakly). A button tap sends clicked, then the sheet dismisses itself:
// will-dismiss at once, did-dismiss when the animation has ended.
class ActionSheetDelegate {
public:
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}

protected:
    ~ActionSheetDelegate() = default;
};

} // namespace morvelt
