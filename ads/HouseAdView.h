#pragma once

#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"

#include <memory>

namespace morvelt {

class Button;
class ImageView;
class Label;

// The house advertisement: a card with the application's name, a push button that leads to the
// house-advertisement page and a close button. It only lays itself out; whoever owns it wires the
// buttons. Centred above the banners on the landscape screen of its idiom.
class HouseAdView final : public View {
public:
    static std::shared_ptr<HouseAdView> create(UserInterfaceIdiom idiom);

    static Rect frameFor(UserInterfaceIdiom idiom);

    std::shared_ptr<ImageView> backgroundImageView() const { return background_; }
    std::shared_ptr<Label> titleLabel() const { return title_; }
    std::shared_ptr<Button> closeButton() const { return close_; }
    std::shared_ptr<Button> pushButton() const { return push_; }

protected:
    friend class View;
    HouseAdView(const Rect& frame, UserInterfaceIdiom idiom) : View(frame), idiom_(idiom) {}
    void didInit() override;

private:
    UserInterfaceIdiom idiom_;
    std::shared_ptr<ImageView> background_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> close_;
    std::shared_ptr<Button> push_;
};

} // namespace morvelt
