#pragma once

#include "shell/NavBar.h"
#include "shell/NavBarDelegate.h"
#include "shell/ToolBarBtnDelegate.h"

#include "platform/ui/Animation.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace morvelt {

class AppDelegate;
class ImageView;
class ToolBar;

// The base of every screen: a 5-point border strip along the top and the bottom, the navigation bar
// under the top strip and, for the screens that work on files, the vertical tool bar along the left
// edge (master pane) or the right edge (detail pane). It is the delegate of both bars.
//
// On the iPhone it runs the slide-in preview panel, which is off (no panel), ready (a strip of the panel
// as wide as the tool bar shows at the right edge while the tool bar is pushed out past the left edge)
// or shown (the panel covers the screen below the navigation bar). Every move is one 0.25 s animation
// that shifts the x of every direct subview of the screen's view except the strips and the navigation
// bar.
//
// Make screens with std::make_shared (they hand out weak references to the bars). Main thread only.
class BasicVC : public ViewController, public NavBarDelegate, public ToolBarBtnDelegate {
public:
    // initWithNavBarStyle:toolbar: stores both values; it builds no views.
    BasicVC(NavBarStyle navBarStyle, bool toolbar);

    bool isMaster() const { return isMaster_; }
    void setIsMaster(bool isMaster) { isMaster_ = isMaster; }

    // Puts the same image into both border strips.
    void setImageBorder(ImageRef image);
    // Whether a selected file can be previewed now: on the iPad in preview mode while the detail pane
    // is open; on the iPhone while the preview panel exists.
    bool canPreviewFile();

    // The iPhone preview panel. Showing, hiding and disabling do nothing while there is no panel, and
    // enabling does nothing while there is one. Disabling ends the panel at once (the screen is off
    // again); its view leaves the screen when the move has ended (`disablePreviewOnPhoneFinish`).
    void enablePreviewOnPhone();
    void disablePreviewOnPhone();
    void disablePreviewOnPhoneFinish();
    void showPreviewOnPhone();
    void hidePreviewOnPhone();
    bool isPreviewShownOnPhone() const { return isPreviewShownOnPhone_; }
    std::shared_ptr<BasicVC> previewOnPhone() const { return previewOnPhone_; }

    // The shared views (none before the view loads).
    std::shared_ptr<ImageView> imgViewTop() const { return imgViewTop_; }
    std::shared_ptr<ImageView> imgViewBottom() const { return imgViewBottom_; }
    std::shared_ptr<NavBar> navBar() const { return navBar_; }
    std::shared_ptr<ToolBar> toolBar() const { return toolBar_; }

    static constexpr double borderHeight = 5;
    static constexpr double navBarHeight = 44;
    static constexpr double toolBarWidth = 44;
    static constexpr double previewMoveDuration = 0.25;

    // ViewController
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;

    // NavBarDelegate
    void previewButtonClick() override;
    // Pops the detail stack to its root and pushes (animated) a new screen for the mode, made by the
    // application's screen maker, and sets the application's detail mode; nothing without a screen.
    void navBarDidChooseViewMode(DetailViewMode mode) override;

protected:
    void initBorders();
    void initNavBar(NavBarStyle style);
    void initToolBar();
    void cleanBasicVC();

    std::weak_ptr<AppDelegate> appDelegate_;
    std::shared_ptr<ImageView> imgViewTop_;
    std::shared_ptr<ImageView> imgViewBottom_;
    std::shared_ptr<NavBar> navBar_;
    std::shared_ptr<ToolBar> toolBar_;
    bool isPreviewShownOnPhone_ = false;

private:
    // The views a panel move shifts: every direct subview except the strips and the navigation bar.
    std::vector<std::shared_ptr<View>> movingViews() const;
    // Shifts every moving view's x by `dx` in one animation; `panelX`, when given, is where the panel's
    // view goes instead.
    void movePanel(double dx, std::optional<double> panelX = std::nullopt, Animation::Completion completion = {});

    NavBarStyle navBarStyle_;
    bool needToolbar_;
    std::shared_ptr<BasicVC> previewOnPhone_;
    // A disabled panel whose view stays until its move out has ended.
    std::shared_ptr<BasicVC> panelLeaving_;
    bool isMaster_ = false;
};

} // namespace morvelt
