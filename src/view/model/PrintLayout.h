#pragma once
// Where a printed report's pages put things. The first page is the report page laid out for
// the printer (no banner, no button strip); later pages hold the table alone, 20 px from the
// top-left corner, above the footer. The page's width is fixed by the report (not by the
// window), so a window and a batch print give the same pages.
#include "view/model/PageLayout.h"
#include "view/model/Pagination.h"

// Page pixels across a printed page, unless the columns need more.
inline constexpr int kPrintPageWidth = 1100;
inline constexpr int kPrintMargin = 20;
// Room for the "Page k / N" footer at the bottom of every page.
inline constexpr int kPrintFooterHeight = 40;

struct PrintLayout {
    PageLayout first;
    PageLayout later; // the table only
    PrintPagination pagination;
    PageRect footer; // the same on every page
};

// `input` gives the columns, the graph and the record count (its size, collapse flags and
// offsets are ignored: every section prints). `aspect` is the printable height over its width.
PrintLayout LayoutPrint(LayoutInput input, double aspect, const TextMetrics& metrics);
