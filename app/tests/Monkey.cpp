/*
 * Implements the random user. `step` draws a number below 100 and picks an event kind by range,
 * and each helper finds its target through the driver, sends the event and returns a line
 * describing it. Taps, long presses, double taps and the start of drags first go through
 * `noteTouchAt`, which sets `lastDestroys_` when the view under the touch names a destructive
 * action. All randomness comes from `random_` through `below` and `between`, so the events depend
 * only on the seed and on what is on screen.
 */
#include "app/tests/Monkey.h"

#include "shell/NavBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <cxxabi.h>
#include <sstream>

namespace morvelt::testing {

namespace {

// The view's class without its namespace, its text or else its tag.
std::string describeView(const View& view)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(view).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(view).name();
    std::free(demangled);
    // Drops the leading "morvelt::" (9 characters) so that reports stay short.
    if (name.rfind("morvelt::", 0) == 0) name = name.substr(9);
    auto text = Driver::textOf(view);
    if (text && !text->empty()) return name + " '" + *text + "'";
    // A view without text is told apart by its tag.
    return name + " #" + std::to_string(view.tag());
}

std::string at(Point p)
{
    std::ostringstream out;
    out << "(" << int(p.x) << "," << int(p.y) << ")";
    return out.str();
}

// What a user types into name and password fields: plain names, names that must be refused, and names
// that are awkward for the layout.
const char* const typedTexts[] = {"a",
                                  "notes",
                                  "New Folder",
                                  "x.zip",
                                  "..",
                                  ".",
                                  "a/b",
                                  "Ж файл.txt",
                                  " ",
                                  "secret",
                                  "a very long name that goes on and on past the field's edge.txt"};

} // namespace

double Monkey::between(double low, double high)
{
    // Uses a step of 1/10000 of the range. For example, `between(0.6, 1.5)` with a draw of 5000
    // gives 0.6 + 0.9 × 0.5 = 1.05.
    return low + (high - low) * double(random_() % 10000) / 10000.0;
}

Point Monkey::anyPoint()
{
    Rect b = driver_.window().bounds();
    return {between(0, b.width()), between(0, b.height())};
}

void Monkey::noteTouchAt(Point p)
{
    // The view a touch there reaches, or one of its ancestors, names what it does ("Delete" or "Delete
    // Selected Files" in a menu, "Overwrite" in the paste question), whether the monkey aimed at it or not.
    for (auto view = driver_.window().hitTest(p, nullptr); view; view = view->superview()) {
        auto text = Driver::textOf(*view);
        if (text && (text->rfind("Delete", 0) == 0 || *text == "Overwrite")) lastDestroys_ = true;
    }
}

std::string Monkey::step()
{
    lastDestroys_ = false;
    // Out of 100 draws, the events split as follows: 35 control taps, 15 row taps, 7 taps
    // anywhere, 8 drags, 4 pulls, 4 long presses, 11 typing events, 4 rotations, 5 back taps, 3
    // double taps and 4 waits.
    const int pick = below(100);
    if (pick < 35) return tapSomething(false);
    if (pick < 50) return tapSomething(true);
    if (pick < 57) {
        Point p = anyPoint();
        noteTouchAt(p);
        driver_.tap(p);
        return "tap " + at(p);
    }
    if (pick < 65) return drag();
    if (pick < 69) return pullToRefresh();
    if (pick < 73) {
        auto cells = driver_.findAll<TableViewCell>();
        // Long presses a random row's centre, or a random point when no row is listed.
        Point p = cells.empty() ? anyPoint() : driver_.centerInWindow(*cells[size_t(below(int(cells.size())))]);
        noteTouchAt(p);
        driver_.longPress(p, between(0.6, 1.5));
        return "long press " + at(p);
    }
    if (pick < 84) return type();
    if (pick < 88) return rotate();
    if (pick < 93) {
        // Taps the back button of the first navigation bar whose back button is on screen.
        for (auto& bar : driver_.findAll<NavBar>())
            if (auto back = bar->backButton(); back && driver_.isOnScreen(*back)) {
                driver_.tap(*back);
                return "back " + at(driver_.centerInWindow(*back));
            }
        return "back (none on screen)";
    }
    if (pick < 96) {
        Point p = anyPoint();
        noteTouchAt(p);
        driver_.doubleTap(p);
        return "double tap " + at(p);
    }
    const double seconds = between(0.5, 4);
    // Time passes only through the driver's clock, from half a second to four seconds.
    driver_.advance(seconds);
    return "wait " + std::to_string(seconds) + " s";
}

std::string Monkey::tapSomething(bool rowsOnly)
{
    // Only what a touch at its centre reaches: a dialog or menu in front takes the touches meant for
    // what it covers.
    std::vector<std::shared_ptr<View>> targets;
    auto reachable = [&](const std::shared_ptr<View>& view) {
        auto hit = driver_.window().hitTest(driver_.centerInWindow(*view), nullptr);
        // The hit test at the view's centre must return the view itself or something inside it. A
        // view covered by a dialog hits the dialog instead and is skipped.
        if (hit && (hit == view || hit->isDescendantOfView(view.get()))) targets.push_back(view);
    };
    if (rowsOnly) {
        for (auto& cell : driver_.findAll<TableViewCell>()) reachable(cell);
    } else {
        for (auto& control : driver_.findAll<Control>())
            if (control->isEnabled()) reachable(control);
    }
    // When no enabled control can be reached, the call retries with rows. With `rowsOnly` set it
    // cannot recurse again, and ends in a random tap when no row is reachable either.
    if (targets.empty() && !rowsOnly) return tapSomething(true);
    if (targets.empty()) {
        Point p = anyPoint();
        noteTouchAt(p);
        driver_.tap(p);
        return "tap " + at(p) + " (nothing to tap on screen)";
    }
    auto& target = *targets[size_t(below(int(targets.size())))];
    const Point p = driver_.centerInWindow(target);
    const std::string what = describeView(target) + " " + at(p);
    noteTouchAt(p);
    driver_.tap(p);
    return "tap " + what;
}

std::string Monkey::drag()
{
    Rect b = driver_.window().bounds();
    Point from = anyPoint(), to = anyPoint();
    // Half of the drags go from one half of the window to the other: across the panes on the iPad.
    if (below(2) == 0) {
        from.x = between(0, b.width() / 3);
        to.x = between(b.width() / 2, b.width());
    }
    noteTouchAt(from);
    driver_.drag(from, to, 2 + below(10), between(0.05, 1));
    return "drag " + at(from) + " to " + at(to);
}

std::string Monkey::pullToRefresh()
{
    auto tables = driver_.findAll<TableView>();
    if (tables.empty()) return "pull (no list on screen)";
    Rect frame = driver_.frameInWindow(*tables[size_t(below(int(tables.size())))]);
    // Starts 10 points below the list's top edge and pulls straight down by 60 to 200 points.
    Point from{frame.midX(), frame.minY() + 10}, to{frame.midX(), frame.minY() + between(60, 200)};
    driver_.drag(from, to, 8, 0.4);
    return "pull " + at(from) + " to " + at(to);
}

std::string Monkey::type()
{
    // With nothing focused, a random tap may focus a field for a later typing event.
    if (!Responder::firstResponder()) {
        Point p = anyPoint();
        noteTouchAt(p);
        driver_.tap(p);
        return "tap " + at(p) + " (nothing focused to type into)";
    }
    // 0 deletes backward 1 to 12 characters, 1 presses return, and 2 or 3 type one of the texts,
    // so typing is picked half the time.
    switch (below(4)) {
    case 0: {
        driver_.deleteBackward(1 + below(12));
        return "delete backward";
    }
    case 1: {
        driver_.pressReturn();
        return "return";
    }
    default: {
        const char* text = typedTexts[size_t(below(int(std::size(typedTexts))))];
        driver_.typeText(text);
        return std::string("type '") + text + "'";
    }
    }
}

std::string Monkey::rotate()
{
    // The orientation is one of the values 1 to 4.
    const InterfaceOrientation orientation = 1 + below(4);
    driver_.setOrientation(orientation);
    return "rotate to " + std::to_string(orientation);
}

} // namespace morvelt::testing
