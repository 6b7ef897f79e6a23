/*
 * Tests the help overlay that a screen adds over its own view. The overlay shows a background
 * picture, then a stack of icons with captions sized for the device idiom and orientation; a turn
 * swaps the picture and lifts the overlay above later subviews, and a touch removes it. rows()
 * renders every subview as one text line (picture name or caption with its alignment, then frame
 * and autoresizing letters), so a whole layout compares as a single vector of strings. Covered
 * lays out a driver whose root screen accepts every orientation, and show() then adds the overlay
 * at that screen view's bounds.
 */
#include "shell/HelpView.h"
#include "shell/tests/ShellTestSupport.h"

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Spells a mask as one letter per set flag, always in the order L W R T H B. Left, right and top
// margins give "LRT", and FlexibleSize gives "WH" as the expected rows use it. An empty mask gives
// "-", so the last column of a row is never blank.
std::string maskText(AutoresizingMask mask)
{
    std::string out;
    const std::pair<AutoresizingMask, char> flags[] = {
        {Autoresizing::FlexibleLeftMargin, 'L'},  {Autoresizing::FlexibleWidth, 'W'},
        {Autoresizing::FlexibleRightMargin, 'R'}, {Autoresizing::FlexibleTopMargin, 'T'},
        {Autoresizing::FlexibleHeight, 'H'},      {Autoresizing::FlexibleBottomMargin, 'B'}};
    for (auto [flag, letter] : flags)
        if (mask & flag) out += letter;
    return out.empty() ? "-" : out;
}

// The switch returns for each of the three enumerators; "?" covers any other value that reaches
// the end.
const char* alignmentText(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Left: return "left";
    case TextAlignment::Center: return "centre";
    case TextAlignment::Right: return "right";
    }
    return "?";
}

// One line per subview in order: the picture or the caption, the frame, the autoresizing; captions
// also their alignment, and a note when they are not white, clear, wrapped on two lines.
std::vector<std::string> rows(const HelpView& help)
{
    std::vector<std::string> out;
    for (const auto& view : help.subviews()) {
        std::ostringstream line;
        // Subviews that are neither an image nor a label contribute only their frame and mask to
        // the line.
        if (auto image = std::dynamic_pointer_cast<ImageView>(view)) {
            line << image->image()->name();
        } else if (auto label = std::dynamic_pointer_cast<Label>(view)) {
            line << "'" << label->text() << "' " << alignmentText(label->textAlignment());
            // Any one difference from white text, a clear background, two lines or word wrap adds
            // the marker. An expected row without it therefore asserts all four at once.
            if (!(label->textColor() == Color::whiteColor()) || !(label->backgroundColor() == Color::clear()) ||
                label->numberOfLines() != 2 || label->lineBreakMode() != LineBreakMode::WordWrap)
                line << " (style differs)";
        }
        line << " " << view->frame() << " " << maskText(view->autoresizingMask());
        out.push_back(line.str());
    }
    return out;
}

// Returning true for every orientation lets setOrientation turn this root screen, and the overlay
// inside its view, in the turn tests.
class AnyOrientationScreen : public ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
};

// A screen whose view the overlay covers, as the browser's view or the split container's view is.
struct Covered {
    explicit Covered(DriverOptions options) : driver(options)
    {
        screen = std::make_shared<AnyOrientationScreen>();
        driver.setRootViewController(screen);
        // Laying out before show() gives the screen's view its sized bounds, which the overlay
        // copies as its frame.
        driver.layout();
    }
    std::shared_ptr<HelpView> show()
    {
        // Bounds rather than frame, since the overlay lives in the coordinate space of the view it
        // covers.
        auto help = HelpView::create(screen->view()->bounds());
        screen->view()->addSubview(help);
        return help;
    }
    Driver driver;
    std::shared_ptr<ViewController> screen;
};

} // namespace

TEST(HelpView, PicturesFramesAndCaptionsPerIdiom)
{
    // These twelve rows are the same for every idiom except the caption width, written as N and
    // filled in per case.
    const std::vector<std::string> topRows = {
        "helpNavigation {0,5,44,44} -", "'Navigation' left {60,5,N,44} -",
        "helpAdd {0,44,44,48} -",       "'Add New File (Text File, Image, Photo), Folder' left {60,44,N,48} -",
        "helpShare {0,92,44,48} -",     "'Email File or Save to Photos' left {60,92,N,48} -",
        "helpCCP {0,140,44,48} -",      "'Copy, Cut, Paste, or Rename Selected Files' left {60,140,N,48} -",
        "helpArchive {0,188,44,48} -",  "'Archive or Unarchive Selected Files' left {60,188,N,48} -",
        "helpDelete {0,236,44,48} -",   "'Delete Selected Files' left {60,236,N,48} -",
    };
    struct Case {
        DriverOptions options;
        const char* picture;
        std::string width;
        // On the iPad the pointer is centred on the bottom edge; in landscape that is 1024 / 2 -
        // 30 = 482 and 748 - 30 = 718, with the caption at 512 - 250 = 262. The iPhone cases have
        // no divider rows at all.
        std::vector<std::string> lastRows;
    };
    // iPad portrait: the view is 768 x 1004 below the status bar, so W/2 = 384; the pointer (60 x 60)
    // is centred on the bottom edge; the action picture is 100 x 48.
    const Case cases[] = {
        {Driver::pad(),
         "helpPortraitIPad {0,0,768,1004} WH",
         "500",
         {"helpDivider {354,974,60,60} LRT", "'Divider' centre {134,944,500,40} LRT",
          "'Make Action With File' left {399,395,500,48} LWR", "helpAction {289,395,100,48} LR"}},
        {Driver::pad(Orientation::LandscapeLeft),
         "helpLandscapeIPad {0,0,1024,748} WH",
         "500",
         {"helpDivider {482,718,60,60} LRT", "'Divider' centre {262,688,500,40} LRT",
          "'Make Action With File' left {527,395,500,48} LWR", "helpAction {417,395,100,48} LR"}},
        {Driver::phone(),
         "helpPortraitIPhone {0,0,320,460} WH",
         "250",
         {"'Make Action With File' right {0,345,220,48} LWR", "helpAction {220,345,100,48} LR"}},
        {Driver::phone(Orientation::LandscapeRight),
         "helpLandscapeIPhone {0,0,480,300} WH",
         "250",
         {"'Make Action With File' right {0,345,380,48} LWR", "helpAction {380,345,100,48} LR"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        Covered covered(c.options);
        auto help = covered.show();
        EXPECT_EQ(Autoresizing::FlexibleSize, help->autoresizingMask());
        std::vector<std::string> expected = {c.picture};
        for (std::string row : topRows) {
            // For "{60,5,N,44}", n is the index of ",N,", and replacing the one character at n + 1
            // gives "{60,5,500,44}" on the iPad.
            if (auto n = row.find(",N,"); n != std::string::npos) row.replace(n + 1, 1, c.width);
            expected.push_back(row);
        }
        expected.insert(expected.end(), c.lastRows.begin(), c.lastRows.end());
        // Expected order is the picture, the twelve top rows, then the idiom's last rows, so the
        // subview order itself is checked.
        EXPECT_EQ(expected, rows(*help));
        // The picture view is the first subview, so it is drawn beneath every row.
        EXPECT_EQ(help->bgView(), help->subviews().front());
    }
}

TEST(HelpView, TurnSwapsThePictureAndBringsTheOverlayToTheFront)
{
    Covered covered(Driver::pad(Orientation::LandscapeLeft));
    auto help = covered.show();
    auto later = View::create({0, 0, 10, 10});
    covered.screen->view()->addSubview(later);
    // Confirms the later view starts on top, so the check after the turn shows the overlay was
    // moved in front of it.
    ASSERT_EQ(later, covered.screen->view()->subviews().back());

    covered.driver.setOrientation(Orientation::Portrait);
    EXPECT_EQ("helpPortraitIPad", help->bgView()->image()->name());
    EXPECT_EQ(help, covered.screen->view()->subviews().back());
    // The overlay and its picture stretch with the covered view; the rows follow their autoresizing:
    // the pointer stays centred on the bottom edge, the top rows keep their place.
    EXPECT_EQ(str(covered.screen->view()->bounds()), str(help->frame()));
    EXPECT_EQ(str(help->bounds()), str(help->bgView()->frame()));
    const auto r = rows(*help);
    // Index 0 is the picture and 1 to 12 the top rows, so 13 is the pointer. It reaches the same
    // frame as an overlay created in portrait.
    EXPECT_EQ("helpDivider {354,974,60,60} LRT", r[13]);
    EXPECT_EQ("helpAdd {0,44,44,48} -", r[3]);

    covered.driver.setOrientation(Orientation::LandscapeRight);
    EXPECT_EQ("helpLandscapeIPad", help->bgView()->image()->name());
}

TEST(HelpView, TapRemovesItAndTheNextTapReachesTheScreen)
{
    for (auto options : {Driver::pad(), Driver::phone()}) {
        Covered covered(options);
        int taps = 0;
        auto button = View::make<Control>(Rect{100, 100, 80, 80});
        button->addAction([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
        covered.screen->view()->addSubview(button);
        // The shared pointer returned by show() is a temporary, so afterwards only the screen's
        // view keeps the overlay alive.
        std::weak_ptr<HelpView> weak = covered.show();
        covered.driver.layout();
        ASSERT_FALSE(weak.expired());

        // A drag over the overlay is swallowed, and its end closes it.
        const Point inButton = covered.driver.centerInWindow(*button);
        covered.driver.touchDown(inButton);
        EXPECT_FALSE(weak.expired());
        covered.driver.touchUp(inButton);
        // The touch began over the button, yet the button under the overlay never received it.
        EXPECT_EQ(0, taps);
        EXPECT_TRUE(weak.expired()); // its superview was its only owner

        covered.driver.tap(covered.driver.centerInWindow(*button));
        EXPECT_EQ(1, taps);

        // Turning after it is gone reaches no observer of it.
        covered.driver.setOrientation(Orientation::LandscapeLeft);
        // Confirms the turn really happened, so the next tap runs after the orientation change.
        ASSERT_EQ(Orientation::LandscapeLeft, Application::shared().statusBarOrientation());
        covered.driver.tap(covered.driver.centerInWindow(*button));
        EXPECT_EQ(2, taps);
    }
}
