/*
 * Checks the layout of printed pages with fixed text metrics. Report builds an input of a chosen
 * size, and LayoutPrint turns it into a first page, a later page, a footer and the number of rows
 * each page takes. The tests compare these parts with one another, so a row that is counted but
 * has no room above the footer makes them fail.
 */
#include "view/model/PrintLayout.h"

#include "FixedMetrics.h"
#include "core/TableColumn.h"

#include <gtest/gtest.h>

namespace
{

// At most 10 columns can be asked for, the length of bits. The default of 4 gives the headings
// Title A to Title D.
LayoutInput Report(int64_t records, int columns = 4)
{
    LayoutInput in;
    in.hasGraph = true;
    in.recordCount = records;
    in.tableCollapsed = true; // the window's flags do not reach the paper
    in.pageWidth = 300;
    const int64_t bits[] = {ColSampleId, ColTime,  ColDate,     ColMeas,       ColRawMeas,
                            ColComment,  ColDepth, ColPosition, ColCorrFactor, ColCorrOffset};
    for (int i = 0; i < columns; ++i)
        in.columns.push_back({bits[i], u"Title " + std::u16string(1, static_cast<char16_t>(u'A' + i))});
    return in;
}

TEST(PrintLayout, FirstPageRowsAndLaterTablesStayAboveTheFooter)
{
    const FixedMetrics metrics;
    const PrintLayout p = LayoutPrint(Report(500), 297.0 / 210.0, metrics);
    EXPECT_EQ(p.first.width, kPrintPageWidth);
    EXPECT_EQ(p.first.height, 1556);
    EXPECT_TRUE(p.first.banner.width == 0 && p.first.buttonStrip.empty());
    EXPECT_FALSE(p.first.innerArea.empty());
    EXPECT_EQ(p.pagination.rowsFirstPage, p.first.VisibleRowCapacity());
    EXPECT_EQ(p.pagination.rowsLaterPage, p.later.VisibleRowCapacity());
    EXPECT_LE(p.first.innerArea.bottom(), p.footer.y);
    EXPECT_EQ(p.later.columns[0].rect.x, kPrintMargin);
    EXPECT_EQ(p.later.columns[0].rect.y, kPrintMargin);
    EXPECT_LE(p.later.innerArea.y + p.later.rowSlots * kRowHeight, p.footer.y);
    // The last row of page 1 and of a later page lie inside their tables.
    const PageRect lastFirst = p.first.CellRect(static_cast<int>(p.pagination.rowsFirstPage) - 1, 0);
    EXPECT_LE(lastFirst.bottom(), p.first.innerArea.bottom());
    // CellRect counts rows from 0, so the last of n rows has index n - 1.
    const PageRect lastLater = p.later.CellRect(static_cast<int>(p.pagination.rowsLaterPage) - 1, 0);
    EXPECT_LE(lastLater.bottom(), p.later.innerArea.bottom());
}

TEST(PrintLayout, WideTablesWidenThePageInsteadOfCuttingColumns)
{
    const FixedMetrics metrics;
    const PrintLayout p = LayoutPrint(Report(5, 10), 1.4, metrics);
    // columnCount - 1 is the rightmost column; if it ends inside the page, no column is cut.
    const ColumnSlot& last = p.first.columns[static_cast<size_t>(p.first.columnCount - 1)];
    EXPECT_GT(p.first.width, kPrintPageWidth);
    EXPECT_LE(last.rect.right(), p.first.width);
    EXPECT_LE(p.later.columns[static_cast<size_t>(p.later.columnCount - 1)].rect.right(), p.later.width);
}

} // namespace
