#include "view/model/Pagination.h"

#include <gtest/gtest.h>

namespace
{

struct PaginationCase {
    int64_t rows;
    int h1;
    int h2;
    int64_t rowsFirst;
    int64_t rowsLater;
    int pages;
    int64_t lastPageFirstRow;
    int64_t lastPageRows;
};

class PaginationTest : public ::testing::TestWithParam<PaginationCase>
{
};

TEST_P(PaginationTest, PagesAndTheirRows)
{
    const PaginationCase c = GetParam();
    const PrintPagination p = Paginate(c.rows, c.h1, c.h2);
    EXPECT_EQ(p.rowsFirstPage, c.rowsFirst);
    EXPECT_EQ(p.rowsLaterPage, c.rowsLater);
    EXPECT_EQ(p.pageCount, c.pages);
    EXPECT_EQ(p.FirstRowOf(p.pageCount), c.lastPageFirstRow);
    EXPECT_EQ(p.RowsOn(p.pageCount), c.lastPageRows);
    // Every row is on exactly one page, in order.
    int64_t next = 0;
    for (int page = 1; page <= p.pageCount; ++page) {
        EXPECT_EQ(p.FirstRowOf(page), next) << "page " << page;
        next += p.RowsOn(page);
        if (page > 1) {
            EXPECT_GT(p.RowsOn(page), 0) << "blank page " << page;
        }
    }
    EXPECT_EQ(next, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaginationTest,
    ::testing::Values(PaginationCase{95, 220, 820, 10, 40, 4, 90, 5},
                      // The loop of the old counting gave 3 here; two pages hold the rows.
                      PaginationCase{50, 220, 820, 10, 40, 2, 10, 40},
                      PaginationCase{51, 220, 820, 10, 40, 3, 50, 1},
                      PaginationCase{10, 220, 820, 10, 40, 1, 0, 10},
                      PaginationCase{0, 220, 820, 10, 40, 1, 0, 0},
                      // A collapsed first table and a page too small for a row still end.
                      PaginationCase{3, 0, 10, 0, 1, 4, 2, 1}));

TEST(Pagination, FooterText)
{
    EXPECT_EQ(PageFooterText(3, 12), u"Page 3 / 12");
}

} // namespace
