#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/tests/PixelText.h"
#include "platform/render/Renderer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/EditingKey.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverBackgroundStyles.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace morvelt;
using morvelt::testing::hexAt;

namespace {

const Color red = Color::rgba(1, 0, 0), green = Color::rgba(0, 1, 0), blue = Color::rgba(0, 0, 1),
            white = Color::rgba(1, 1, 1);

std::shared_ptr<View> box(const Rect& frame, const Color& color)
{
    auto v = View::create(frame);
    v->setBackgroundColor(color);
    return v;
}

ImageRef solidImage(int w, int h, const Color& color)
{
    auto bitmap = Bitmap::create(w, h);
    {
        GraphicsContext c(*bitmap);
        c.fillRect({0, 0, double(w), double(h)}, color);
    }
    return Image::withBitmap(bitmap);
}

// Columns and rows holding pixels that are not the background, as "x0-x1,y0-y1" (empty when none).
std::string inkBox(const Bitmap& b, const Rect& area, const std::string& background)
{
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y)
        for (int x = int(area.minX()); x < int(area.maxX()); ++x)
            if (hexAt(b, x, y) != background) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return "";
    return std::to_string(x0) + "-" + std::to_string(x1) + "," + std::to_string(y0) + "-" + std::to_string(y1);
}

// Records the rectangle and the context's origin its drawRect sees, and marks its top-left corner.
class DrawingView : public View {
public:
    using View::View;
    void drawRect(GraphicsContext& context, const Rect& rect) override
    {
        seen = rect;
        context.fillRect({rect.x(), rect.y(), 4, 4}, green);
    }
    Rect seen{-1, -1, -1, -1};
};

// Counts its drawings.
class CountingView : public View {
public:
    using View::View;
    void drawRect(GraphicsContext&, const Rect&) override { ++draws; }
    int draws = 0;
};

} // namespace

TEST(Renderer, ViewTreeOfKnownColoursHasThoseColoursWhereTheViewsAre)
{
    auto root = box({0, 0, 100, 100}, red);
    root->addSubview(box({10, 10, 30, 30}, blue));
    auto hidden = box({50, 10, 30, 30}, green);
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto faded = box({50, 50, 30, 30}, white);
    faded->setAlpha(0.5);
    faded->addSubview(box({10, 10, 10, 10}, white)); // inside the layer: not whiter than its parent
    root->addSubview(faded);

    // A scrolled view shows its content moved up by the offset; a view that clips cuts its children.
    auto scroll = ScrollView::create({10, 50, 30, 30});
    scroll->setContentSize({30, 100});
    scroll->setClipsToBounds(true);
    scroll->addSubview(box({0, 0, 30, 20}, green));
    scroll->addSubview(box({0, 20, 30, 20}, blue));
    scroll->setContentOffset({0, 20});
    root->addSubview(scroll);
    auto overflow = box({90, 0, 10, 10}, red);
    overflow->addSubview(box({5, 5, 20, 20}, green)); // not clipped: reaches past its parent
    root->addSubview(overflow);

    auto image = Renderer::snapshot(*root);
    ASSERT_EQ(Size(100, 100), image->size());
    struct Probe {
        int x, y;
        const char* expected;
    };
    for (const Probe& p : std::vector<Probe>{
             {5, 5, "ff0000ff"}, // root
             {25, 25, "0000ffff"}, // child
             {60, 20, "ff0000ff"}, // hidden child not drawn
             {55, 55, "ff8080ff"}, // white at alpha 0.5 over red
             {65, 65, "ff8080ff"}, // its child composited in the same layer
             {20, 55, "0000ffff"}, // the blue content scrolled up to the top of the scroll view
             {20, 75, "ff0000ff"}, // below the content: the root shows through
             {97, 12, "00ff00ff"}, // the overflowing child
         })
        EXPECT_EQ(p.expected, hexAt(*image, p.x, p.y)) << p.x << "," << p.y;
}

// A long scrolled list inside a clipping view costs only what shows: subviews wholly outside the
// clipping ancestor's visible part are skipped, also below a non-clipping container; one that does not
// clip and has subviews of its own is still drawn, since those may reach into view.
TEST(Renderer, SubviewsOutsideAClippingAncestorAreNotDrawn)
{
    auto root = View::create({0, 0, 100, 100});
    auto scroll = ScrollView::create({0, 0, 100, 50});
    root->addSubview(scroll);
    scroll->setContentSize({100, 1000});
    scroll->setContentOffset({0, 200});
    auto container = View::create({0, 0, 100, 1000}); // does not clip
    scroll->addSubview(container);
    std::vector<std::shared_ptr<CountingView>> rows;
    for (int i = 0; i < 20; ++i) {
        rows.push_back(View::make<CountingView>(Rect{0, 50.0 * i, 100, 50}));
        container->addSubview(rows.back());
    }
    auto reaching = View::make<CountingView>(Rect{0, 900, 10, 10});
    reaching->addSubview(box({0, -700, 10, 10}, red)); // shows at 200 in the container
    container->addSubview(reaching);

    auto bitmap = Bitmap::create(100, 100);
    GraphicsContext context(*bitmap);
    Renderer::render(*root, context);
    std::string drawn;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->draws) drawn += (drawn.empty() ? "" : " ") + std::to_string(i);
    EXPECT_EQ("4", drawn) << "only the row at 200-250 is in the 50-point window";
    EXPECT_EQ(1, reaching->draws);
    EXPECT_EQ("ff0000ff", hexAt(*bitmap, 5, 5)) << "its subview reaches into view";
}

TEST(Renderer, CornerRadiusRoundsTheBackgroundAndClipsContentOnlyWhenClipping)
{
    // Two 40 x 40 red views with radius 10 on white, each with a green child over its top-left quarter:
    // the left one clips, the right one does not.
    auto root = box({0, 0, 100, 50}, white);
    auto clipping = box({5, 5, 40, 40}, red);
    clipping->setCornerRadius(10);
    clipping->setClipsToBounds(true);
    clipping->addSubview(box({0, 0, 20, 20}, green));
    root->addSubview(clipping);
    auto open = box({55, 5, 40, 40}, red);
    open->setCornerRadius(10);
    open->addSubview(box({0, 0, 20, 20}, green));
    root->addSubview(open);
    auto image = Renderer::snapshot(*root);
    struct Probe {
        int x, y;
        const char* expected;
    };
    for (const Probe& p : std::vector<Probe>{
             {25, 25, "ff0000ff"}, // centre filled
             {5, 5, "ffffffff"}, // clipped child's corner: the white behind
             {10, 10, "00ff00ff"}, // the child inside the rounded shape
             {44, 44, "ffffffff"}, // rounded background corner
             {44, 25, "ff0000ff"}, // straight edge filled to the bounds
             {55, 5, "00ff00ff"}, // child of a non-clipping view drawn over its corner
             {94, 44, "ffffffff"}, // its background still rounded
             {75, 25, "ff0000ff"},
         })
        EXPECT_EQ(p.expected, hexAt(*image, p.x, p.y)) << p.x << "," << p.y;

    // Alone on a transparent bitmap, the corners stay transparent.
    auto alone = box({0, 0, 30, 30}, blue);
    alone->setCornerRadius(10);
    auto single = Renderer::snapshot(*alone);
    EXPECT_EQ("clear", hexAt(*single, 0, 0));
    EXPECT_EQ("clear", hexAt(*single, 29, 29));
    EXPECT_EQ("0000ffff", hexAt(*single, 15, 15));
}

TEST(Renderer, PatternBackgroundsTileAndDrawRectRunsInTheViewsCoordinates)
{
    auto tile = Bitmap::create(2, 2);
    {
        GraphicsContext c(*tile);
        c.fillRect({0, 0, 1, 2}, red);
        c.fillRect({1, 0, 1, 2}, blue);
    }
    auto root = box({0, 0, 40, 20}, Color::withPattern(tile));
    auto custom = View::make<DrawingView>(Rect{20, 5, 10, 10});
    custom->setBackgroundColor(white);
    root->addSubview(custom);
    custom->addSubview(box({5, 5, 5, 5}, blue)); // subviews are drawn above drawRect's drawing

    auto image = Renderer::snapshot(*root);
    EXPECT_EQ("ff0000ff", hexAt(*image, 0, 0));
    EXPECT_EQ("0000ffff", hexAt(*image, 1, 0));
    EXPECT_EQ("ff0000ff", hexAt(*image, 10, 10));
    EXPECT_EQ(Rect(0, 0, 10, 10), custom->seen);
    EXPECT_EQ("00ff00ff", hexAt(*image, 21, 6)) << "drawRect's origin is the view's top left";
    EXPECT_EQ("ffffffff", hexAt(*image, 26, 6)) << "the background is drawn before drawRect";
    EXPECT_EQ("0000ffff", hexAt(*image, 27, 12));
}

TEST(Renderer, LabelsDrawTheirTextCentredAndImageViewsFollowTheirContentMode)
{
    auto root = box({0, 0, 200, 100}, white);
    auto label = Label::create({0, 0, 200, 40});
    label->setText("Drop files here");
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(blue);
    root->addSubview(label);
    auto fit = ImageView::create({0, 50, 40, 40});
    fit->setImage(solidImage(20, 10, red));
    fit->setContentMode(ContentMode::ScaleAspectFit);
    root->addSubview(fit);
    auto centred = ImageView::create({100, 50, 40, 40});
    centred->setImage(solidImage(10, 10, green));
    centred->setContentMode(ContentMode::Center);
    root->addSubview(centred);

    auto image = Renderer::snapshot(*root);
    const Rect text = label->textRect();
    const std::string ink = inkBox(*image, {0, 0, 200, 40}, "ffffffff");
    ASSERT_FALSE(ink.empty());
    int x0, x1, y0, y1;
    ASSERT_EQ(4, std::sscanf(ink.c_str(), "%d-%d,%d-%d", &x0, &x1, &y0, &y1));
    EXPECT_NEAR((x0 + x1) / 2.0, 100, 3) << ink;
    EXPECT_GE(y0, text.minY());
    EXPECT_LE(y1, text.maxY());
    EXPECT_NEAR((y0 + y1) / 2.0, 20, 4) << ink;

    EXPECT_EQ("0-39,60-79", inkBox(*image, {0, 50, 40, 40}, "ffffffff")) << "40 x 20, centred vertically";
    EXPECT_EQ("115-124,65-74", inkBox(*image, {100, 50, 40, 40}, "ffffffff")) << "unscaled, centred";
}

TEST(Renderer, ButtonsShowTheirCurrentStatesBackground)
{
    auto root = box({0, 0, 60, 30}, white);
    auto button = Button::create(ButtonType::Custom, {0, 0, 60, 30});
    button->setBackgroundImage(solidImage(10, 10, red)->stretchableImage(4, 4), ControlState::Normal);
    button->setBackgroundImage(solidImage(10, 10, blue), ControlState::Highlighted);
    root->addSubview(button);
    EXPECT_EQ("ff0000ff", hexAt(*Renderer::snapshot(*root), 30, 15));
    button->setHighlighted(true);
    EXPECT_EQ("0000ffff", hexAt(*Renderer::snapshot(*root), 30, 15));
    button->setHighlighted(false);
    button->setEnabled(false); // no disabled background: the normal one, paled
    EXPECT_TRUE(morvelt::testing::near(*Renderer::snapshot(*root), 30, 15, Color::rgba(1, 0.5, 0.5), 0.01));
}

// A disabled button shows it: its picture (the image beside the title as well as the background) is
// drawn paler unless it is told not to adjust it or the disabled state has a picture of its own, and its
// title is drawn grey unless the disabled state has a title colour of its own.
TEST(Renderer, DisabledButtonsDrawTheirPicturesPalerAndTheirTitlesGrey)
{
    auto root = box({0, 0, 120, 30}, white);
    auto button = Button::create(ButtonType::Custom, {0, 0, 120, 30});
    button->setImage(solidImage(20, 20, blue), ControlState::Normal);
    button->setTitle("WWWW", ControlState::Normal);
    button->setTitleColor(Color::black(), ControlState::Normal);
    root->addSubview(button);
    root->layoutIfNeeded();
    const Rect image = button->imageView()->frame();
    const Rect title = button->titleLabel()->frame();
    ASSERT_FALSE(image.isEmpty());
    ASSERT_FALSE(title.isEmpty());
    const int ix = int(image.midX()), iy = int(image.midY());
    // The darkest grey level within the title.
    auto titleInk = [&](const Bitmap& b) {
        double darkest = 1;
        for (int y = int(title.minY()); y < int(title.maxY()); ++y)
            for (int x = int(title.minX()); x < int(title.maxX()); ++x) darkest = std::min(darkest, b.pixel(x, y).r);
        return darkest;
    };

    auto enabled = Renderer::snapshot(*root);
    EXPECT_EQ("0000ffff", hexAt(*enabled, ix, iy));
    EXPECT_LT(titleInk(*enabled), 0.1);

    button->setEnabled(false);
    auto disabled = Renderer::snapshot(*root);
    EXPECT_TRUE(morvelt::testing::near(*disabled, ix, iy, Color::rgba(0.5, 0.5, 1), 0.01)) << hexAt(*disabled, ix, iy);
    EXPECT_GT(titleInk(*disabled), 0.4) << "a grey title";

    button->setAdjustsImageWhenDisabled(false);
    EXPECT_EQ("0000ffff", hexAt(*Renderer::snapshot(*root), ix, iy)) << "told not to adjust";
    button->setAdjustsImageWhenDisabled(true);
    button->setImage(solidImage(20, 20, red), ControlState::Disabled);
    button->setTitleColor(Color::rgba(0, 0.5, 0), ControlState::Disabled);
    auto own = Renderer::snapshot(*root);
    EXPECT_EQ("ff0000ff", hexAt(*own, ix, iy)) << "the disabled state's own picture, as it is";
    EXPECT_LT(titleInk(*own), 0.1) << "the disabled state's own title colour";

    button->setEnabled(true);
    EXPECT_EQ("0000ffff", hexAt(*Renderer::snapshot(*root), ix, iy));
}

TEST(Renderer, TextFieldsShowPlaceholderSecureDotsAndTheirBackground)
{
    auto root = box({0, 0, 200, 30}, white);
    auto field = TextField::create({0, 0, 200, 30});
    field->setBackground(solidImage(10, 10, Color::white(0.9)));
    field->setFont(Font::systemFont(17));
    field->setPlaceholder("Password");
    root->addSubview(field);
    const std::string back = "e6e6e6ff";

    auto ink = [&](const Bitmap& image) { return inkBox(image, {0, 0, 200, 30}, back); };
    auto placeholder = Renderer::snapshot(*root);
    EXPECT_EQ(back, hexAt(*placeholder, 199, 0));
    ASSERT_FALSE(ink(*placeholder).empty());
    bool grey = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) {
            Color c = placeholder->pixel(x, y);
            if (c.r < 0.8) grey = grey || (std::abs(c.r - c.b) < 0.02 && c.r > 0.6);
        }
    EXPECT_TRUE(grey) << "the placeholder is light grey";

    field->setText("secret");
    field->setSecureTextEntry(true);
    auto dots = Renderer::snapshot(*root);
    field->setSecureTextEntry(false);
    auto plain = Renderer::snapshot(*root);
    EXPECT_NE(ink(*dots), ink(*plain));
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) dark += dots->pixel(x, y).r < 0.3;
    EXPECT_GT(dark, 10) << "the dots are drawn in the text colour";
}

TEST(Renderer, AnEditingFieldDrawsItsScrolledTextCaretSelectionAndCompositionInsideItsTextRect)
{
    // Text 10 points in from both edges.
    struct InsetField : TextField {
        using TextField::TextField;
        Rect textRectForBounds(const Rect& b) const override { return b.insetBy(10, 0); }
        Rect editingRectForBounds(const Rect& b) const override { return textRectForBounds(b); }
    };
    Driver driver;
    auto root = box({0, 0, 200, 30}, white);
    auto field = View::make<InsetField>(Rect{0, 0, 200, 30});
    field->setFont(Font::systemFont(17));
    field->setText(std::string(40, 'm'));
    root->addSubview(field);
    driver.window().addSubview(root);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_GT(field->textScrollOffset(), 0) << "the end of the text is in view";
    const std::string back = "ffffffff";

    // The scrolled text reaches neither into the inset on the left nor past the text rectangle.
    auto scrolled = Renderer::snapshot(*root);
    EXPECT_EQ("", inkBox(*scrolled, {0, 0, 10, 30}, back));
    EXPECT_EQ("", inkBox(*scrolled, {190, 0, 10, 30}, back));
    EXPECT_FALSE(inkBox(*scrolled, {10, 0, 180, 30}, back).empty());
    const Color caretColour = Color::rgba(0.26, 0.42, 0.95);
    const Rect caret = field->caretRect();
    EXPECT_TRUE(morvelt::testing::near(*scrolled, int(caret.x()) + 1, int(caret.midY()), caretColour, 0.01))
        << hexAt(*scrolled, int(caret.x()) + 1, int(caret.midY()));

    // A selection is a pale band of the caret's colour behind the text; no caret is drawn then.
    field->pressKey(EditingKey::SelectAll, {});
    const Rect selection = field->selectionRect();
    auto selected = Renderer::snapshot(*root);
    const Color pale = Color::rgba(1 - 0.3 * (1 - 0.26), 1 - 0.3 * (1 - 0.42), 1 - 0.3 * (1 - 0.95));
    EXPECT_TRUE(morvelt::testing::near(*selected, 12, int(selection.y()) + 1, pale, 0.02))
        << hexAt(*selected, 12, int(selection.y()) + 1);

    // A composition is underlined in the text colour.
    field->pressKey(EditingKey::End, {});
    field->setMarkedText("xy", 2);
    const Rect marked = field->markedTextRect();
    auto composing = Renderer::snapshot(*root);
    EXPECT_EQ("000000ff", hexAt(*composing, int(marked.midX()), int(marked.maxY()) - 1));
    EXPECT_EQ(back, hexAt(*scrolled, int(marked.midX()), int(marked.maxY()) - 1)) << "no line before";
}

TEST(Renderer, ActivityIndicatorShowsItsWheelOnlyWhileAnimating)
{
    auto root = box({0, 0, 60, 60}, Color::black());
    auto wheel = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
    wheel->setFrame({10, 10, 37, 37});
    root->addSubview(wheel);
    auto lit = [&] {
        auto image = Renderer::snapshot(*root);
        int count = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) count += image->pixel(x, y).r > 0.5;
        return count;
    };
    wheel->startAnimating();
    EXPECT_GT(lit(), 50);
    EXPECT_EQ("000000ff", hexAt(*Renderer::snapshot(*root), 28, 28)) << "the wheel's middle is open";
    wheel->stopAnimating();
    EXPECT_EQ(0, lit());
}

TEST(Renderer, PopoverBodyAndArrowFollowItsStyleAndDirection)
{
    PopoverBackgroundStyles::resetForTesting();
    PopoverBackgroundStyle style;
    style.arrowImageName = "ToolbarDarkPopoverArrow";
    style.backgroundImageName = "ToolbarDarkPopoverBg";
    style.capInsets = {10, 20, 20, 20};
    PopoverBackgroundStyles::registerStyle("dark", style);
    const auto& registered = PopoverBackgroundStyles::style("dark");
    ASSERT_EQ(14, registered.arrowHeight) << "the arrow's size comes from its image";
    auto background = Image::named("ToolbarDarkPopoverBg");
    ASSERT_FALSE(background->isEmpty());
    const Color middle = background->bitmap()->pixel(24, 22);

    struct Case {
        const char* styleName;
        PopoverArrowDirections direction;
        Point arrow, oppositeCorner, body;
    };
    // A 200 x 114 popover: the arrow (14 deep) on one side, the body on the rest.
    for (const Case& c : std::vector<Case>{
             {"dark", PopoverArrowDirection::Up, {100, 7}, {2, 2}, {100, 64}},
             {"dark", PopoverArrowDirection::Down, {100, 107}, {2, 111}, {100, 50}},
             {"", PopoverArrowDirection::Left, {7, 57}, {2, 2}, {107, 57}},
         }) {
        auto root = box({0, 0, 200, 114}, Color::clear());
        auto popover = PopoverView::create({0, 0, 200, 114});
        popover->configure(c.styleName, c.direction, 0, {10, 24, 180, 80});
        root->addSubview(popover);
        auto image = Renderer::snapshot(*root);
        EXPECT_GT(image->pixel(int(c.arrow.x), int(c.arrow.y)).a, 0.5) << c.styleName << c.direction;
        EXPECT_EQ("clear", hexAt(*image, int(c.oppositeCorner.x), int(c.oppositeCorner.y))) << c.direction;
        if (std::string(c.styleName) == "dark")
            EXPECT_TRUE(morvelt::testing::near(*image, int(c.body.x), int(c.body.y), middle, 0.02)) << c.direction;
        else EXPECT_GT(image->pixel(int(c.body.x), int(c.body.y)).a, 0.9);
    }
    PopoverBackgroundStyles::resetForTesting();
}

TEST(Renderer, AnimatedViewsAreDrawnWhereTheyAreAtTheClock)
{
    RunLoop::main().resetForTesting();
    auto root = box({0, 0, 100, 100}, red);
    auto fading = box({0, 0, 40, 40}, white);
    fading->setAlpha(0);
    auto sliding = box({0, 60, 20, 20}, blue);
    auto content = ScrollView::create({60, 0, 40, 40});
    content->setContentSize({40, 200});
    content->setClipsToBounds(true);
    content->addSubview(box({0, 0, 40, 70}, green));
    content->addSubview(box({0, 70, 40, 130}, blue));
    for (const std::shared_ptr<View>& v : {fading, sliding, std::shared_ptr<View>(content)}) root->addSubview(v);

    Animation::animate(0.5, [&] {
        fading->setAlpha(1);
        sliding->setFrame({60, 60, 20, 20});
        content->setContentOffset({0, 100});
    });
    RunLoop::main().advance(0.25);
    auto middle = Renderer::snapshot(*root);
    EXPECT_EQ("ff8080ff", hexAt(*middle, 20, 20)) << "half faded in";
    EXPECT_EQ("30-49,60-79", inkBox(*middle, {0, 50, 100, 50}, "ff0000ff")) << "half way across";
    // Scrolled half way: 50 points down, green until content y 70, then blue.
    EXPECT_EQ("00ff00ff", hexAt(*middle, 80, 18));
    EXPECT_EQ("0000ffff", hexAt(*middle, 80, 22));

    RunLoop::main().advance(0.25);
    auto end = Renderer::snapshot(*root);
    EXPECT_EQ("ffffffff", hexAt(*end, 20, 20));
    EXPECT_EQ("60-79,60-79", inkBox(*end, {0, 50, 100, 50}, "ff0000ff"));
    EXPECT_EQ("0000ffff", hexAt(*end, 80, 5));
    RunLoop::main().resetToRealClock();
}

// The background image already holds its panel inside the shadow insets: drawn once over the
// background rectangle, the panel covers the content rectangle on every arrow side, and
// the arrow joins the panel's edge.
TEST(Renderer, PopoverPanelCoversItsContentAndTheArrowJoinsIt)
{
    PopoverBackgroundStyles::resetForTesting();
    PopoverBackgroundStyle style;
    style.arrowImageName = "ToolbarDarkPopoverArrow";
    style.backgroundImageName = "ToolbarDarkPopoverBg";
    style.capInsets = {10, 20, 20, 20};
    style.contentViewInsets = {3, 5, 18, 5};
    style.shadowInsets = {0, 4, 13, 4};
    PopoverBackgroundStyles::registerStyle("dark", style);
    const Color panel = Image::named("ToolbarDarkPopoverBg")->bitmap()->pixel(24, 15);

    for (PopoverArrowDirections direction : {PopoverArrowDirection::Up, PopoverArrowDirection::Down,
                                             PopoverArrowDirection::Left, PopoverArrowDirection::Right}) {
        SCOPED_TRACE(direction);
        auto root = box({0, 0, 240, 160}, Color::clear());
        auto popover = PopoverView::create({10, 10, 220, 140});
        root->addSubview(popover);
        popover->configure("dark", direction, 0, {});
        const Rect content = popover->backgroundRect().inset(style.contentViewInsets);
        popover->configure("dark", direction, 0, content);
        auto image = Renderer::snapshot(*root);
        auto at = [&](Point p) { return popover->convertPointToView(p, root.get()); };
        // The middle of each content edge and each content corner taken in by half the panel's corner
        // radius (the panel's rounding may cut the content's very corners).
        const double in = style.cornerRadius / 2;
        const std::vector<Point> probes = {{content.midX(), content.minY()},
                                           {content.midX(), content.maxY() - 1},
                                           {content.minX(), content.midY()},
                                           {content.maxX() - 1, content.midY()},
                                           {content.minX() + in, content.minY() + in},
                                           {content.maxX() - 1 - in, content.minY() + in},
                                           {content.minX() + in, content.maxY() - 1 - in},
                                           {content.maxX() - 1 - in, content.maxY() - 1 - in}};
        for (Point probe : probes) {
            const Point p = at(probe);
            EXPECT_TRUE(morvelt::testing::near(*image, int(p.x), int(p.y), panel, 0.03))
                << "content point " << probe << ": " << hexAt(*image, int(p.x), int(p.y));
        }
        // Halfway along the arrow, between its tip and the middle of its base, and just inside its base.
        const PopoverArrow arrow = *popover->arrow();
        const Point baseMiddle{(arrow.baseStart.x + arrow.baseEnd.x) / 2, (arrow.baseStart.y + arrow.baseEnd.y) / 2};
        for (double t : {0.5, 0.95}) {
            const Point p =
                at({arrow.tip.x + t * (baseMiddle.x - arrow.tip.x), arrow.tip.y + t * (baseMiddle.y - arrow.tip.y)});
            EXPECT_GT(image->pixel(int(p.x), int(p.y)).a, 0.9) << "along the arrow at " << t;
        }
    }
    PopoverBackgroundStyles::resetForTesting();
}

TEST(Renderer, DriverSnapshotsWriteTheWindowAsPng)
{
    Driver driver(Driver::phone());
    auto controller = ViewController::create();
    driver.setRootViewController(controller);
    controller->view()->setBackgroundColor(green);
    ASSERT_TRUE(Driver::hasSnapshotRenderer());
    const std::string path = ::testing::TempDir() + "/window.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(driver.snapshot(path));
    auto written = Bitmap::decodeFile(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(Size(320, 480), written->size());
    EXPECT_EQ("00ff00ff", hexAt(*written, 160, 240));
}
