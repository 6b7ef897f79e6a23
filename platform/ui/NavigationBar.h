#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace morvelt {

class Button;
class Label;

// The platform's bar along the top of a navigation stack: the top screen's title and, below the root,
// a back button that pops. Screens with bars of their own hide it.
class NavigationBar : public View {
public:
    using View::View;
    static std::shared_ptr<NavigationBar> create(const Rect& frame) { return make<NavigationBar>(frame); }

    void setTitle(const std::string& title);
    void setBackButtonShown(bool shown);
    void setOnBack(std::function<void()> onBack) { onBack_ = std::move(onBack); }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Button> backButton() const { return backButton_; }

    static constexpr double height = 44;

    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    std::function<void()> onBack_;
};

} // namespace morvelt
