#pragma once

#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace morvelt {

class ActionSheetDelegate;
class Button;
class Label;
class ShieldView;

// Platform numbering.
enum class ActionSheetStyle { Automatic = -1, Default = 0, BlackTranslucent = 2, BlackOpaque = 1 };

// A list of choices rising from the bottom of the window over a layer that takes every other touch.
// Buttons keep the indexes they were added with; the cancel button is shown last, the destructive one
// in red. Showing and dismissing animate over `animationDuration`: did-present and did-dismiss come when
// the run loop's clock has moved that far; the views are there (or gone) at once.
class ActionSheet : public View {
public:
    using View::View;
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

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(titles_.size()); }
    // "" for an index out of range.
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index) { destructiveIndex_ = index; }
    int firstOtherButtonIndex() const;

    void showInView(View& view);
    void dismissWithClickedButtonIndex(int index, bool animated);
    bool isVisible() const { return visible_; }
    // The buttons while shown, by index.
    std::vector<std::shared_ptr<Button>> buttons() const { return buttons_; }

    static constexpr double animationDuration = 0.3;

private:
    void build(double width);
    void buttonTapped(int index);

    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<ShieldView> shield_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

} // namespace morvelt
