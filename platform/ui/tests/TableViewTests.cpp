/*
 * Tests the table view against a data source and delegate that serve names and log each call:
 * which rows get cells and how cells are reused, how selection survives scrolling, reload and
 * deletion, how taps and drags are shared with gesture recognisers on an ancestor, how scrollBy
 * clamps, how sections and grouped style place rows, and how pull-to-refresh fires. Before each
 * test the fixture puts a 320 by 440 table of 50 rows, 44 points each, inside a root view in the
 * driver's window and turns multiple selection on. Selections and delegate calls are turned into
 * strings so order and contents are checked in one expectation.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

namespace morvelt {
namespace {

// A list of names in one or more sections; logs the table's calls.
struct Rows : TableViewDataSource, TableViewDelegate {
    // One inner list per section; it starts as a single empty section so the table has a valid
    // section to ask about before a test fills it.
    std::vector<std::vector<std::string>> sections{{}};
    // Header titles by section index; sections past the end of this list get no header title.
    std::vector<std::string> titles;
    std::string log;
    // Counts cells built because the reuse queue had none, which tells fresh cells apart from
    // reused ones.
    int cellsMade = 0;

    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return int(sections[size_t(s)].size()); }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override
    {
        if (size_t(s) < titles.size()) return titles[size_t(s)];
        return std::nullopt;
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& ip) override
    {
        // A cell from the table's reuse queue is taken first; a new one is built and counted only
        // when the queue is empty.
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = TableViewCell::create(TableViewCellStyle::Subtitle, "Cell");
            ++cellsMade;
        }
        cell->textLabel()->setText(sections[size_t(ip.section)][size_t(ip.row)]);
        cell->setSelected(false); // as screens do; the table applies its own selection afterwards
        return cell;
    }
    void tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style, const IndexPath& ip) override
    {
        log += "commit " + std::to_string(ip.row) + " ";
        // Every commit is logged, but only a delete changes the rows.
        if (style != TableViewCellEditingStyle::Delete) return;
        auto& rows = sections[size_t(ip.section)];
        // The model row is removed before the table is told, so the row count the table reads
        // afterwards is already one less.
        rows.erase(rows.begin() + ip.row);
        table.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) override
    {
        log += "select " + std::to_string(ip.row) + " ";
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override
    {
        log += "deselect " + std::to_string(ip.row) + " ";
    }
};

// Makes the labels "row 0" to "row n-1", so a cell's text names the row it was made for.
std::vector<std::string> names(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("row " + std::to_string(i));
    return v;
}

// Selected rows from the table's own record, rows only, section ignored.
std::string selectedRows(const TableView& table)
{
    std::string s;
    for (auto& ip : table.indexPathsForSelectedRows()) s += std::to_string(ip.row) + " ";
    return s;
}

// Rows whose cells show as selected, by their label text.
std::string cellsShownSelected(const TableView& table)
{
    std::string s;
    // Asks the visible cells rather than the table, so a reused cell that still looks selected
    // shows up here even when the table's record is right.
    for (auto& ip : table.indexPathsForVisibleRows())
        if (table.cellForRowAtIndexPath(ip)->isSelected())
            s += table.cellForRowAtIndexPath(ip)->textLabel()->text() + ";";
    return s;
}

class TableViewTest : public ::testing::Test {
protected:
    Driver driver;
    // Root starts 20 points down, so table and window coordinates differ and rowPoint has to
    // convert.
    std::shared_ptr<View> root = View::create({0, 20, 768, 1004});
    std::shared_ptr<TableView> table = TableView::create({0, 0, 320, 440});
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();

    void SetUp() override
    {
        driver.window().addSubview(root);
        root->addSubview(table);
        rows->sections = {names(50)};
        table->setDataSource(rows);
        table->setDelegate(rows);
        // Multiple selection is on for every test here; the single-selection test turns it off
        // again.
        table->setAllowsMultipleSelection(true);
        driver.layout();
    }
    // The centre of a row in window coordinates.
    Point rowPoint(int row, double x = 160)
    {
        // Converting to a null view gives window coordinates, which is what the driver's taps
        // take.
        Rect r = table->convertRectToView(table->rectForRowAtIndexPath({0, row}), nullptr);
        return {x, r.midY()};
    }
};

TEST_F(TableViewTest, OnlyVisibleRowsHaveCells)
{
    // 440 points of height over 44-point rows is exactly 10 rows, so 10 cells and no more are
    // built.
    EXPECT_EQ(10u, table->visibleCells().size());
    EXPECT_EQ(10, rows->cellsMade);
    EXPECT_EQ(50 * 44.0, table->contentSize().height);
    EXPECT_NE(nullptr, table->cellForRowAtIndexPath({0, 9}));
    EXPECT_EQ(nullptr, table->cellForRowAtIndexPath({0, 10}));
    auto cell = table->cellForRowAtIndexPath({0, 3});
    EXPECT_EQ(IndexPath::forRow(3, 0), table->indexPathForCell(*cell));
    // Row 3 starts at 3 × 44 = 132 and fills the table's 320-point width.
    EXPECT_EQ((Rect{0, 132, 320, 44}), cell->frame());

    // Offset 44 × 20 + 10 = 890 shows content from 890 to 1330; only one more cell is built
    // because the cells that left view are reused.
    table->setContentOffset({0, 44 * 20 + 10});
    EXPECT_EQ(nullptr, table->cellForRowAtIndexPath({0, 3}));
    EXPECT_EQ(11u, table->visibleCells().size()); // rows 20 to 30, 20 and 30 in part
    EXPECT_EQ(11, rows->cellsMade); // the rest came from the reuse pool
    // y = 44 × 25 + 1 is one point into row 25, in the table's content coordinates.
    EXPECT_EQ(IndexPath::forRow(25, 0), table->indexPathForRowAtPoint({10, 44 * 25 + 1}));
}

TEST_F(TableViewTest, ReuseKeepsSelectionStateRight)
{
    // Each tap selects its row; with multiple selection the earlier row stays selected.
    driver.tap(rowPoint(2));
    driver.tap(rowPoint(4));
    EXPECT_EQ("2 4 ", selectedRows(*table));
    EXPECT_EQ("row 2;row 4;", cellsShownSelected(*table));

    table->setContentOffset({0, 44 * 12}); // rows 2 and 4 scroll out; their cells show rows 12 to 21
    // None of the rows now shown is selected, so no reused cell may still look selected.
    EXPECT_EQ("", cellsShownSelected(*table));
    driver.tap(rowPoint(14));
    EXPECT_EQ("row 14;", cellsShownSelected(*table));

    table->setContentOffset({0, 0});
    // Back at the top, rows 2 and 4 look selected again from the table's record, and row 14, now
    // out of view, is still selected there.
    EXPECT_EQ("row 2;row 4;", cellsShownSelected(*table));
    EXPECT_EQ("2 4 14 ", selectedRows(*table));

    driver.tap(rowPoint(2)); // multiple selection: a second tap deselects
    EXPECT_EQ("row 4;", cellsShownSelected(*table));
    EXPECT_EQ("select 2 select 4 select 14 deselect 2 ", rows->log);

    // Reloading is expected to clear every selection, in the table's record and on the cells.
    table->reloadData();
    EXPECT_EQ("", selectedRows(*table));
    EXPECT_EQ("", cellsShownSelected(*table));
}

TEST_F(TableViewTest, SingleSelectionDeselectsThePreviousRow)
{
    // With single selection, selecting row 3 first deselects row 1 and tells the delegate, as the
    // log order shows.
    table->setAllowsMultipleSelection(false);
    driver.tap(rowPoint(1));
    driver.tap(rowPoint(3));
    EXPECT_EQ("3 ", selectedRows(*table));
    EXPECT_EQ("row 3;", cellsShownSelected(*table));
    EXPECT_EQ("select 1 deselect 1 select 3 ", rows->log);
}

TEST_F(TableViewTest, TapRecogniserOnAnAncestorRunsBeforeTheTablesSelection)
{
    // The recogniser sits on root, an ancestor of the table; with cancelsTouchesInView false the
    // table still gets the touch.
    auto tap = TapGestureRecognizer::create();
    tap->setCancelsTouchesInView(false);
    // Copies of the fixture's pointers are captured by value, so the action keeps its own
    // references to the table and the data source.
    auto table = this->table;
    auto rows = this->rows;
    tap->addAction([table, rows](GestureRecognizer&) {
        rows->log += "tap(selected " + selectedRows(*table) + ") ";
        for (auto& ip : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPath(ip, true);
    });
    root->addGestureRecognizer(tap);

    driver.tap(rowPoint(1));
    driver.tap(rowPoint(5));
    // The tap's action runs before the table selects, so on the second tap it sees row 1 selected
    // and clears it before row 5 is selected.
    EXPECT_EQ("tap(selected ) select 1 tap(selected 1 ) select 5 ", rows->log);
    EXPECT_EQ("5 ", selectedRows(*table)); // the tap cleared 1, the table then selected 5

    rows->log.clear();
    // Now the recogniser cancels the table's touch, so row 6 is never selected and only the
    // action's clearing of row 5 takes effect.
    tap->setCancelsTouchesInView(true);
    driver.tap(rowPoint(6));
    EXPECT_EQ("tap(selected 5 ) ", rows->log);
    EXPECT_EQ("", selectedRows(*table));
}

TEST_F(TableViewTest, VerticalDragScrollsHorizontalDragGoesToAnAncestorsPan)
{
    auto pan = PanGestureRecognizer::create();
    std::string states;
    // Records each state the pan reports as the enum's integer value, one character per call.
    pan->addAction([&](GestureRecognizer& r) { states += std::to_string(int(r.state())); });
    root->addGestureRecognizer(pan);

    // A 200-point vertical drag scrolls the table by exactly that and never reaches the ancestor's
    // pan.
    driver.drag(rowPoint(5), {rowPoint(5).x, rowPoint(5).y - 200});
    EXPECT_EQ(200, table->contentOffset().y);
    EXPECT_EQ("", states);
    EXPECT_EQ("", rows->log); // scrolling cancelled the row's touch

    // A mostly sideways drag (150 across, 5 down) leaves the offset alone and goes to the pan on
    // root.
    driver.drag(rowPoint(5), {rowPoint(5).x + 150, rowPoint(5).y + 5});
    EXPECT_EQ(200, table->contentOffset().y);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ('1', states.front());
    EXPECT_EQ('3', states.back());
    EXPECT_EQ("", rows->log);

    driver.drag(rowPoint(5), {rowPoint(5).x, rowPoint(5).y + 5000}); // far past the top
    EXPECT_EQ(0, table->contentOffset().y); // back within range at the lift
}

TEST_F(TableViewTest, ScrollByMovesWithinTheContentAndShowsTheRowsNowInView)
{
    // The largest vertical offset, read first so the clamped scroll below can be compared with it.
    const double end = table->maximumContentOffset().y;
    // scrollBy returns whether the offset changed; moving up from offset 0 it cannot.
    EXPECT_FALSE(table->scrollBy({0, -40})) << "already at the top";
    // The sideways 30 is dropped and the downward 400 kept, so it still reports a move.
    EXPECT_TRUE(table->scrollBy({30, 400}));
    EXPECT_EQ(Point(0, 400), table->contentOffset()) << "no sideways move in a list as wide as its content";
    // Layout after the scroll builds cells for the rows now in view, such as row 12 at 528 to 572
    // within 400 to 840.
    driver.layout();
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 12}));
    driver.tap(rowPoint(12));
    EXPECT_EQ("12 ", selectedRows(*table)) << "a row scrolled in takes taps";

    // A far larger move is clamped to the end offset and still counts as a move.
    EXPECT_TRUE(table->scrollBy({0, 100000}));
    EXPECT_EQ(end, table->contentOffset().y);
    EXPECT_FALSE(table->scrollBy({0, 40})) << "at the end";

    // While a finger drags the list, the finger decides where it is.
    driver.touchDown(rowPoint(40));
    // Moving the finger 60 points turns the touch into a drag of the table.
    driver.touchMove({rowPoint(40).x, rowPoint(40).y + 60});
    ASSERT_TRUE(table->isDragging());
    const Point dragged = table->contentOffset();
    // While dragging, scrollBy refuses and leaves the offset where the finger put it.
    EXPECT_FALSE(table->scrollBy({0, -200}));
    EXPECT_EQ(dragged, table->contentOffset());
    // Lifting the finger ends the drag.
    driver.touchUp({rowPoint(40).x, rowPoint(40).y + 60});
}

TEST_F(TableViewTest, EditingDeletesThroughTheDataSourceAndShiftsTheSelection)
{
    // Rows 3 and 7 are selected before editing, so the deletion's effect on selection can be
    // checked.
    driver.tap(rowPoint(3));
    driver.tap(rowPoint(7));
    table->setEditing(true, true);
    driver.layout();
    auto cell = table->cellForRowAtIndexPath({0, 5});
    ASSERT_TRUE(cell->isEditing());
    EXPECT_FALSE(cell->editingControl()->isHidden());
    // In editing mode the content view is pushed right by the editing indent, leaving room for the
    // control.
    EXPECT_EQ(TableViewCell::editingIndent, cell->contentView()->frame().x());

    // A first tap on the control only shows the delete confirmation; nothing is committed yet.
    driver.tap(*cell->editingControl());
    EXPECT_TRUE(cell->showingDeleteConfirmation());
    EXPECT_FALSE(cell->deleteConfirmationButton()->isHidden());

    // A touch elsewhere only hides the button.
    driver.tap(rowPoint(1));
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    // Nothing is logged after "select 7 " (9 characters): the tap on row 1 neither selected it nor
    // committed anything.
    EXPECT_EQ("", rows->log.substr(rows->log.find("select 7 ") + 9));

    driver.tap(*cell->editingControl());
    // Confirming calls the data source's commit for row 5, which removes it from the model and
    // then from the table.
    driver.tap(*cell->deleteConfirmationButton());
    EXPECT_EQ(49, table->numberOfRowsInSection(0));
    EXPECT_NE(std::string::npos, rows->log.find("commit 5 "));
    EXPECT_EQ("3 6 ", selectedRows(*table)); // row 7 moved up to 6
    // Row 5's cell now shows the name that used to be row 6.
    EXPECT_EQ("row 6", table->cellForRowAtIndexPath({0, 5})->textLabel()->text());
    // Labels keep their original names, so the selected rows 3 and 6 show as "row 3" and "row 7".
    EXPECT_EQ("row 3;row 7;", cellsShownSelected(*table));
}

TEST_F(TableViewTest, SectionsHeadersAndGroupedInsets)
{
    // Two sections of 2 and 3 rows, both titled, so each section gets a header taking space above
    // its rows.
    rows->sections = {names(2), names(3)};
    rows->titles = {"First", "Second"};
    table->reloadData();
    EXPECT_EQ(2, table->numberOfSections());
    // Row 0 of section 0 starts below a 22-point header.
    EXPECT_EQ((Rect{0, 22, 320, 44}), table->rectForRowAtIndexPath({0, 0}));
    // Section 1 starts after the first header (22), its two rows (88) and its own header (22).
    EXPECT_EQ((Rect{0, 22 + 88 + 22, 320, 44}), table->rectForRowAtIndexPath({1, 0}));
    auto header = std::dynamic_pointer_cast<Label>(table->headerViewForSection(1));
    ASSERT_TRUE(header);
    EXPECT_EQ("Second", header->text());
    // y = 22 + 88 + 22 + 88 + 1 = 221 is one point into row 2 of section 1.
    EXPECT_EQ(IndexPath::forRow(2, 1), table->indexPathForRowAtPoint({5, 22 + 88 + 22 + 88 + 1}));
    EXPECT_EQ(std::nullopt, table->indexPathForRowAtPoint({5, 5})); // on a header

    auto grouped = TableView::create({0, 0, 320, 440}, TableViewStyle::Grouped);
    root->addSubview(grouped);
    grouped->setDataSource(rows);
    grouped->reloadData();
    Rect first = grouped->rectForRowAtIndexPath({0, 0});
    // Grouped style insets rows on both sides, so a row is 320 less two insets wide.
    EXPECT_EQ(TableView::groupedInset, first.x());
    EXPECT_EQ(320 - 2 * TableView::groupedInset, first.width());
}

TEST_F(TableViewTest, PullToRefreshSignalsOncePerPull)
{
    // The action ends refreshing at once, so every pull can start a new refresh.
    auto refresh = RefreshControl::create();
    int pulls = 0;
    refresh->addAction(
        [&](Control& c) {
            ++pulls;
            static_cast<RefreshControl&>(c).endRefreshing();
        },
        ControlEvent::ValueChanged);
    table->addSubview(refresh);
    // Added to the table, the control sits just above the content: 60 points tall, from y -60 to
    // 0.
    EXPECT_EQ((Rect{0, -60, 320, 60}), refresh->frame());

    driver.drag(rowPoint(1), {rowPoint(1).x, rowPoint(1).y + 100}); // 45 points of pull: not enough
    EXPECT_EQ(0, pulls);
    // A 300-point drag pulls far enough to fire ValueChanged exactly once.
    driver.drag(rowPoint(1), {rowPoint(1).x, rowPoint(1).y + 300});
    EXPECT_EQ(1, pulls);
    EXPECT_FALSE(refresh->isRefreshing());
    // Refreshing already ended, so the table settles back to offset 0.
    EXPECT_EQ(0, table->contentOffset().y);
    driver.drag(rowPoint(1), {rowPoint(1).x, rowPoint(1).y + 300});
    // A second full pull fires again because the first refresh is over.
    EXPECT_EQ(2, pulls);
}

} // namespace
} // namespace morvelt
