#pragma once

#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace morvelt {

class Button;
class ShieldView;
class Window;

// What action sheets and alerts share: buttons kept by the index they were added with, a cancel index,
// and showing over a layer that takes every other touch. A tapped button reports its index and then
// dismisses. Showing and dismissing animate over `animationDuration`: did-present and did-dismiss come
// when the run loop's clock has moved that far; the views are there (or gone) at once. Subclasses pass
// each step on to their own delegate protocol.
class ChoiceView : public View {
public:
    using View::View;

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(titles_.size()); }
    // "" for an index out of range.
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }

    void dismissWithClickedButtonIndex(int index, bool animated);
    bool isVisible() const { return visible_; }
    // The buttons while shown, by index.
    std::vector<std::shared_ptr<Button>> buttons() const { return buttons_; }

    static constexpr double animationDuration = 0.3;

protected:
    // The delegate's calls, in the order they come.
    virtual void willPresent() = 0;
    virtual void didPresent() = 0;
    virtual void clickedButtonAtIndex(int index) = 0;
    virtual void willDismissWithButtonIndex(int index) = 0;
    virtual void didDismissWithButtonIndex(int index) = 0;

    // Starts a layout: the old subviews go, and there is a place for the button of each title.
    void clearForBuild();
    // Makes the button for `index` (its title, tag and tap action), adds it and keeps it by its index.
    std::shared_ptr<Button> addButton(int index, const Rect& frame);
    // Puts this view, already laid out and placed, on a shield of `shieldColor` over the whole window.
    void presentInWindow(Window& window, const Color& shieldColor);

    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    std::vector<std::shared_ptr<Button>> buttons_;

private:
    void buttonTapped(int index);

    bool visible_ = false;
    // Held weakly: the window owns the shield and the shield this view, so a view still shown goes with
    // its window.
    std::weak_ptr<ShieldView> shield_;
};

} // namespace morvelt
