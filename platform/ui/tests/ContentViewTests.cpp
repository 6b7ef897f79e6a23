/*
 * Checks named-image loading and stretchable caps, ImageView placement per content mode, Label
 * font shrinking, and Button per-state values and layout. ResourcesFolder points MORVELT_RESOURCES
 * at a temporary folder of generated PNGs for one test. It clears the Image cache on entry and on
 * exit, so named lookups see only that folder. The image-view, label and button tests need no
 * files: they build bitmaps in memory and compare frames, fonts and alignments against numbers
 * worked out from the sizes they set.
 */
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/TextMetrics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace morvelt {
namespace {

namespace fs = std::filesystem;

// A resources folder with images/<name>.png of given sizes, used through MORVELT_RESOURCES.
class ResourcesFolder {
public:
    ResourcesFolder()
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root_ = fs::temp_directory_path() / ("morvelt-ui-images-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "images");
        // The pointer from getenv may be invalidated by the setenv below, so the old value is
        // copied into old_ for the destructor to restore.
        const char* old = std::getenv("MORVELT_RESOURCES");
        if (old) old_ = old;
        ::setenv("MORVELT_RESOURCES", root_.c_str(), 1);
        // Clearing here keeps images cached under an earlier resources folder from answering this
        // test's lookups.
        Image::clearCache();
    }
    ~ResourcesFolder()
    {
        // Puts back the earlier value, or removes the variable if there was none, so later tests
        // see the environment as it was.
        if (old_) ::setenv("MORVELT_RESOURCES", old_->c_str(), 1);
        else ::unsetenv("MORVELT_RESOURCES");
        // The cache is cleared before the files go, so no image loaded from this folder outlives
        // it.
        Image::clearCache();
        fs::remove_all(root_);
    }
    void add(const std::string& file, int w, int h)
    {
        // Writes a blank w × h PNG under images/. An ASSERT failing inside this void helper
        // returns only from add, so the calling test carries on.
        ASSERT_TRUE(Bitmap::create(w, h)->writePNG((root_ / "images" / file).string()).ok());
    }

private:
    fs::path root_;
    // Empty when MORVELT_RESOURCES was unset before this folder took over.
    std::optional<std::string> old_;
};

TEST(Image, NamedImagesLoadOnceAndMissingOnesAreEmpty)
{
    ResourcesFolder resources;
    resources.add("whiteBtn.png", 30, 20);
    resources.add("cellBg.png", 4, 44);

    // A name without an extension finds whiteBtn.png.
    auto button = Image::named("whiteBtn");
    EXPECT_FALSE(button->isEmpty());
    EXPECT_EQ((Size{30, 20}), button->size());
    // Equal shared pointers: a second lookup of the same name returns the image already loaded.
    EXPECT_EQ(button, Image::named("whiteBtn")); // cached
    EXPECT_EQ(Image::named("cellBg.png")->size(), (Size{4, 44})); // with its extension
    // Each of these must give a non-null image that is empty and 0 × 0. They are an unknown name,
    // an empty name, a path climbing out of images/ (even one that leads back to an existing file)
    // and an unknown name with an extension.
    for (const char* missing : {"nothing", "", "../images/whiteBtn", "nothing.png"}) {
        auto image = Image::named(missing);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->isEmpty()) << missing;
        EXPECT_EQ((Size{0, 0}), image->size());
    }

    // Caps of 10 left and 10 top on the 30 × 20 image leave one stretchable column and row. The
    // right cap is 30 − 10 − 1 = 19 and the bottom cap is 20 − 10 − 1 = 9, read here as top, left,
    // bottom, right.
    auto stretchable = button->stretchableImage(10, 10);
    EXPECT_EQ((EdgeInsets{10, 10, 9, 19}), stretchable->capInsets());
    EXPECT_EQ(10, stretchable->leftCapWidth());
    // The stretchable image shares its source's bitmap rather than holding its own.
    EXPECT_EQ(button->bitmap(), stretchable->bitmap());
    // A top cap of 0 leaves both vertical caps at 0, while the horizontal ones are worked out as
    // above.
    EXPECT_EQ((EdgeInsets{0, 10, 0, 19}), button->stretchableImage(10, 0)->capInsets());
    // Stretching an empty image yields another empty image.
    EXPECT_TRUE(Image::named("nothing")->stretchableImage(10, 10)->isEmpty());
}

TEST(ImageView, ContentModesPlaceThePicture)
{
    const Rect bounds{0, 0, 100, 50};
    const Size picture{40, 40};
    EXPECT_EQ(bounds, ImageView::imageRect(picture, bounds, ContentMode::ScaleToFill));
    // Aspect fit scales 40 × 40 by min(100/40, 50/40) = 1.25 to 50 × 50 and centres it: x = (100 −
    // 50) / 2 = 25.
    EXPECT_EQ((Rect{25, 0, 50, 50}), ImageView::imageRect(picture, bounds, ContentMode::ScaleAspectFit));
    // Aspect fill scales by max(2.5, 1.25) = 2.5 to 100 × 100, so y = (50 − 100) / 2 = −25
    // overhangs the bounds.
    EXPECT_EQ((Rect{0, -25, 100, 100}), ImageView::imageRect(picture, bounds, ContentMode::ScaleAspectFill));
    // Unscaled: Center gives (100 − 40) / 2 = 30 and (50 − 40) / 2 = 5, and BottomRight puts the
    // picture at 100 − 40 and 50 − 40.
    EXPECT_EQ((Rect{30, 5, 40, 40}), ImageView::imageRect(picture, bounds, ContentMode::Center));
    EXPECT_EQ((Rect{60, 10, 40, 40}), ImageView::imageRect(picture, bounds, ContentMode::BottomRight));

    // An image view of an empty image starts with a zero frame and does not take touches.
    auto view = ImageView::create(Image::empty());
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_EQ((Rect{0, 0, 0, 0}), view->frame());
}

TEST(Label, ShrinksToFitItsWidthDownToTheMinimum)
{
    auto label = Label::create({0, 0, 60, 20});
    label->setFont(Font::named("Helvetica", 20));
    label->setText("A rather long title");
    EXPECT_EQ(20, label->effectiveFont().size); // no shrinking asked for
    label->setAdjustsFontSizeToFitWidth(true);
    const Font fitted = label->effectiveFont();
    EXPECT_LT(fitted.size, 20);
    EXPECT_LE(TextMetrics::sizeOf(label->text(), fitted).width, 60);
    // The expected 15 means the width-fitting size is below 15 here, so the minimum wins.
    label->setMinimumFontSize(15);
    EXPECT_EQ(15, label->effectiveFont().size);
    // At 1000 wide the text fits at full size, so nothing shrinks.
    label->setFrame({0, 0, 1000, 20});
    EXPECT_EQ(20, label->effectiveFont().size);
    label->setNumberOfLines(2); // shrinking applies to single lines only
    label->setFrame({0, 0, 60, 20});
    EXPECT_EQ(20, label->effectiveFont().size);
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST(Button, PerStateValuesFallBackToNormalAndEmptyTitleIsAValue)
{
    auto button = Button::create(ButtonType::Custom, {0, 0, 44, 44});
    auto normal = Image::withBitmap(Bitmap::create(44, 44));
    auto pushed = Image::withBitmap(Bitmap::create(44, 44));
    button->setTitle("Add", ControlState::Normal);
    button->setTitle("", ControlState::Disabled);
    button->setBackgroundImage(normal, ControlState::Normal);
    button->setBackgroundImage(pushed, ControlState::Highlighted);
    button->setBackgroundImage(pushed, ControlState::Selected);

    // Each case sets the three state flags and gives the expected title and background. The
    // disabled case's "" must come back as "" rather than fall back to Normal's "Add".
    struct Case {
        bool enabled, selected, highlighted;
        const char* title;
        bool pushedBackground;
    };
    const Case cases[] = {
        {true, false, false, "Add", false}, {true, false, true, "Add", true}, {true, true, false, "Add", true},
        {true, true, true, "Add", false}, // selected + highlighted has no value of its own: normal's
        {false, false, false, "", false},
    };
    for (const auto& c : cases) {
        button->setEnabled(c.enabled);
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        EXPECT_EQ(c.title, button->currentTitle());
        EXPECT_EQ(c.pushedBackground ? pushed : normal, button->currentBackgroundImage());
        EXPECT_EQ(c.title, button->titleLabel()->text());
        // The title label is hidden exactly when the current title is empty.
        EXPECT_EQ(std::string(c.title).empty(), button->titleLabel()->isHidden());
    }
}

TEST(Button, TitleAndImagePlacedByAlignmentAndInsets)
{
    auto button = Button::create(ButtonType::Custom, {0, 0, 200, 40});
    button->setImage(Image::withBitmap(Bitmap::create(20, 20)), ControlState::Normal);
    button->setTitle("Mail", ControlState::Normal);
    button->layoutSubviews();
    const double titleWidth = button->titleLabel()->frame().width();
    EXPECT_GT(titleWidth, 0);
    // Centred as a group: image then title.
    EXPECT_DOUBLE_EQ((200 - 20 - titleWidth) / 2, button->imageView()->frame().x());
    EXPECT_DOUBLE_EQ(button->imageView()->frame().maxX(), button->titleLabel()->frame().x());
    // (40 − 20) / 2 = 10 centres the 20-point image vertically.
    EXPECT_EQ(10, button->imageView()->frame().y());

    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({0, 5, 0, 0});
    button->layoutSubviews();
    // Left alignment puts the group at the content's left edge, here after the 5-point left inset.
    EXPECT_EQ(5, button->imageView()->frame().x());

    // A title pushed under a square button's picture, as on a tool bar.
    auto tool = Button::create(ButtonType::Custom, {0, 0, 44, 44});
    tool->setTitle("Copy", ControlState::Normal);
    tool->titleLabel()->setFont(Font::named("Helvetica", 8));
    tool->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    // A top title inset of 44 on a 44-high button pushes the title below the picture area. With
    // shrinking on, the label spans the full 44-point width.
    tool->setTitleEdgeInsets({44, 0, 0, 0});
    tool->layoutSubviews();
    EXPECT_EQ(44, tool->titleLabel()->frame().width());
    EXPECT_GT(tool->titleLabel()->frame().y(), 30);
}

TEST(Button, TitleTextFollowsContentAlignmentCentredByDefault)
{
    // A shrinking title spans the content's width, so the label's own alignment places the text.
    auto button = Button::create(ButtonType::Custom, {0, 0, 120, 30});
    button->setTitle("Open", ControlState::Normal);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->layoutSubviews();
    EXPECT_EQ(ContentHorizontalAlignment::Center, button->contentHorizontalAlignment());
    EXPECT_EQ(120, button->titleLabel()->frame().width());
    EXPECT_EQ(TextAlignment::Center, button->titleLabel()->textAlignment());

    const struct {
        ContentHorizontalAlignment content;
        TextAlignment text;
    } cases[] = {
        {ContentHorizontalAlignment::Left, TextAlignment::Left},
        {ContentHorizontalAlignment::Right, TextAlignment::Right},
        {ContentHorizontalAlignment::Fill, TextAlignment::Center},
        {ContentHorizontalAlignment::Center, TextAlignment::Center},
    };
    for (const auto& c : cases) {
        button->setContentHorizontalAlignment(c.content);
        // Fill has no text alignment of its own and maps to Center.
        EXPECT_EQ(c.text, button->titleLabel()->textAlignment()) << int(c.content);
    }

    // An alignment set before the title still reaches the label, which, without font shrinking,
    // sits at x 0.
    auto left = Button::create(ButtonType::Custom, {0, 0, 120, 30});
    left->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    left->setTitle("Open", ControlState::Normal);
    left->layoutSubviews();
    EXPECT_EQ(TextAlignment::Left, left->titleLabel()->textAlignment());
    EXPECT_EQ(0, left->titleLabel()->frame().x());
}

} // namespace
} // namespace morvelt
