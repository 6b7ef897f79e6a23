#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>

namespace morvelt {

class Button;
class ImageView;
class ToolBarBtnDelegate;

// A tool-bar button's tag and its index in the bar.
using ToolBarBtnTag = int;
namespace ToolBarBtnTags {
constexpr ToolBarBtnTag Add = 0;
constexpr ToolBarBtnTag Share = 1;
constexpr ToolBarBtnTag Copy = 2; // copy, cut, paste and rename
constexpr ToolBarBtnTag Archive = 3;
constexpr ToolBarBtnTag Delete = 4;
constexpr ToolBarBtnTag Help = 5;
constexpr int count = 6;
} // namespace ToolBarBtnTags

// The vertical bar of six square buttons along one side of a file-working screen. Buttons 0 to 4 stand
// one under the other from the top, Help at the bottom edge; each is as high as the bar is wide. A new
// bar has every button disabled; a disabled button shows its disabled image and no title. The screens
// give the buttons their normal images and title colour and decide what a tap does. On the iPhone the
// Help button is hidden while the interface is in landscape. Main thread only.
class ToolBar : public View {
public:
    // initWithFrame:
    static std::shared_ptr<ToolBar> create(const Rect& frame) { return make<ToolBar>(frame); }

    std::shared_ptr<ToolBarBtnDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ToolBarBtnDelegate> delegate) { delegate_ = std::move(delegate); }

    // Tags outside 0 to 5 are ignored by these three.
    void setImage(ImageRef image, ToolBarBtnTag tag);
    void setEnabled(bool enabled, ToolBarBtnTag tag);
    void setSelected(bool selected, ToolBarBtnTag tag);
    // The normal-state title colour of all six buttons.
    void setButtonTitleColor(const Color& color);

    std::shared_ptr<Button> btnAdd() const { return btnAdd_; }
    std::shared_ptr<Button> btnShare() const { return btnShare_; }
    std::shared_ptr<Button> btnCCP() const { return btnCCP_; }
    std::shared_ptr<Button> btnArchive() const { return btnArchive_; }
    std::shared_ptr<Button> btnDelete() const { return btnDelete_; }
    std::shared_ptr<Button> btnHelp() const { return btnHelp_; }
    // The button of a tag, or none outside 0 to 5.
    std::shared_ptr<Button> button(ToolBarBtnTag tag) const;

    void btnClick(Button& button);
    void deviceOrientationDidChange(const Notification& notification);

protected:
    friend class View; // View::make constructs it
    explicit ToolBar(const Rect& frame) : View(frame) {}
    void didInit() override;

private:
    void updateHelpForOrientation();

    std::array<std::shared_ptr<Button>, ToolBarBtnTags::count> btns_;
    std::weak_ptr<ToolBarBtnDelegate> delegate_;
    std::shared_ptr<Button> btnAdd_, btnShare_, btnCCP_, btnDelete_, btnHelp_, btnArchive_;
    std::shared_ptr<ImageView> background_;
    NotificationToken orientationToken_;
};

} // namespace morvelt
