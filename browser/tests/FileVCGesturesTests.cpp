/*
 * Exercises touch handling in the file list: taps in and beside the check-box column, taps on a
 * row's accessory button, taps in a scrolled list, and drags of the selection from one pane of the
 * split view to the other. The helpers build numbered stores, turn a row and a list x into a
 * window point, and render the selection, the ghost rows and the clipboard as plain strings, so
 * each case compares against expected text. Every case builds a fresh environment, selects rows
 * with selectInList, lays out, drives touches through the Driver and advances it one step before
 * checking.
 */
#include "browser/tests/MenuTestSupport.h"

#include "shell/FileCell.h"
#include "shell/Notifications.h"

#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// `root` with `count` files f00, f01, ... (or another first letter).
std::shared_ptr<MenuStore> numberedStore(int count, const std::string& root = "/r", char letter = 'f')
{
    // Names come from "%c%02d", so letter 'f' and i 7 give "f07"; tests that build names with
    // to_string rely on two-digit row numbers.
    auto store = MenuStore::create(root);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%02d", letter, i);
        store->tree[root].push_back({name});
    }
    return store;
}

std::string selection(const FileVC& store)
{
    // Sorting makes the result independent of the order selectedFiles yields; names are joined by
    // single spaces, and an empty selection gives "".
    std::vector<std::string> names;
    for (const auto& file : store.selectedFiles()) names.push_back(file->displayName());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

// The point in the window at list x `x` on the row shown for `row`.
Point onRow(const Driver& driver, FileVC& store, int row, double x)
{
    // The x is measured from the list's left edge in the window, the y is the centre of the row's
    // cell; when the row has no cell the expectation fails and y falls back to 0.
    auto cell = store.tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0));
    EXPECT_TRUE(cell) << row;
    const Rect list = driver.frameInWindow(*store.tableView());
    return {list.x() + x, cell ? driver.centerInWindow(*cell).y : 0};
}

// The ghost rows in the split view, as their frames in the window and their state.
std::vector<std::string> ghosts(const PanesEnvironment& env)
{
    std::vector<std::string> out;
    // Only direct subviews of the split view's root are scanned, so each line stands for a ghost
    // cell placed there during a drag, in subview order.
    for (const auto& view : env.split->view()->subviews())
        if (auto cell = std::dynamic_pointer_cast<FileCell>(view)) {
            std::ostringstream line;
            line << cell->fileLabel()->text() << " " << env.driver.frameInWindow(*cell) << " alpha " << cell->alpha()
                 << (cell->isSelected() ? " ticked" : "");
            out.push_back(line.str());
        }
    return out;
}

std::string cellInWindow(const PanesEnvironment& env, FileVC& store, int row, Point by = {})
{
    // The expected ghost frame: the source row's window frame moved by `by`, the distance the
    // finger travelled since the drag began; the row must have a cell.
    auto cell = store.tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0));
    return str(env.driver.frameInWindow(*cell).offsetBy(by.x, by.y));
}

std::string clipboardText()
{
    // Gives "(free)" for an empty shared clipboard, otherwise "copy" or "cut" followed by the file
    // names in the order files() returns them.
    auto& clipboard = ClipboardManager::sharedManager();
    if (clipboard.isFree()) return "(free)";
    std::string out = clipboard.mode() == ClipboardMode::Copy ? "copy" : "cut";
    for (const auto& file : clipboard.files()) out += " " + file->displayName();
    return out;
}

} // namespace

TEST(FileVCGestures, TapClearsTheSelectionBesideTheCheckBoxes)
{
    struct Case {
        const char* name;
        int row; // -1: below the last row
        double x;
        const char* selected;
    };
    // Rows f01 and f02 are selected first; a tap at x 50 ticks f03 as well, so the check-box
    // column reaches x 50, while x 51 and beyond selects only the tapped row.
    const Case cases[] = {
        {"check box at x 50", 3, 50, "f01 f02 f03"},
        {"name at x 51", 3, 51, "f03"},
        {"name of a selected row", 1, 200, "f01"},
        {"below the last row", -1, 200, ""},
    };
    // Every case runs on both the pad and the phone idiom, each time with a fresh environment so
    // no selection carries over.
    for (auto options : {Driver::pad(), Driver::phone()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            MenuEnvironment env(options, numberedStore(5));
            auto& store = *env.store;
            selectInList(store, {"f01", "f02"});
            env.driver.layout();
            Point at = c.row >= 0 ? onRow(env.driver, store, c.row, c.x) : Point{};
            if (c.row < 0) {
                // Five rows fill 220 points; the list goes on below them.
                const Rect list = env.driver.frameInWindow(*store.tableView());
                // The tap lands 30 points into the empty part of the list beneath the fifth row.
                at = {list.x() + c.x, list.y() + 5 * 44 + 30};
            }
            env.driver.tap(at);
            env.driver.advance(1);
            EXPECT_EQ(c.selected, selection(store));
        }
    }
}

// A tap on row 3's accessory view must leave f01 f02 selected and record exactly one command
// beginning with "open f03".
TEST(FileVCGestures, TapOnTheRowButtonKeepsTheSelection)
{
    for (auto options : {Driver::pad(), Driver::phone()}) {
        MenuEnvironment env(options, numberedStore(5));
        auto& store = *env.store;
        selectInList(store, {"f01", "f02"});
        env.driver.layout();
        auto cell = store.tableView()->cellForRowAtIndexPath(IndexPath::forRow(3, 0));
        ASSERT_TRUE(cell && cell->accessoryView());
        env.driver.tap(*cell->accessoryView());
        env.driver.advance(1);
        EXPECT_EQ("f01 f02", selection(store));
        ASSERT_EQ(1u, store.commands.size());
        // rfind with position 0 returns 0 only when the command starts with the given text, which
        // makes this a prefix check.
        EXPECT_EQ(0u, store.commands[0].rfind("open f03", 0));
    }
}

TEST(FileVCGestures, CheckBoxTapInAScrolledListKeepsTheSelection)
{
    // Scrolled by ten rows, a check-box tap on a row near the end: the row under the finger is the one
    // shown there, never one ten rows further (past the end, which would clear the selection).
    struct Case {
        DriverOptions options;
        int rows, tapped;
    };
    // With ten rows scrolled away, pad taps row 25 of 32 and phone row 15 of 22; adding the offset
    // would give rows 35 and 25, both past the end.
    const Case cases[] = {{Driver::pad(), 32, 25}, {Driver::phone(), 22, 15}};
    for (const auto& c : cases) {
        MenuEnvironment env(c.options, numberedStore(c.rows));
        auto& store = *env.store;
        selectInList(store, {"f01", "f02"});
        // 10 rows of 44 points give an offset of 440, and the assertion after layout checks that
        // it was not clamped.
        store.tableView()->setContentOffset({0, 10 * 44});
        env.driver.layout();
        ASSERT_EQ(440, store.tableView()->contentOffset().y);
        // x 30 lies inside the check-box column, so the tap adds the row to the selection instead
        // of replacing it.
        env.driver.tap(onRow(env.driver, store, c.tapped, 30));
        env.driver.advance(1);
        EXPECT_EQ("f01 f02 f" + std::to_string(c.tapped), selection(store));

        // Beside the check boxes it clears as anywhere else.
        env.driver.tap(onRow(env.driver, store, c.tapped - 1, 120));
        env.driver.advance(1);
        EXPECT_EQ("f" + std::to_string(c.tapped - 1), selection(store));
    }
}

TEST(FileVCGestures, DragToTheOtherPaneWithGhostRows)
{
    // Both directions run; the detail store uses the letter g so its names tell the panes apart.
    for (bool fromMaster : {true, false}) {
        SCOPED_TRACE(fromMaster ? "master to detail" : "detail to master");
        PanesEnvironment env(numberedStore(4, "/m"), numberedStore(4, "/d", 'g'));
        auto& source = fromMaster ? *env.master : *env.detail;
        auto& target = fromMaster ? *env.detail : *env.master;
        const std::string a = fromMaster ? "f00" : "g00", b = fromMaster ? "f02" : "g02";
        selectInList(source, {a, b});
        env.driver.layout();

        // The drag starts on row 2, one of the two selected rows, which is what makes both
        // selected rows turn into ghosts.
        const Point start = onRow(env.driver, source, 2, 150);
        env.driver.touchDown(start);
        // After the 12-point move both ghosts sit exactly on their source rows at half alpha and
        // are not yet ticked.
        env.driver.touchMove({start.x + 12, start.y}); // the drag begins: ghosts where the rows are
        EXPECT_EQ((std::vector<std::string>{a + " " + cellInWindow(env, source, 0) + " alpha 0.5",
                                            b + " " + cellInWindow(env, source, 2) + " alpha 0.5"}),
                  ghosts(env));
        // The finger has moved 52, 30 from touch-down but only 40, 30 since the drag began at +12,
        // so ghosts are expected offset by {40, 30}.
        env.driver.touchMove({start.x + 52, start.y + 30}); // they follow the finger, ticked
        EXPECT_EQ((std::vector<std::string>{a + " " + cellInWindow(env, source, 0, {40, 30}) + " alpha 0.5 ticked",
                                            b + " " + cellInWindow(env, source, 2, {40, 30}) + " alpha 0.5 ticked"}),
                  ghosts(env));
        if (fromMaster) {
            // The picture shows the two ghosts where the finger took them, and changes nothing else; each
            // is drawn half transparent: its name's ink is grey over the row beneath.
            auto picture = snapshotPicture(env.driver, "browser-drag-ghosts-pad.png");
            ASSERT_TRUE(picture);
            std::vector<std::shared_ptr<FileCell>> ghostCells;
            std::vector<View*> ghostViews;
            for (const auto& view : env.split->view()->subviews())
                if (auto cell = std::dynamic_pointer_cast<FileCell>(view)) {
                    ghostCells.push_back(cell);
                    ghostViews.push_back(cell.get());
                }
            ASSERT_EQ(2u, ghostViews.size());
            // differenceOf compares the snapshot with the current drawing: nothing may differ
            // outside the ghost views, and each ghost must change more than 300 pixels.
            const Difference drawn = differenceOf(env.driver, ghostViews, *picture);
            EXPECT_EQ(0, drawn.outside) << "pixels changed outside the ghosts";
            for (size_t i = 0; i < ghostViews.size(); ++i) {
                EXPECT_GT(drawn.inside[i], 300) << "ghost " << i << " is not drawn";
                const Rect name = env.driver.frameInWindow(*ghostCells[i]->fileLabel());
                // The darkest green value inside each name label must lie between 0.3 and 0.75, so
                // the name's ink is neither fully opaque nor missing.
                double darkest = 1;
                for (int y = int(name.minY()); y < int(name.maxY()); ++y)
                    for (int x = int(name.minX()); x < int(name.maxX()); ++x)
                        darkest = std::min(darkest, picture->pixel(x, y).g);
                EXPECT_TRUE(darkest > 0.3 && darkest < 0.75) << "ghost " << i << "'s name at " << darkest;
            }
            // The ghost of row 2 is the second one, and the finger's last point must lie within
            // its frame.
            EXPECT_TRUE(env.driver.frameInWindow(*ghostViews[1]).contains({start.x + 52, start.y + 30}))
                << "the finger is off the ghost of the row it took";
        }

        // Lifted over the other pane: the selection goes into the clipboard as a copy and is pasted
        // there; the ghosts go, the selection stays.
        const Point over = env.driver.centerInWindow(*target.view());
        env.driver.touchMove(over);
        env.driver.touchUp(over);
        env.driver.advance(1);
        EXPECT_TRUE(ghosts(env).empty());
        EXPECT_TRUE(source.cellsToMove().empty());
        EXPECT_EQ("copy " + a + " " + b, clipboardText());
        EXPECT_EQ((std::vector<std::string>{"paste " + a + " as " + a, "paste " + b + " as " + b}), target.storage);
        EXPECT_TRUE(source.storage.empty());
        EXPECT_EQ(a + " " + b, selection(source));
    }
}

TEST(FileVCGestures, DragsThatCopyNothing)
{
    // OverOwnView and Cancelled start a drag that ends without a drop; FromUnselectedRow and
    // DetailClosed must never start one, hence zero ghosts after the first move.
    enum class End { OverOwnView, Cancelled, FromUnselectedRow, DetailClosed };
    for (End end : {End::OverOwnView, End::Cancelled, End::FromUnselectedRow, End::DetailClosed}) {
        for (bool fromMaster : {true, false}) {
            SCOPED_TRACE(int(end));
            SCOPED_TRACE(fromMaster);
            PanesEnvironment env(numberedStore(4, "/m"), numberedStore(4, "/d"));
            auto& source = fromMaster ? *env.master : *env.detail;
            selectInList(source, {"f00", "f02"});
            if (end == End::DetailClosed) env.split->setIsDetailHidden(true);
            env.driver.layout();

            // Row 1 holds f01, which is not selected, so a drag starting there takes nothing.
            const Point start = onRow(env.driver, source, end == End::FromUnselectedRow ? 1 : 2, 150);
            env.driver.touchDown(start);
            env.driver.touchMove({start.x + 12, start.y});
            const bool dragging = end == End::OverOwnView || end == End::Cancelled;
            EXPECT_EQ(dragging ? 2u : 0u, ghosts(env).size());
            // Back over the own view, close to its left edge (in the window, left of the detail pane's
            // frame origin for the detail browser).
            const Rect own = env.driver.frameInWindow(*source.view());
            // The end point is 10 points inside the left edge of the source pane's own view and 50
            // points below the start.
            const Point back = {own.x() + 10, start.y + 50};
            env.driver.touchMove(back);
            // The Cancelled case ends with touchCancel and every other case with touchUp at the
            // same point; all must leave the clipboard free, both storages empty and the selection
            // unchanged.
            if (end == End::Cancelled) env.driver.touchCancel();
            else env.driver.touchUp(back);
            env.driver.advance(1);
            EXPECT_TRUE(ghosts(env).empty());
            EXPECT_EQ("(free)", clipboardText());
            EXPECT_TRUE(env.master->storage.empty() && env.detail->storage.empty());
            EXPECT_EQ("f00 f02", selection(source));
        }
    }
}
