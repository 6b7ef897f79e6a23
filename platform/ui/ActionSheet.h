#pragma once

#include "platform/ui/ChoiceView.h"

#include <string>
#include <vector>

namespace morvelt {

class ActionSheetDelegate;
class Label;

// Platform numbering.
enum class ActionSheetStyle { Automatic = -1, Default = 0, BlackTranslucent = 2, BlackOpaque = 1 };

// A list of choices rising from the bottom of the window over a layer that takes every other touch.
// The cancel button is shown last, the destructive one in red; buttons, showing and dismissing as for
// every ChoiceView.
class ActionSheet : public ChoiceView {
public:
    using ChoiceView::ChoiceView;
    static std::shared_ptr<ActionSheet> create(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate);
    // The platform's initialiser: the destructive button comes first, then the others, then cancel.
    static std::shared_ptr<ActionSheet> create(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                                               const std::string& cancelTitle, const std::string& destructiveTitle,
                                               const std::vector<std::string>& otherTitles);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle style);

    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index) { destructiveIndex_ = index; }
    int firstOtherButtonIndex() const;

    void showInView(View& view);

protected:
    // ChoiceView
    void willPresent() override;
    void didPresent() override;
    void clickedButtonAtIndex(int index) override;
    void willDismissWithButtonIndex(int index) override;
    void didDismissWithButtonIndex(int index) override;

private:
    void build(double width);

    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    int destructiveIndex_ = -1;
    std::shared_ptr<Label> titleLabel_;
};

} // namespace morvelt
