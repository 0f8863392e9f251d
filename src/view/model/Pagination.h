#pragma once
// How a print job splits the table over pages. The first page holds the page's own table
// area, later pages the table alone; the count follows from the rows each page holds, so no
// blank page is ever printed at the end.
#include <cstdint>
#include <string>

struct PrintPagination {
    int64_t rowCount = 0;
    int64_t rowsFirstPage = 0; // H1 / 20 - 1: the title row takes one slot
    int64_t rowsLaterPage = 1; // H2 / 20 - 1
    int pageCount = 1;

    // The display-list row that page `page` (1-based) starts with.
    int64_t FirstRowOf(int page) const;
    // How many rows page `page` shows.
    int64_t RowsOn(int page) const;
};

// `firstTableHeight` (H1) and `laterTableHeight` (H2) are the table areas' heights in page
// pixels, title row included.
PrintPagination Paginate(int64_t rowCount, int firstTableHeight, int laterTableHeight);

// "Page k / N".
std::u16string PageFooterText(int page, int pageCount);
