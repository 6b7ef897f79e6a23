/*
 * Checks that a sheet title bar fills its sheet's width at a fixed height, keeps its title centred
 * as the sheet turns, and calls the cancel closure when the cancel button is tapped.
 */
#include "platform/services/SheetTitleBar.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

TEST(SheetTitleBar, SpansItsSheetShowsTheTitleAndCancels)
{
    int cancels = 0;
    auto bar = SheetTitleBar::create(320, 44, "Sign In", [&cancels] { ++cancels; });
    auto sheet = View::create({0, 0, 320, 480});
    sheet->addSubview(bar.view);
    EXPECT_EQ(bar.view->frame(), Rect(0, 0, 320, 44));
    // The title is inset 80 on each side: 320 - 2×80 = 160, and after the turn 480 - 160 = 320.
    EXPECT_EQ(bar.titleLabel->frame(), Rect(80, 0, 160, 44));
    EXPECT_EQ(bar.titleLabel->superview(), bar.view);
    EXPECT_EQ(bar.cancelButton->superview(), bar.view);

    sheet->setFrame({0, 0, 480, 320}); // turned: the bar and its title follow the width
    EXPECT_EQ(bar.view->frame(), Rect(0, 0, 480, 44));
    EXPECT_EQ(bar.titleLabel->frame(), Rect(80, 0, 320, 44));
    // The cancel button keeps the same frame in both orientations.
    EXPECT_EQ(bar.cancelButton->frame(), Rect(6, 7, 68, 30));

    EXPECT_EQ(bar.titleLabel->text(), "Sign In");
    EXPECT_EQ(bar.cancelButton->currentTitle(), "Cancel");
    bar.cancelButton->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(cancels, 1);
}

} // namespace
} // namespace morvelt
