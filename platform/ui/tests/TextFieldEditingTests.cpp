/*
 * Tests text-field editing through the driver's key presses, typed text, taps and input-method
 * composition: caret and selection moves, the pasteboard, the delegate's vetoes of changes and of
 * return, secure entry, horizontal scrolling of long text, and mapping taps to caret positions on
 * whole UTF-8 code points. The state helper turns text, caret and selection into one string so
 * each case is checked against one expected value. EditingFixture builds a field whose text is
 * inset 10 points, taps it into editing and moves the caret to the end before any steps run. Cases
 * reset the general pasteboard to a known string first, so a copy or cut can be told from no
 * change.
 */
#include "platform/graphics/TextMetrics.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/Utf8Boundaries.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <variant>

namespace morvelt {
namespace {

// A field that draws its text 10 points in, as every field of the application does.
struct InsetField : TextField {
    using TextField::TextField;
    // Both the resting and the editing text rectangle start 10 points in, which is why the tests
    // expect the text origin and an empty field's caret at x 10.
    Rect textRectForBounds(const Rect& b) const override { return {b.x() + 10, b.y(), b.width() - 10, b.height()}; }
    Rect editingRectForBounds(const Rect& b) const override { return textRectForBounds(b); }
};

// The field's text with the caret as "|" and, when there is a selection, its anchor as "^".
std::string state(const TextField& field)
{
    // Positions are byte offsets into the UTF-8 text, and the markers are inserted at those
    // offsets.
    std::string text = field.text();
    const TextRange selection = field.selectedRange();
    const size_t caret = field.caretIndex();
    // The anchor is the selection end away from the caret: the end when the caret is at the start,
    // otherwise the start.
    const size_t anchor = caret == selection.location ? selection.location + selection.length : selection.location;
    if (anchor != caret) {
        // The later marker goes in first so the earlier offset stays valid; for "abc" with
        // selection {1, 2} and caret 1, the anchor is 3, "^" goes at 3 and "|" at 1, giving
        // "a|bc^".
        text.insert(std::max(anchor, caret), anchor > caret ? "^" : "|");
        text.insert(std::min(anchor, caret), anchor > caret ? "|" : "^");
    } else {
        // With no selection only the caret marker is shown.
        text.insert(caret, "|");
    }
    return text;
}

// One key press; shift set means the move extends the selection.
struct Key {
    EditingKey key;
    bool shift = false;
};
using Step = std::variant<Key, std::string>; // a key, or typed text

// Shorthand for a shifted key in the case tables.
Key shifted(EditingKey key)
{
    return {key, true};
}

struct EditingFixture {
    EditingFixture(const std::string& text, double width = 300)
    {
        // Width defaults to 300 points; the scrolling tests pass narrower widths.
        field = View::make<InsetField>(Rect{10, 40, width, 30});
        field->setText(text);
        driver.window().addSubview(field);
        // Keys and typed text go to the field only once it is editing, so it is tapped first.
        driver.tap(*field);
        field->setSelectedRange({text.size(), 0}); // the tap placed the caret; start from the end
    }
    void run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            // Keys go through pressKey with shift as the only modifier; strings go through
            // typeText as typed input.
            if (auto* key = std::get_if<Key>(&step)) driver.pressKey(key->key, KeyModifiers{.shift = key->shift});
            else driver.typeText(std::get<std::string>(step));
        }
    }
    Driver driver;
    std::shared_ptr<InsetField> field;
};

using K = EditingKey;

TEST(TextFieldEditing, KeysEditAtTheCaretAndTheSelection)
{
    struct Case {
        std::string text;
        std::vector<Step> steps;
        std::string expected;
        // Pasteboard contents expected afterwards; each case starts from "clip", so "clip" means
        // nothing was copied or cut.
        std::string pasteboard = "clip";
    };
    // Home then Left stays at 0 and Delete at the end changes nothing; a plain Left or Right with
    // a selection collapses it to its left or right end; copy or cut with no selection leave the
    // pasteboard alone; the multibyte cases step and delete over code points of 1 to 4 bytes.
    const Case cases[] = {
        {"abc", {}, "abc|"},
        {"abc", {Key{K::Left}, Key{K::Left}}, "a|bc"},
        {"abc", {Key{K::Home}, Key{K::Right}}, "a|bc"},
        {"abc", {Key{K::Home}, Key{K::Left}}, "|abc"},
        {"abc", {Key{K::Right}}, "abc|"},
        {"abc", {Key{K::Left}, Key{K::Backspace}}, "a|c"},
        {"abc", {Key{K::Home}, Key{K::Backspace}}, "|abc"},
        {"abc", {Key{K::Home}, Key{K::Delete}}, "|bc"},
        {"abc", {Key{K::Delete}}, "abc|"},
        {"abc", {Key{K::Left}, std::string("X")}, "abX|c"},
        {"abc", {shifted(K::Left), shifted(K::Left)}, "a|bc^"},
        {"abc", {Key{K::Home}, shifted(K::Right), shifted(K::End)}, "^abc|"},
        {"abc", {Key{K::Left}, shifted(K::Home), shifted(K::Right)}, "a|b^c"},
        {"abc", {shifted(K::Left), shifted(K::Left), Key{K::Left}}, "a|bc"},
        {"abc", {Key{K::Home}, shifted(K::Right), shifted(K::Right), Key{K::Right}}, "ab|c"},
        {"abc", {shifted(K::Left), shifted(K::Left), std::string("X")}, "aX|"},
        {"abc", {shifted(K::Home), Key{K::Delete}}, "|"},
        {"abc", {Key{K::Left}, shifted(K::Left), Key{K::Backspace}}, "a|c"},
        {"abc", {Key{K::SelectAll}}, "^abc|"},
        {"abc", {Key{K::SelectAll}, Key{K::Backspace}}, "|"},
        // The pasteboard: copy and cut take the selection, paste replaces it.
        {"abc", {Key{K::Copy}}, "abc|", "clip"},
        {"abc", {Key{K::SelectAll}, Key{K::Copy}, Key{K::End}, Key{K::Paste}}, "abcabc|", "abc"},
        {"abc", {Key{K::Left}, shifted(K::Home), Key{K::Cut}, Key{K::End}, Key{K::Paste}}, "cab|", "ab"},
        {"abc", {Key{K::Home}, shifted(K::Right), Key{K::Paste}}, "clip|bc", "clip"},
        {"abc", {Key{K::Cut}}, "abc|", "clip"},
        // Multibyte characters are never split.
        {"a\u00e9\u20ac\U0001F600", {Key{K::Left}}, "a\u00e9\u20ac|\U0001F600"},
        {"a\u00e9\u20ac\U0001F600", {Key{K::Backspace}}, "a\u00e9\u20ac|"},
        {"a\u00e9\u20ac\U0001F600", {Key{K::Left}, Key{K::Left}, Key{K::Backspace}}, "a|\u20ac\U0001F600"},
        {"\u00e9a", {Key{K::Home}, Key{K::Delete}}, "|a"},
        {"\u00e9a", {Key{K::Home}, Key{K::Right}, std::string("\u00fc")}, "\u00e9\u00fc|a"},
        {"a\U0001F600b",
         {Key{K::Home}, Key{K::Right}, shifted(K::Right), Key{K::Copy}, Key{K::End}, Key{K::Paste}},
         "a\U0001F600b\U0001F600|",
         "\U0001F600"},
        {"x\u20acy", {Key{K::Home}, shifted(K::Right), shifted(K::Right), Key{K::Cut}}, "|y", "x\u20ac"},
    };
    // Each case gets its own fixture and driver, so no field state carries over; the pasteboard is
    // shared, which is why it is reset per case.
    for (const Case& c : cases) {
        std::string where = c.text + " with " + std::to_string(c.steps.size()) + " steps";
        EditingFixture f(c.text);
        Pasteboard::general().setString("clip");
        f.run(c.steps);
        // where names the case by its text and step count in any failure message.
        EXPECT_EQ(c.expected, state(*f.field)) << where;
        EXPECT_EQ(c.pasteboard, Pasteboard::general().string()) << where;
    }
}

TEST(TextFieldEditing, PasteStaysOnOneLineAndGoesThroughTheDelegate)
{
    // Records each change request as location+length'text' and refuses any replacement that
    // contains a digit.
    struct NoDigits : TextFieldDelegate {
        std::vector<std::string> asked;
        bool textFieldShouldChangeCharacters(TextField&, TextRange range, const std::string& s) override
        {
            asked.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + "'" + s + "'");
            return s.find_first_of("0123456789") == std::string::npos;
        }
    };
    EditingFixture f("ab");
    auto guard = std::make_shared<NoDigits>();
    f.field->setDelegate(guard);
    int changes = 0;
    f.field->addAction([&](Control&) { ++changes; }, ControlEvent::EditingChanged);

    // "\r\n" and "\n" are each expected to become a single space.
    Pasteboard::general().setString("one\r\ntwo\nthree");
    // Left puts the caret between "a" and "b", so the request is location 1, length 0.
    f.run({Key{K::Left}, Key{K::Paste}});
    EXPECT_EQ("aone two three|b", state(*f.field)) << "line breaks become spaces; no return key";
    EXPECT_TRUE(f.field->isEditing());

    Pasteboard::general().setString("42");
    // Select all covers 15 bytes; the delegate refuses "42", so the selection stays and
    // EditingChanged has fired only for the first paste.
    f.run({Key{K::SelectAll}, Key{K::Paste}});
    EXPECT_EQ("^aone two threeb|", state(*f.field)) << "a refused paste changes nothing";
    EXPECT_EQ((std::vector<std::string>{"1+0'one two three'", "0+15'42'"}), guard->asked);
    EXPECT_EQ(1, changes);
}

TEST(TextFieldEditing, SecureFieldsShowBulletsAndNeverCopyOut)
{
    // "é" is two bytes, so the caret after "s" and "é" is at byte 3 though it is two characters
    // in.
    EditingFixture f("s\u00e9cret");
    f.field->setSecureTextEntry(true);
    Pasteboard::general().setString("before");
    // Copy from a secure field leaves the pasteboard unchanged, and so does the cut below.
    f.run({Key{K::SelectAll}, Key{K::Copy}});
    EXPECT_EQ("before", Pasteboard::general().string());
    f.run({Key{K::Cut}});
    EXPECT_EQ("before", Pasteboard::general().string());
    EXPECT_EQ("^s\u00e9cret|", state(*f.field)) << "a refused cut removes nothing";
    // Six characters show as six bullets, though the real text has seven bytes.
    EXPECT_EQ("\u2022\u2022\u2022\u2022\u2022\u2022", f.field->displayedText());

    // A tap after the second bullet puts the caret after the second character (bytes: "s\u00e9").
    const double twoBullets = TextMetrics::caretOffset("\u2022\u2022", f.field->font(), 6);
    const Point fieldInWindow = f.driver.frameInWindow(*f.field).origin;
    // One point past that offset, counted from the field's window origin plus its text origin, the
    // caret must land on byte 3 of the real text.
    f.driver.tap({fieldInWindow.x + f.field->textOriginX() + twoBullets + 1, fieldInWindow.y + 15});
    EXPECT_EQ(3u, f.field->caretIndex());

    f.run({Key{K::SelectAll}, Key{K::Paste}}); // pasting in is fine
    EXPECT_EQ("before|", state(*f.field));
    // Caret positions are those of the bullets: the caret after two characters sits after two bullets.
    f.run({Key{K::Home}, Key{K::Right}, Key{K::Right}});
    // The caret is placed by the bullets' widths, not by the real characters'.
    EXPECT_NEAR(f.field->textOriginX() + twoBullets, f.field->caretRect().x(), 0.01);
}

TEST(TextFieldEditing, ACompositionShowsAtTheCaretUntilCommitted)
{
    EditingFixture f("ab");
    int changes = 0;
    f.field->addAction([&](Control&) { ++changes; }, ControlEvent::EditingChanged);
    f.run({Key{K::Left}});

    // A composition with its own caret after its first character; setMarkedText reports whether
    // the field took it.
    ASSERT_TRUE(f.driver.setMarkedText("\u306b\u307b", 1));
    // The composition shows at the caret in displayedText while text stays without it.
    EXPECT_EQ("a\u306b\u307bb", f.field->displayedText());
    EXPECT_EQ("ab", f.field->text());
    EXPECT_EQ(0, changes) << "composing is not editing the text";
    const Rect marked = f.field->markedTextRect();
    const Rect caret = f.field->caretRect();
    ASSERT_FALSE(marked.isEmpty());
    EXPECT_GT(caret.x(), marked.x()) << "the caret stands inside the composition, after its first character";
    EXPECT_LT(caret.x(), marked.maxX());

    // insertText commits: the composition is replaced by the committed string at the caret and
    // EditingChanged fires once.
    f.field->insertText("\u65e5\u672c"); // the input method commits, in one piece
    EXPECT_EQ("a\u65e5\u672c|b", state(*f.field));
    EXPECT_EQ("", f.field->markedText());
    EXPECT_TRUE(f.field->markedTextRect().isEmpty());
    EXPECT_EQ(1, changes);

    // Over a selection the composition stands in its place; an empty one ends it, leaving the text.
    f.run({shifted(K::Home)});
    // With "a日本" selected by shift-Home, the composition stands in place of the selection, but
    // only in the display.
    f.driver.setMarkedText("\u304b", 1);
    EXPECT_EQ("\u304bb", f.field->displayedText());
    // An empty composition ends it and restores the selection untouched: caret at 0, anchor at
    // byte 7 (1 + 3 + 3).
    f.driver.setMarkedText("", 0);
    EXPECT_EQ("|a\u65e5\u672c^b", state(*f.field));
    f.driver.setMarkedText("\u304b", 1);
    // Typed text while composing replaces the selection and drops the composition.
    f.driver.typeText("\u30ab");
    EXPECT_EQ("\u30ab|b", state(*f.field));
}

TEST(TextFieldEditing, ReturnEndsEditingThroughTheDelegateAndOtherKeysGoUpTheChain)
{
    // Counts return requests and refuses them while keep is true.
    struct Keeper : TextFieldDelegate {
        bool keep = true;
        int asked = 0;
        bool textFieldShouldReturn(TextField&) override
        {
            ++asked;
            return !keep;
        }
    };
    EditingFixture f("name");
    auto keeper = std::make_shared<Keeper>();
    f.field->setDelegate(keeper);
    std::string events;
    f.field->addAction([&](Control&) { events += "exit "; }, ControlEvent::EditingDidEndOnExit);
    f.field->addAction([&](Control&) { events += "end "; }, ControlEvent::EditingDidEnd);

    // pressKey returns whether something took the key; Return counts as taken even when the
    // delegate refuses it.
    EXPECT_TRUE(f.driver.pressKey(K::Return));
    EXPECT_TRUE(f.field->isEditing()) << "the delegate keeps the field editing";
    EXPECT_FALSE(f.driver.pressKey(K::Escape)) << "nothing above the field takes Escape";
    EXPECT_FALSE(f.driver.pressKey(K::Tab));
    keeper->keep = false;
    EXPECT_TRUE(f.driver.pressKey(K::Return));
    EXPECT_FALSE(f.field->isEditing());
    EXPECT_EQ(2, keeper->asked);
    // An allowed Return fires EditingDidEndOnExit, then EditingDidEnd; the refused one fired
    // neither.
    EXPECT_EQ("exit end ", events);
    // Return inserts nothing into the text.
    EXPECT_EQ("name", f.field->text());
}

TEST(TextFieldEditing, ScrollingKeepsTheCaretInsideTheTextRectangle)
{
    const std::string name = "A rather long file name that does not fit the field - final draft (3).txt";
    // A 150-point field leaves 140 points for text after the inset, too narrow for the long name.
    EditingFixture f("", 150);
    auto visible = [&] {
        const Rect text = f.field->currentTextRect();
        const Rect caret = f.field->caretRect();
        // Both edges allow 0.01 point of slack.
        return caret.x() >= text.x() - 0.01 && caret.maxX() <= text.maxX() + 0.01;
    };
    // Typing character by character: the caret stays visible as the text grows past the field.
    for (size_t i = 0; i < name.size(); ++i) {
        f.driver.typeText(name.substr(i, 1));
        ASSERT_TRUE(visible()) << "after " << i + 1 << " characters";
    }
    EXPECT_GT(f.field->textScrollOffset(), 0);
    // After typing the whole name, the caret sits at the right edge of the text rectangle.
    EXPECT_NEAR(f.field->currentTextRect().maxX(), f.field->caretRect().maxX(), 0.01) << "the end is in view";

    // Back to the start one character at a time, then home and end.
    for (size_t i = 0; i < name.size(); ++i) {
        f.run({Key{K::Left}});
        ASSERT_TRUE(visible()) << "at " << f.field->caretIndex();
    }
    // Back at the start, the scroll returns to 0 and the caret sits at the 10-point inset.
    EXPECT_EQ(0, f.field->textScrollOffset());
    EXPECT_EQ(10, f.field->caretRect().x()) << "the text starts 10 points in";
    f.run({Key{K::End}});
    EXPECT_TRUE(visible());
    f.run({Key{K::Home}});
    EXPECT_EQ(10, f.field->textOriginX());

    // Deleting from the end scrolls back so no empty space is left after the text.
    f.run({Key{K::End}, shifted(K::Left), shifted(K::Left), shifted(K::Left), shifted(K::Left)});
    const double before = f.field->textScrollOffset();
    // Deleting the four selected characters at the end shortens the text, so the offset drops
    // rather than leave blank space after it.
    f.run({Key{K::Backspace}});
    EXPECT_LT(f.field->textScrollOffset(), before);
    EXPECT_TRUE(visible());

    // A field that is not editing shows its text from the start.
    f.field->resignFirstResponder();
    // Resigning first responder resets the scroll and leaves no caret.
    EXPECT_EQ(0, f.field->textScrollOffset());
    EXPECT_TRUE(f.field->caretRect().isEmpty());
}

TEST(TextFieldEditing, ATapPlacesTheCaretAtTheNearestCharacterBoundary)
{
    // Characters of 1, 2, 3, 1, 4, 1 and 1 bytes, so the boundaries are 0, 1, 3, 6, 7, 11, 12 and
    // 13.
    const std::string text = "W\u00e9\u20acx\U0001F600iM";
    EditingFixture f(text);
    const Font font = f.field->font();
    const double origin = f.field->textOriginX();
    const Point fieldInWindow = f.driver.frameInWindow(*f.field).origin;
    // Just after and just before each boundary, the caret lands on that boundary.
    for (size_t i = 0; i <= text.size(); i = nextCharacterBoundary(text, i)) {
        const double x = origin + TextMetrics::caretOffset(text, font, i);
        for (double dx : {-1.0, 1.0}) {
            // Skips the point left of the start and the point right of the end.
            if ((i == 0 && dx < 0) || (i == text.size() && dx > 0)) continue;
            f.driver.tap({fieldInWindow.x + x + dx, fieldInWindow.y + 15});
            EXPECT_EQ(i, f.field->caretIndex()) << "boundary " << i << " tapped at " << dx;
        }
        if (i == text.size()) break;
    }
    // Every point along the field gives a boundary: no code point is ever split.
    for (double x = 0; x <= 300; x += 0.5) {
        f.driver.tap({fieldInWindow.x + x, fieldInWindow.y + 15});
        const size_t caret = f.field->caretIndex();
        // A caret that equals the boundary at or before it is itself a boundary.
        ASSERT_EQ(caret, characterBoundaryAtOrBefore(text, caret)) << "at x " << x;
    }
    // Past the end: the end; left of the text: the start.
    f.driver.tap({fieldInWindow.x + 299, fieldInWindow.y + 15});
    EXPECT_EQ(text.size(), f.field->caretIndex());
    f.driver.tap({fieldInWindow.x + 2, fieldInWindow.y + 15});
    EXPECT_EQ(0u, f.field->caretIndex());
}

TEST(TextFieldEditing, ATapInAScrolledFieldCountsTheScroll)
{
    const std::string text(60, 'm');
    EditingFixture f(text, 120);
    // Sixty "m"s overflow the 110-point text rectangle, and the fixture's caret at the end has
    // scrolled the field.
    ASSERT_GT(f.field->textScrollOffset(), 0);
    const Point fieldInWindow = f.driver.frameInWindow(*f.field).origin;
    // The left edge of the text rectangle shows the character at the scroll offset, not the first one.
    f.driver.tap({fieldInWindow.x + 10.5, fieldInWindow.y + 15});
    // The expected index is measured from the start of the text at the scroll offset plus that
    // half point.
    const size_t expected = TextMetrics::caretIndexAt(text, f.field->font(), f.field->textScrollOffset() + 0.5);
    EXPECT_EQ(expected, f.field->caretIndex());
    // More than 10 shows the tap did not land near the first character.
    EXPECT_GT(f.field->caretIndex(), 10u);
}

TEST(Utf8Boundaries, StepOverWholeCodePoints)
{
    const std::string text = "a\u00e9\u20ac\U0001F600"; // 1, 2, 3 and 4 bytes
    // Byte offsets: "a" at 0, "é" at 1 to 2, "€" at 3 to 5, the emoji at 6 to 9, end at 10.
    EXPECT_EQ(1u, nextCharacterBoundary(text, 0));
    EXPECT_EQ(3u, nextCharacterBoundary(text, 1));
    EXPECT_EQ(6u, nextCharacterBoundary(text, 3));
    EXPECT_EQ(10u, nextCharacterBoundary(text, 6));
    // At the end next returns the end, and at 0 previous returns 0.
    EXPECT_EQ(10u, nextCharacterBoundary(text, 10));
    EXPECT_EQ(6u, previousCharacterBoundary(text, 10));
    EXPECT_EQ(3u, previousCharacterBoundary(text, 6));
    EXPECT_EQ(0u, previousCharacterBoundary(text, 1));
    EXPECT_EQ(0u, previousCharacterBoundary(text, 0));
    EXPECT_EQ(6u, characterBoundaryAtOrBefore(text, 8)) << "inside the emoji";
    EXPECT_EQ(1u, characterBoundaryAtOrBefore(text, 2)) << "inside the é";
    // characterCount counts code points, not bytes.
    EXPECT_EQ(4u, characterCount(text));
    // offsetOfCharacter(text, 3) is the start of the fourth character, byte 6; a count past the
    // end gives the size, 10.
    EXPECT_EQ(6u, offsetOfCharacter(text, 3));
    EXPECT_EQ(10u, offsetOfCharacter(text, 9));
}

} // namespace
} // namespace morvelt
