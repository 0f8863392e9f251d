/*
 * Lays out a printed report in page pixels: the first page comes from the shared page layout in
 * printer mode, and the later pages reuse its columns for a table alone. Data runs from the
 * measured columns to the page width, from the width to the height, and from the height to the row
 * capacity that Paginate needs. The later page copies columns that have already been moved, so the
 * first page must be finished before it.
 */
#include "view/model/PrintLayout.h"

#include <algorithm>
#include <cmath>

namespace
{

// The printer layout starts its columns at 0; on paper they start at the table's inner edge.
void MoveColumns(PageLayout& layout, int x, int y)
{
    for (int s = 0; s < layout.columnCount; ++s) {
        PageRect& r = layout.columns[static_cast<size_t>(s)].rect;
        r.x += x;
        r.y = y;
    }
}

} // namespace

PrintLayout LayoutPrint(LayoutInput input, double aspect, const TextMetrics& metrics)
{
    // Written as a negated range so that NaN also falls back to the A4 ratio.
    if (!(aspect > 0.1 && aspect < 10.0))
        aspect = std::sqrt(2.0); // A4 upright
    input.printer = true;
    input.headerCollapsed = input.graphCollapsed = input.tableCollapsed = false;
    input.horizontalOffset = 0;
    input.pageWidth = kPrintPageWidth;
    input.clientWidth = 0;
    // The first pass may widen the page to fit the columns; the second then lays it out again at
    // that width, with a new height that keeps the aspect. 1100 wide at the A4 ratio gives 1556
    // high.
    for (int pass = 0; pass < 2; ++pass) {
        input.pageHeight = static_cast<int>(std::lround(input.pageWidth * aspect));
        PrintLayout p;
        p.first = LayoutPage(input, metrics);
        const int needed = p.first.totalColumnWidth + p.first.innerArea.x + kPrintMargin + kEdgeBarWidth;
        if (pass == 0 && needed > input.pageWidth) {
            input.pageWidth = needed;
            continue;
        }
        MoveColumns(p.first, p.first.innerArea.x, p.first.innerArea.y);
        // Every row slot of the table area is drawn, the title row included.
        p.first.innerArea.h = p.first.rowSlots * kRowHeight;

        const int width = input.pageWidth;
        const int height = input.pageHeight;
        p.later.width = width;
        p.later.height = height;
        p.later.titleFontHeight = p.first.titleFontHeight;
        const int tableHeight = std::max(0, height - kPrintMargin - kPrintFooterHeight);
        p.later.innerArea = {kPrintMargin, kPrintMargin, width - 2 * kPrintMargin, tableHeight};
        p.later.tableArea = p.later.innerArea;
        p.later.rowSlots = tableHeight / kRowHeight;
        p.later.columns = p.first.columns;
        p.later.columnCount = p.first.columnCount;
        p.later.totalColumnWidth = p.first.totalColumnWidth;
        // The copied columns already include the first page's x shift, so only the difference is
        // added; y is set outright.
        MoveColumns(p.later, kPrintMargin - p.first.innerArea.x, kPrintMargin);
        p.later.cellClipLeft = kPrintMargin;

        p.footer = {0, height - kPrintFooterHeight, width, kPrintFooterHeight};
        p.pagination = Paginate(input.recordCount, p.first.tableArea.h, tableHeight);
        return p;
    }
    return {};
}
