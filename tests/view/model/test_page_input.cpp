// The page's input rules without widgets: what a point hits, what a double click does there,
// the sideways move of a partly hidden cell.
#include <gtest/gtest.h>

#include "core/TableColumn.h"
#include "view/model/PageInput.h"

namespace
{

// A page with a note at the top left, a graph, and a table of four columns 100 px wide whose
// inner area starts at x 50 (cells never draw left of 60) and ends at x 400, 5 rows visible.
PageLayout Page()
{
    PageLayout l;
    l.headerCollapseBox = {10, 10, 11, 11};
    l.graphCollapseBox = {10, 200, 11, 11};
    l.tableCollapseBox = {10, 500, 11, 11};
    l.headerLeftBox = {30, 30, 300, 120};
    l.noteArea = {40, 100, 280, 40};
    l.graphArea = {30, 220, 600, 260};
    l.innerArea = {50, 520, 350, 6 * kRowHeight};
    l.rowSlots = 6;
    l.cellClipLeft = 60;
    const int64_t bits[] = {ColSampleId, ColDepth, ColMeas, ColComment};
    for (int s = 0; s < 4; ++s)
        l.columns[static_cast<size_t>(s)] = {bits[s], {40 + 100 * s, 520, 100, kRowHeight}, u""};
    l.columnCount = 4;
    return l;
}

TEST(PageInput, HitTests)
{
    const PageLayout l = Page();
    struct Case {
        int x, y;
        PageHitKind kind;
        int slot;
        int64_t row;
    };
    const Case cases[] = {
        {15, 15, PageHitKind::HeaderBox, -1, -1},
        {8, 198, PageHitKind::GraphBox, -1, -1}, // within the 2-px slack
        {22, 512, PageHitKind::TableBox, -1, -1},
        {150, 525, PageHitKind::TitleRow, 1, -1},
        {150, 545, PageHitKind::Cell, 1, 2}, // first visible row is 2
        {350, 565, PageHitKind::Cell, 3, 3},
        {150, 639, PageHitKind::Cell, 1, 6}, // the last visible row
        {300, 300, PageHitKind::Graph, -1, -1},
        {100, 110, PageHitKind::Note, -1, -1},
        {700, 700, PageHitKind::None, -1, -1},
    };
    for (const Case& c : cases) {
        const PageHit hit = HitTestPage(l, true, 2, 8, c.x, c.y);
        EXPECT_EQ(hit.kind, c.kind) << c.x << "," << c.y;
        EXPECT_EQ(hit.slot, c.slot) << c.x << "," << c.y;
        EXPECT_EQ(hit.row, c.row) << c.x << "," << c.y;
    }
    // Rows past the list's end are the table but no row; a title beside the columns has no
    // column; a graph that is not drawn is not hit.
    EXPECT_EQ(HitTestPage(l, true, 0, 2, 150, 600).kind, PageHitKind::Table);
    EXPECT_EQ(HitTestPage(l, true, 0, 2, 150, 600).row, -1);
    PageLayout three = l;
    three.columnCount = 3;
    EXPECT_EQ(HitTestPage(three, true, 0, 2, 350, 525).kind, PageHitKind::TitleRow);
    EXPECT_EQ(HitTestPage(three, true, 0, 2, 350, 525).slot, -1);
    EXPECT_EQ(HitTestPage(l, false, 0, 2, 300, 300).kind, PageHitKind::None);
}

TEST(PageInput, DoubleClickRules)
{
    const PageLayout l = Page();
    auto at = [&](int x, int y, bool ctrl) {
        return DoubleClickRule(l, HitTestPage(l, true, 0, 8, x, y), ctrl);
    };
    EXPECT_EQ(at(300, 300, false), DoubleClickAction::ResetZoom);
    EXPECT_EQ(at(100, 110, false), DoubleClickAction::EditNote);
    EXPECT_EQ(at(60, 545, false), DoubleClickAction::EditCell);      // identifier
    EXPECT_EQ(at(350, 545, false), DoubleClickAction::EditCell);     // comment
    EXPECT_EQ(at(150, 545, false), DoubleClickAction::EditPosition); // depth
    EXPECT_EQ(at(250, 545, false), DoubleClickAction::None);         // value
    EXPECT_EQ(at(250, 545, true), DoubleClickAction::PointAndSelectAll);
    EXPECT_EQ(at(150, 525, false), DoubleClickAction::None); // a title
}

TEST(PageInput, PartlyHiddenCellsMoveTwentyPixels)
{
    const PageLayout l = Page();
    EXPECT_EQ(SidewaysOffset(l, 0, 40), 20) << "starts left of the clip: 20 px back";
    EXPECT_EQ(SidewaysOffset(l, 0, 10), 0) << "never below 0";
    EXPECT_EQ(SidewaysOffset(l, 1, 40), 40) << "whole: unchanged";
    EXPECT_EQ(SidewaysOffset(l, 3, 40), 60) << "ends right of the table: 20 px on";
    EXPECT_EQ(SidewaysOffset(l, 9, 40), 40);
}

TEST(PageInput, TableKeys)
{
    EXPECT_EQ(TableKeyOf(PageKey::Return), TableKey::Enter);
    EXPECT_EQ(TableKeyOf(PageKey::Enter), TableKey::Enter);
    EXPECT_EQ(TableKeyOf(PageKey::Delete), TableKey::Delete);
    EXPECT_EQ(TableKeyOf(PageKey::Down), TableKey::Down);
    EXPECT_FALSE(TableKeyOf(PageKey::Other));
}

} // namespace
