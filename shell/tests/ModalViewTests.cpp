#include "shell/tests/ShellTestSupport.h"

#include "shell/ModalView.h"
#include "shell/ModalViewDelegate.h"
#include "shell/TextFieldCatagory.h"

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// The application's covered view for the idiom: a split view on the iPad, the master stack on the
// iPhone, each the window's root.
struct DialogEnvironment {
    explicit DialogEnvironment(DriverOptions options) : env(options)
    {
        if (options.idiom == UserInterfaceIdiom::Pad) {
            split = TQRSplitViewController::create();
            env.appDelegate->setSplitVC(split);
            env.driver.setRootViewController(split);
        } else {
            master = NavigationController::create(std::make_shared<PlainScreen>(NavBarStyles::Label, false));
            env.appDelegate->setMasterNC(master);
            env.driver.setRootViewController(master);
        }
        env.driver.layout();
    }
    std::shared_ptr<View> covered() const { return split ? split->view() : master->view(); }

    ShellEnvironment env;
    std::shared_ptr<TQRSplitViewController> split;
    std::shared_ptr<NavigationController> master;
};

struct RecordingDelegate : ModalViewDelegate {
    void modalViewClickedBtnAtIndex(ModalView& view, int index) override
    {
        events.push_back("click " + std::to_string(index) + (view.isShow() ? " shown" : " hidden"));
    }
    void didCancelModalView(ModalView& view) override
    {
        events.push_back(std::string("cancel ") + (view.isShow() ? "shown" : "hidden") +
                         (view.superview() ? " in view" : " off view"));
    }
    std::vector<std::string> events;
};

std::string contentFrames(const ModalView& dialog)
{
    std::string out;
    if (dialog.textField()) out += "field " + str(dialog.textField()->frame());
    if (dialog.textView()) out += "text " + str(dialog.textView()->frame());
    if (dialog.messageLabel()) out += "message " + str(dialog.messageLabel()->frame());
    return out.empty() ? "none" : out;
}

std::string buttonFrames(const ModalView& dialog)
{
    std::string out;
    for (auto& button : dialog.btns()) {
        if (!out.empty()) out += " ";
        out += std::to_string(button->tag()) + ":" + button->currentTitle() + str(button->frame());
    }
    return out;
}

} // namespace

TEST(ModalView, GeometryPerIdiomStyleAndButtonCount)
{
    struct Idiom {
        DriverOptions options;
        const char* box;
        const char* title;
        double titleFont, textFont;
        const char* content[4];
        const char* buttons[3];
    };
    // The box is "alertContentFolder" (440 x 280) on the iPad and half of it on the iPhone.
    const Idiom idioms[] = {
        {Driver::pad(),
         "{164,222,440,280}",
         "{0,0,440,93.3333}",
         20,
         16,
         {"none", "field {44,93.3333,352,70}", "text {44,80,352,93.3333}", "message {44,70,352,140}"},
         {"0:A{165,187.333,104,46.6667}", "0:A{91.6667,187.333,104,46.6667} 1:B{238.333,187.333,104,46.6667}",
          "0:A{55,187.333,104,46.6667} 1:B{165,187.333,104,46.6667} 2:C{275,187.333,104,46.6667}"}},
        {Driver::phone(),
         "{50,90,220,140}",
         "{0,0,220,46.6667}",
         14,
         12,
         {"none", "field {22,46.6667,176,35}", "text {22,40,176,46.6667}", "message {22,35,176,70}"},
         {"0:A{82.5,93.6667,49,23.3333}", "0:A{45.8333,93.6667,49,23.3333} 1:B{119.167,93.6667,49,23.3333}",
          "0:A{27.5,93.6667,49,23.3333} 1:B{82.5,93.6667,49,23.3333} 2:C{137.5,93.6667,49,23.3333}"}},
    };
    const std::vector<std::string> titles = {"A", "B", "C"};
    for (const auto& idiom : idioms) {
        DialogEnvironment de(idiom.options);
        for (int style = 0; style <= 3; ++style) {
            for (int n = 1; n <= 3; ++n) {
                SCOPED_TRACE(std::string(idiom.box) + " style " + std::to_string(style) + " buttons " +
                             std::to_string(n));
                auto dialog = ModalView::create(style, {titles.begin(), titles.begin() + n});
                EXPECT_EQ(de.covered(), dialog->coveredView());
                EXPECT_EQ(style, dialog->style());
                EXPECT_EQ(n, dialog->btnCount());
                EXPECT_FALSE(dialog->isShow());
                EXPECT_FALSE(dialog->superview());
                // The box rests here (the keyboard raises it on the iPhone once shown).
                EXPECT_EQ(idiom.box, str(dialog->contentView()->frame()));
                dialog->show();
                EXPECT_EQ(str(de.covered()->bounds()), str(dialog->frame()));
                EXPECT_EQ(str(dialog->bounds()), str(dialog->backgroundButton()->frame()));
                EXPECT_EQ(idiom.title, str(dialog->titleLabel()->frame()));
                EXPECT_EQ(idiom.titleFont, dialog->titleLabel()->font().size);
                EXPECT_EQ(idiom.content[style], contentFrames(*dialog));
                EXPECT_EQ(idiom.buttons[n - 1], buttonFrames(*dialog));
                EXPECT_EQ(idiom.textFont, dialog->btns().front()->titleLabel()->font().size);
                if (dialog->textField()) {
                    EXPECT_EQ(idiom.textFont, dialog->textField()->font().size);
                    EXPECT_TRUE(dialog->textField()->isFirstResponder());
                }
                dialog->hide();
                EXPECT_FALSE(dialog->superview());
            }
        }
        // No titles, no buttons.
        EXPECT_EQ(0, ModalView::create(ModalViewStyles::Plain, {})->btnCount());
    }
}

TEST(ModalView, TextStartsTenPointsInAndEachShowingStartsFromTheDefault)
{
    DialogEnvironment de(Driver::pad());
    auto dialog = ModalView::create(ModalViewStyles::TextField, {"OK"});
    int judged = 0;
    dialog->textField()->addAction([&](Control&) { ++judged; }, ControlEvent::EditingChanged);
    dialog->setTextFieldDefaultValue("a");
    auto& center = NotificationCenter::defaultCenter();
    const size_t observers = center.observerCount(Keyboard::WillShowNotification);
    dialog->show();
    dialog->show(); // shown twice: still one observation
    EXPECT_EQ(observers + 1, center.observerCount(Keyboard::WillShowNotification));
    EXPECT_EQ(2, judged);
    dialog->hide();
    EXPECT_EQ(observers, center.observerCount(Keyboard::WillShowNotification));
    judged = 0;
    dialog->show();
    EXPECT_EQ(1, judged);
    EXPECT_EQ("{10,0,342,70}", str(dialog->textField()->textRectForBounds(dialog->textField()->bounds())));
    EXPECT_EQ("{10,0,342,70}", str(dialog->textField()->currentTextRect()));
    de.env.driver.typeText("bc");
    EXPECT_EQ("abc", dialog->textField()->text());
    dialog->hide();
    dialog->show();
    EXPECT_EQ("a", dialog->textField()->text());
    EXPECT_EQ(4, judged); // once per showing and once per typed key
}

TEST(ModalView, KeyboardRaisesTheBoxOnThePhoneOnceHowEverManyNotices)
{
    struct Case {
        DriverOptions options;
        double raisedY, restingY;
    };
    const Case cases[] = {
        {Driver::phone(), 45, 90}, // half the resting y
        {Driver::phone(Orientation::LandscapeRight), 20, 10}, // 300 x 160 covered
        {Driver::pad(), 222, 222}, // the box stays
    };
    for (const auto& c : cases) {
        DialogEnvironment de(c.options);
        SCOPED_TRACE(str(de.covered()->bounds()));
        auto dialog = ModalView::create(ModalViewStyles::TextField, {"OK"});
        dialog->show();
        ASSERT_TRUE(Keyboard::shared().isVisible());
        EXPECT_EQ(c.raisedY, dialog->contentView()->frame().y());
        // Further will-show notices (the keyboard announced again) do not make it climb.
        for (int i = 0; i < 2; ++i) {
            UserInfo info;
            info.set(Keyboard::AnimationDurationKey, 0.25);
            NotificationCenter::defaultCenter().post(Keyboard::WillShowNotification, &Keyboard::shared(), info);
        }
        EXPECT_EQ(c.raisedY, dialog->contentView()->frame().y());
        dialog->hide();
        EXPECT_FALSE(Keyboard::shared().isVisible());
        EXPECT_EQ(c.restingY, dialog->contentView()->frame().y());
        de.env.driver.advance(1);
        // Shown again, it rises from the same resting place.
        dialog->show();
        EXPECT_EQ(c.raisedY, dialog->contentView()->frame().y());
        dialog->hide();
        EXPECT_EQ(c.restingY, dialog->contentView()->frame().y());
    }
}

TEST(ModalView, OutsideTapHidesThenTellsTheDelegateInsideTapDoesNothing)
{
    DialogEnvironment de(Driver::phone());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto dialog = ModalView::create(ModalViewStyles::Plain, {"Yes", "No"});
    dialog->setDelegate(delegate);
    dialog->show();
    auto& driver = de.env.driver;

    // Inside the box, off its buttons.
    const Rect box = driver.frameInWindow(*dialog->contentView());
    driver.tap({box.x() + 5, box.y() + 5});
    EXPECT_TRUE(dialog->isShow());
    EXPECT_TRUE(delegate->events.empty());

    // A button tells its tag and leaves the dialog up.
    driver.tap(*dialog->btns()[1]);
    EXPECT_EQ(std::vector<std::string>{"click 1 shown"}, delegate->events);
    EXPECT_TRUE(dialog->isShow());

    driver.tap({5, box.maxY() + 40});
    EXPECT_EQ((std::vector<std::string>{"click 1 shown", "cancel hidden off view"}), delegate->events);
    EXPECT_FALSE(dialog->isShow());
    EXPECT_FALSE(dialog->superview());

    // A dialog whose delegate is gone still closes on an outside tap and calls no one.
    dialog->show();
    delegate.reset();
    driver.tap(*dialog->btns()[0]);
    EXPECT_TRUE(dialog->isShow());
    driver.tap({5, box.maxY() + 40});
    EXPECT_FALSE(dialog->isShow());
}

TEST(ModalView, DisabledButtonsAndOrientationKeepTheDialogInFront)
{
    DialogEnvironment de(Driver::pad());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto dialog = ModalView::create(ModalViewStyles::TextView, {"Overwrite", "Copy of File", "Skip"});
    dialog->setDelegate(delegate);
    dialog->show();
    dialog->setEnabled(false, 2);
    dialog->setEnabled(false, 3); // ignored
    dialog->setEnabled(false, -1); // ignored
    EXPECT_TRUE(dialog->btns()[0]->isEnabled());
    EXPECT_FALSE(dialog->btns()[2]->isEnabled());
    de.env.driver.tap(*dialog->btns()[2]);
    EXPECT_TRUE(delegate->events.empty());

    // Something added over it later; turning the device brings the dialog back to the front.
    auto later = View::create({0, 0, 10, 10});
    de.covered()->addSubview(later);
    de.env.driver.setOrientation(Orientation::LandscapeLeft);
    EXPECT_EQ(dialog, de.covered()->subviews().back());
    EXPECT_EQ(str(de.covered()->bounds()), str(dialog->frame()));
}

TEST(ModalView, ATurnWhileTheKeyboardIsUpLeavesTheBoxWhereItRestsInTheNewBounds)
{
    DialogEnvironment de(Driver::phone());
    auto dialog = ModalView::create(ModalViewStyles::TextField, {"OK"});
    dialog->show();
    EXPECT_EQ("{50,45,220,140}", str(dialog->contentView()->frame()));

    // The resting box follows the turn by its flexible margins; the keyboard raises it to y 20 in
    // landscape, and when the keyboard goes it rests in the new bounds, not where it rested before.
    de.env.driver.setOrientation(Orientation::LandscapeLeft);
    de.env.driver.advance(1);
    ASSERT_EQ("{0,0,480,300}", str(de.covered()->bounds()));
    EXPECT_EQ("{130,20,220,140}", str(dialog->contentView()->frame()));
    dialog->hide();
    EXPECT_EQ("{130,45,220,140}", str(dialog->contentView()->frame()));

    // Shown again and turned back, it rises from and returns to where it started.
    dialog->show();
    de.env.driver.setOrientation(Orientation::Portrait);
    de.env.driver.advance(1);
    EXPECT_EQ("{50,45,220,140}", str(dialog->contentView()->frame()));
    dialog->hide();
    EXPECT_EQ("{50,90,220,140}", str(dialog->contentView()->frame()));
}

TEST(ModalView, ReturnPressesAnEnabledOKAndEscapeCancels)
{
    // The owner as the browser's rename dialog has it: OK reads the field and hides the dialog.
    struct RenamingOwner : ModalViewDelegate {
        void modalViewClickedBtnAtIndex(ModalView& view, int index) override
        {
            events.push_back("click " + std::to_string(index) + " '" + view.textField()->text() + "'");
            view.hide();
        }
        void didCancelModalView(ModalView& view) override
        {
            events.push_back(std::string("cancel ") + (view.isShow() ? "shown" : "hidden"));
        }
        std::vector<std::string> events;
    };
    DialogEnvironment de(Driver::pad());
    auto& driver = de.env.driver;
    auto owner = std::make_shared<RenamingOwner>();
    auto dialog = ModalView::create(ModalViewStyles::TextField, {"OK"});
    dialog->setDelegate(owner);
    dialog->setTextFieldDefaultValue("report.txt");
    auto field = dialog->textField();

    dialog->show();
    ASSERT_TRUE(field->isEditing());
    driver.pressKey(EditingKey::End);
    for (int i = 0; i < 4; ++i) driver.pressKey(EditingKey::Left);
    driver.typeText(" v2");
    EXPECT_TRUE(driver.pressKey(EditingKey::Return));
    EXPECT_EQ(std::vector<std::string>{"click 0 'report v2.txt'"}, owner->events);
    EXPECT_FALSE(dialog->isShow());
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(Keyboard::shared().isVisible());

    // With OK disabled (the owner judged the name unusable) Return does nothing and editing goes on.
    owner->events.clear();
    dialog->show();
    dialog->setEnabled(false, 0);
    driver.typeText("x");
    EXPECT_TRUE(driver.pressKey(EditingKey::Return));
    EXPECT_TRUE(owner->events.empty());
    EXPECT_TRUE(dialog->isShow());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ("report.txtx", field->text());

    // Escape from the field reaches the dialog: the cancel path, as a tap outside the box.
    EXPECT_TRUE(driver.pressKey(EditingKey::Escape));
    EXPECT_EQ(std::vector<std::string>{"cancel hidden"}, owner->events);
    EXPECT_FALSE(dialog->superview());
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(driver.pressKey(EditingKey::Escape)) << "gone: nothing takes the key";

    // A dialog without a field takes Escape itself while shown; Return presses nothing there.
    auto question = ModalView::create(ModalViewStyles::TextView, {"Overwrite", "Copy of File", "Skip"});
    auto recording = std::make_shared<RecordingDelegate>();
    question->setDelegate(recording);
    question->show();
    EXPECT_FALSE(driver.pressKey(EditingKey::Return));
    EXPECT_TRUE(driver.pressKey(EditingKey::Escape));
    EXPECT_EQ(std::vector<std::string>{"cancel hidden off view"}, recording->events);
    EXPECT_FALSE(Responder::firstResponder());
}

TEST(ModalView, SnapshotsOfARenameDialogWithANameLongerThanItsField)
{
    const std::string name = "Quarterly report for the board meeting - final version (reviewed by finance).pdf";
    struct Case {
        DriverOptions options;
        const char* file;
        bool select; // a few characters selected after the caret
    };
    for (const Case& c : {Case{Driver::pad(Orientation::LandscapeLeft), "rename-dialog-ipad.png", false},
                          Case{Driver::phone(), "rename-dialog-iphone-selection.png", true}}) {
        DialogEnvironment de(c.options);
        useRendererForSnapshots();
        auto& driver = de.env.driver;
        auto dialog = ModalView::create(ModalViewStyles::TextField, {"OK"});
        dialog->titleLabel()->setText("New Name");
        dialog->setTextFieldDefaultValue(name);
        dialog->show();
        driver.advance(1);
        auto field = dialog->textField();
        // Shown with the caret at the end, the name scrolled so that its end is in view.
        EXPECT_EQ(name.size(), field->caretIndex());
        EXPECT_GT(field->textScrollOffset(), 0);

        driver.tap(*field); // the middle of the field
        const size_t caret = field->caretIndex();
        EXPECT_GT(caret, name.size() / 4);
        EXPECT_LT(caret, name.size());
        const Rect text = field->currentTextRect();
        EXPECT_NEAR(field->bounds().midX(), field->caretRect().midX(), 6) << "the caret where the tap was";
        EXPECT_GE(field->caretRect().x(), text.x());
        if (c.select)
            for (int i = 0; i < 6; ++i) driver.pressKey(EditingKey::Right, KeyModifiers{.shift = true});
        auto picture = snapshotPicture(driver, c.file);
        ASSERT_TRUE(picture);
        EXPECT_GT(shownShare(driver, *dialog, *picture), 0.5) << c.file << ": the dialog shows";
    }
}

// A disabled button of the dialog looks disabled: the platform draws a custom button's pictures paler
// while it is disabled (unless told not to), so the OK of a rename dialog without a valid name is drawn
// unlike the enabled one, background and title alike; told not to adjust, it is drawn as when enabled.
TEST(ModalView, ADisabledOKLooksDisabled)
{
    for (auto [options, idiom] :
         {std::pair{Driver::pad(Orientation::LandscapeLeft), "ipad"}, std::pair{Driver::phone(), "iphone"}}) {
        SCOPED_TRACE(idiom);
        DialogEnvironment de(options);
        useRendererForSnapshots();
        auto& driver = de.env.driver;
        auto dialog = ModalView::create(ModalViewStyles::TextField, {"OK", "Cancel"});
        dialog->titleLabel()->setText("New Name");
        dialog->setTextFieldDefaultValue("");
        dialog->show();
        driver.advance(1);
        auto ok = dialog->btns()[0];

        // How dark the button's picture is around its title (its edge: the sum of 1 - grey over the
        // pixels of the button outside the title's rectangle), and the darkest grey within the title.
        struct Look {
            double picture;
            double title;
        };
        auto look = [&](const std::string& file) {
            const std::string path = snapshotPath(file);
            EXPECT_TRUE(driver.snapshot(path));
            auto drawn = Bitmap::decodeFile(path);
            Look result{0, 1};
            if (!drawn) return result;
            const Rect button = driver.frameInWindow(*ok);
            const Rect title = driver.frameInWindow(*ok->titleLabel());
            for (int y = int(button.minY()); y < int(button.maxY()); ++y)
                for (int x = int(button.minX()); x < int(button.maxX()); ++x) {
                    const Color c = drawn->pixel(x, y);
                    const double grey = (c.r + c.g + c.b) / 3;
                    if (title.contains({x + 0.5, y + 0.5})) result.title = std::min(result.title, grey);
                    else result.picture += 1 - grey;
                }
            return result;
        };
        const Look enabled = look(std::string("rename-dialog-ok-enabled-") + idiom + ".png");
        dialog->setEnabled(false, 0);
        driver.advance(1);
        const Look disabled = look(std::string("rename-dialog-ok-disabled-") + idiom + ".png");
        EXPECT_LT(disabled.picture, 0.7 * enabled.picture)
            << "picture " << enabled.picture << " enabled, " << disabled.picture << " disabled";
        EXPECT_GT(disabled.title - enabled.title, 0.3)
            << "title " << enabled.title << " enabled, " << disabled.title << " disabled";

        ok->setAdjustsImageWhenDisabled(false);
        driver.advance(1);
        const Look unadjusted = look(std::string("rename-dialog-ok-disabled-unadjusted-") + idiom + ".png");
        EXPECT_NEAR(enabled.picture, unadjusted.picture, 0.01 * enabled.picture);
    }
}
