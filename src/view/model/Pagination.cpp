/*
 * Splits a row count over printed pages and answers which rows belong to each. Paginate must fill
 * the structure before FirstRowOf and RowsOn are asked, since both work from its capacities.
 */
#include "view/model/Pagination.h"

#include <algorithm>

#include "view/model/PageLayout.h"

PrintPagination Paginate(int64_t rowCount, int firstTableHeight, int laterTableHeight)
{
    PrintPagination p;
    p.rowCount = std::max<int64_t>(0, rowCount);
    // The first page may hold no rows at all; they then start on page 2.
    p.rowsFirstPage = std::max(0, firstTableHeight / kRowHeight - 1);
    // A page too small for a single row would never finish the job.
    p.rowsLaterPage = std::max(1, laterTableHeight / kRowHeight - 1);
    if (p.rowCount <= p.rowsFirstPage)
        return p;
    const int64_t rest = p.rowCount - p.rowsFirstPage;
    // Rounds up: 50 rows with 10 on the first page and 15 on later ones give 1 + (40 + 14) / 15 =
    // 4 pages.
    p.pageCount = static_cast<int>(1 + (rest + p.rowsLaterPage - 1) / p.rowsLaterPage);
    return p;
}

int64_t PrintPagination::FirstRowOf(int page) const
{
    if (page <= 1)
        return 0;
    // In that case page 4 starts at 2 * 15 + 10 = 40 and RowsOn gives it the last 10.
    return (page - 2) * rowsLaterPage + rowsFirstPage;
}

int64_t PrintPagination::RowsOn(int page) const
{
    if (page < 1 || page > pageCount)
        return 0;
    const int64_t capacity = page == 1 ? rowsFirstPage : rowsLaterPage;
    return std::clamp<int64_t>(rowCount - FirstRowOf(page), 0, capacity);
}

std::u16string PageFooterText(int page, int pageCount)
{
    const std::string text = "Page " + std::to_string(page) + " / " + std::to_string(pageCount);
    // Widening char by char is enough because the text is plain ASCII.
    return std::u16string(text.begin(), text.end());
}
