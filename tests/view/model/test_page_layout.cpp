// Page layout rules: banner bands, title shortening, the note's two lines, column widths,
// scroll bars and row slots.
#include <gtest/gtest.h>

#include "FixedMetrics.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/TableFormat.h"
#include "view/model/HeaderBlock.h"
#include "view/model/PageLayout.h"

namespace
{

// A page width and the banner size expected for it; {0, 0} means no banner.
struct BannerCase {
    int width;
    BannerSize banner;
};

// The widths come in pairs on both sides of each step. A step's upper limit still belongs to the
// smaller banner: 1680 gives the 1680 px band and 1681 the 1920 px one. The band can be wider than
// the page, and at 760 px or less there is none.
TEST(PageLayout, BannerBandFollowsThePageWidth)
{
    const BannerCase cases[] = {
        {2400, {1920, 220}}, {1681, {1920, 220}}, {1680, {1680, 212}}, {1441, {1680, 212}},
        {1440, {1440, 182}}, {1281, {1440, 182}}, {1280, {1280, 162}}, {1025, {1280, 162}},
        {1024, {1024, 130}}, {925, {1024, 130}},  {924, {800, 102}},   {761, {800, 102}},
        {760, {0, 0}},       {300, {0, 0}},
    };
    for (const BannerCase& c : cases)
        EXPECT_EQ(BannerFor(c.width), c.banner) << c.width;
}

TEST(PageLayout, PrinterPagesHaveNoBanner)
{
    FixedMetrics metrics;
    LayoutInput in;
    // 1200 lies in the 1025 to 1280 step, so the same page gets the 1280 x 162 banner as soon as
    // the printer flag is off. This shows that the flag, not the width, removes it.
    in.pageWidth = 1200;
    in.pageHeight = 900;
    in.printer = true;
    EXPECT_EQ(LayoutPage(in, metrics).banner, BannerSize{});
    in.printer = false;
    EXPECT_EQ(LayoutPage(in, metrics).banner, (BannerSize{1280, 162}));
}

// One title, the pixel width of its box and the text expected in it.
struct TitleCase {
    std::u16string title;
    int box;
    bool modified;
    std::u16string shown;
};

// A title wider than its box keeps n characters at each end around "(...)". With L characters,
// text width w and box width b, n is L / 2 less half of ((w - b) x L / w + 5), in whole numbers.
// For b 200 that is 20 - 25 / 2 = 8. The " *" is added after the shortening, so a modified title
// is cut at the same places.
TEST(PageLayout, TitleIsShortenedInItsMiddleAndMarkedWhenModified)
{
    FixedMetrics metrics; // 10 px per title character
    const std::u16string forty = u"abcdefghijklmnopqrstuvwxyz0123456789WXYZ";
    const TitleCase cases[] = {
        {u"Survey", 200, false, u"Survey"},
        {u"Survey", 200, true, u"Survey *"},
        {u"12345678901234567890", 200, false, u"12345678901234567890"}, // exactly fits
        // L 40, w 400, b 200: n = 20 - ((200 * 40 / 400 + 5) / 2) = 8
        {forty, 200, false, u"abcdefgh(...)6789WXYZ"},
        {forty, 200, true, u"abcdefgh(...)6789WXYZ *"},
        // L 40, w 400, b 390: n = 20 - ((10 * 40 / 400 + 5) / 2) = 17
        {forty, 390, false, u"abcdefghijklmnopq(...)xyz0123456789WXYZ"},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(ShortTitle(c.title, c.box, c.modified, metrics), c.shown);
}

// One note, the pixel width of its area and the two lines expected from it.
struct NoteCase {
    std::u16string note;
    int width;
    std::u16string first;
    std::u16string second;
};

// Each line takes as many whole words as fit, and the space at the break is dropped. Text beyond
// the second line is not shown: the fox sentence loses "dog again and again", and the 46
// characters without a space lose their last 6.
TEST(PageLayout, NoteTakesAtMostTwoLinesBrokenAtSpaces)
{
    FixedMetrics metrics; // 8 px per character: 160 px hold 20 characters
    const NoteCase cases[] = {
        {u"", 160, u"", u""},
        {u"Short note", 160, u"Short note", u""},
        {u"The quick brown fox jumps over the lazy dog again and again", 160, u"The quick brown fox",
         u"jumps over the lazy"},
        // No space at all: broken at the estimated length.
        {u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ", 160, u"abcdefghijklmnopqrst",
         u"uvwxyz0123456789ABCD"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789", 320, u"abcdefghijklmnopqrstuvwxyz0123456789", u""},
    };
    for (const NoteCase& c : cases) {
        const auto [first, second] = SplitNote(c.note, c.width, metrics);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

// The folder keeps its closing slash and leaves out the file name. A long folder is cut at its
// front, so the end of the path stays readable: of the 50 characters here the last 33 remain, 32
// letters and the slash, after "...".
TEST(PageLayout, FolderTextOfTheHeader)
{
    CCorvaneDoc doc;
    EXPECT_EQ(doc.FolderText(), u"The file has not been saved.");
    doc.SetPathName("/data/survey.rpx");
    EXPECT_EQ(doc.FolderText(), u"/data/");
    const std::string folder = "/" + std::string(48, 'f') + "/"; // 50 characters
    doc.SetPathName(folder + "survey.rpx");
    EXPECT_EQ(doc.FolderText(), u"..." + std::u16string(32, u'f') + u"/");
}

// Builds the input of a 1200 x 900 page with the given columns and record count. The tests set
// scrolling, collapsing and printer flags on the result afterwards.
LayoutInput TableInput(std::vector<ColumnInput> columns, int64_t records)
{
    LayoutInput in;
    in.pageWidth = 1200;
    in.pageHeight = 900;
    in.clientWidth = 1200;
    in.columns = std::move(columns);
    in.recordCount = records;
    return in;
}

// One column, the record name given to the layout, the output kind and the column width expected.
struct WidthCase {
    ColumnInput column;
    std::u16string recordName;
    bool printer;
    int width;
};

// On screen a width is 1.3 times the wider text, cut to whole pixels, and at least 165. The record
// name counts for the Sample ID column: 60 characters are 480 px, capped at 330, and 1.3 x 330
// gives 429. On a printer the text width is taken as 12 px per character plus 20, so 9 characters
// give 128 x 1.3 = 166, and Sample ID gets 24 more.
TEST(PageLayout, ColumnWidthRules)
{
    FixedMetrics metrics;                                          // 8 px per character; "Sample ID" is 72 px
    const std::u16string longTitle = u"Vol. Susc.Raw Meas. in SI"; // 25 characters, 200 px
    const WidthCase cases[] = {
        {{ColDepth, u"Depth (z)"}, u"", false, 165},                         // 1.3 x 72 = 93 -> at least 165
        {{ColRawMeas, longTitle}, u"", false, 260},                          // 1.3 x 200
        {{ColComment, u"Comment"}, u"", false, 330},                         // fixed
        {{ColSampleId, u"Sample ID"}, u"", false, 165},                      // 1.3 x 72 -> 165
        {{ColSampleId, u"Sample ID"}, std::u16string(20, u'n'), false, 208}, // 160 px name: 1.3 x 160
        {{ColSampleId, u"Sample ID"}, std::u16string(60, u'n'), false, 429}, // name capped at 330
        {{ColRawMeas, longTitle}, u"", true, 416},                           // printer: 1.3 x (12 x 25 + 20)
        {{ColSampleId, u"Sample ID"}, u"", true, 24 + 166}, // printer: 24 + 1.3 x (12 x 9 + 20)
    };
    for (const WidthCase& c : cases) {
        LayoutInput in = TableInput({c.column}, 0);
        in.recordName = c.recordName;
        in.printer = c.printer;
        const PageLayout layout = LayoutPage(in, metrics);
        EXPECT_EQ(layout.columns[0].rect.w, c.width)
            << std::string(c.column.title.begin(), c.column.title.end());
        // A slot with bit 0 ends the column list, so the slot after the single column must be
        // empty.
        EXPECT_EQ(layout.columns[1].bit, 0);
    }
}

TEST(PageLayout, ColumnsSitSideBySideAfterTheScrollBarAndTheIdOffset)
{
    FixedMetrics metrics;
    LayoutInput in =
        TableInput({{ColSampleId, u"Sample ID"}, {ColDepth, u"Depth (z)"}, {ColComment, u"Comment"}}, 3);
    const PageLayout p = LayoutPage(in, metrics);
    EXPECT_EQ(p.columnCount, 3);
    // Room for the vertical scroll bar is kept at the left, before the first column, even though 3
    // records are few.
    EXPECT_EQ(p.columns[0].rect.x, p.innerArea.x + kScrollBarThickness + 5);
    EXPECT_EQ(p.columns[1].rect.x, p.columns[0].rect.right());
    EXPECT_EQ(p.columns[2].rect.x, p.columns[1].rect.right());
    EXPECT_EQ(p.columns[0].rect.y, p.innerArea.y);
    EXPECT_EQ(p.totalColumnWidth, 165 + 165 + 330);
    EXPECT_EQ(p.SlotAt(p.columns[1].rect.x + 3), 1);
    // One pixel past the last column belongs to no slot.
    EXPECT_EQ(p.SlotAt(p.columns[2].rect.right() + 1), -1);

    // The horizontal offset moves the columns left by the same number of pixels.
    in.horizontalOffset = 100;
    EXPECT_EQ(LayoutPage(in, metrics).columns[0].rect.x, p.columns[0].rect.x - 100);
}

// The inner height does not depend on the record count, so it is read from an empty table and used
// to work out the largest count that needs no bar. With a height of 400, for example, 18 rows need
// 390 and fit, while 19 need 410 and do not.
TEST(PageLayout, VerticalScrollBarOnlyWhenRowsDoNotFit)
{
    FixedMetrics metrics;
    const PageLayout empty = LayoutPage(TableInput({{ColDepth, u"Depth (z)"}}, 0), metrics);
    EXPECT_FALSE(empty.vScroll.visible);
    const int innerHeight = empty.innerArea.h;
    ASSERT_GT(innerHeight, 100);
    // Visible exactly when the inner area is lower than 20 x count + 30.
    const int64_t fits = (innerHeight - 30) / 20; // 20 x fits + 30 <= inner height
    EXPECT_FALSE(LayoutPage(TableInput({{ColDepth, u"Depth (z)"}}, fits), metrics).vScroll.visible);
    const PageLayout many = LayoutPage(TableInput({{ColDepth, u"Depth (z)"}}, 65535), metrics);
    EXPECT_TRUE(many.vScroll.visible);
    EXPECT_EQ(many.rowSlots, innerHeight / 20);
    // The title row takes one of the slots, so a page of scrolling is one row less than rowSlots,
    // and the range ends where the last record reaches the last slot.
    EXPECT_EQ(many.vScroll.page, many.rowSlots - 1);
    EXPECT_EQ(many.vScroll.range, 65535 - (many.rowSlots - 1));
    // Cells are clipped 15 px further right when the vertical bar is shown, so a column scrolled
    // sideways does not draw over it.
    EXPECT_EQ(many.cellClipLeft, many.innerArea.x + 21);
    EXPECT_EQ(empty.cellClipLeft, empty.innerArea.x + 6);
}

TEST(PageLayout, HorizontalScrollBarWhenColumnsAreWiderThanTheTable)
{
    FixedMetrics metrics;
    std::vector<ColumnInput> all;
    // Column bits are powers of two, so the shift visits every column from bit 1 up to ColComment,
    // 13 in all.
    for (int64_t bit = 1; bit <= ColComment; bit <<= 1)
        all.push_back({bit, u"Title"});
    LayoutInput in = TableInput(all, 10);
    const PageLayout wide = LayoutPage(in, metrics);
    EXPECT_EQ(wide.columnCount, 13);
    EXPECT_EQ(wide.columns[13].bit, 0); // the last slot ends the list
    EXPECT_TRUE(wide.hScroll.visible);
    EXPECT_EQ(wide.hScroll.range, wide.totalColumnWidth);
    // The range is in pixels, the width of all columns together, and the page is the part of it
    // visible beside the vertical bar.
    EXPECT_EQ(wide.hScroll.page, wide.innerArea.w - kScrollBarThickness);
    EXPECT_EQ(wide.hScroll.rect.right(), wide.tableArea.right() - kScrollBarThickness);
    EXPECT_FALSE(LayoutPage(TableInput({{ColDepth, u"Depth (z)"}}, 10), metrics).hScroll.visible);
}

// The second argument of RowAt is the first visible row. The top 20 px are the title, so top + 45
// is slot (45 - 20) / 20 = 1, which is row 1 unscrolled and row 31 when row 30 comes first.
TEST(PageLayout, RowsUnderThePointer)
{
    FixedMetrics metrics;
    const PageLayout p = LayoutPage(TableInput({{ColDepth, u"Depth (z)"}}, 100), metrics);
    const int top = p.innerArea.y;
    EXPECT_EQ(p.RowAt(top + 5, 0), -1); // the title row
    EXPECT_EQ(p.RowAt(top + 25, 0), 0);
    EXPECT_EQ(p.RowAt(top + 45, 0), 1);
    EXPECT_EQ(p.RowAt(top + 45, 30), 31);
    EXPECT_EQ(p.RowAt(top - 1, 0), -1);
    EXPECT_EQ(p.CellRect(0, 0).y, top + 20);
}

// The same input is changed step by step, so a flag stays in force until it is reset: the header
// remains collapsed in the last two layouts.
TEST(PageLayout, SectionsCollapseToBarsAndTheTableTakesTheGraphsPlace)
{
    FixedMetrics metrics;
    LayoutInput in = TableInput({{ColDepth, u"Depth (z)"}}, 0);
    in.hasGraph = true;
    const PageLayout both = LayoutPage(in, metrics);
    // The cast cuts 705.88 to 705, and centring then gives x = (1200 - 705) / 2 = 247.
    EXPECT_EQ(both.graphArea.w, static_cast<int>(1200 / 1.7));
    EXPECT_EQ(both.graphArea.h, 900 / 4);
    EXPECT_EQ(both.graphArea.x, (1200 - both.graphArea.w) / 2);
    EXPECT_GT(both.tableArea.y, both.graphArea.bottom());
    EXPECT_EQ(both.tableArea.bottom(), 900 - 80);
    EXPECT_EQ(both.headerLeftBox.w, 500);
    EXPECT_EQ(both.headerRightBox.y, both.headerLeftBox.y);
    // Values follow the labels and stay inside their box: at most 0.6 x its width.
    EXPECT_EQ(both.headerLeftValues.x, both.headerLeftBox.x + 10 + 25 * 8 + 4);
    // The left values start 214 px into the 500 px box and end 6 px before its edge, which leaves
    // 280 px, below the cap of 300 that the right values reach.
    EXPECT_EQ(both.headerLeftValues.w, both.headerLeftBox.right() - 6 - both.headerLeftValues.x);
    EXPECT_EQ(both.headerRightValues.w, 300);
    // The note starts under the four text lines of the left box, so a further line there would run
    // into it.
    EXPECT_EQ(both.noteArea.y, both.headerLeftBox.y + 10 + 4 * kRowHeight);

    in.graphCollapsed = true;
    in.headerCollapsed = true;
    const PageLayout bars = LayoutPage(in, metrics);
    EXPECT_EQ(bars.graphArea.h, kCollapsedBarHeight);
    EXPECT_EQ(bars.headerArea.h, kCollapsedBarHeight);
    EXPECT_TRUE(bars.headerLeftBox.empty());
    EXPECT_GT(bars.innerArea.h, both.innerArea.h);

    in.graphCollapsed = false;
    in.tableCollapsed = true;
    const PageLayout tableBar = LayoutPage(in, metrics);
    EXPECT_EQ(tableBar.tableArea.h, kCollapsedBarHeight);
    // With the table reduced to a bar the graph widens from 1200 / 1.7 to 1200 / 1.2, which is
    // 1000 px.
    EXPECT_EQ(tableBar.graphArea.w, static_cast<int>(1200 / 1.2));
    EXPECT_TRUE(tableBar.innerArea.empty());

    in.hasGraph = false;
    in.tableCollapsed = false;
    const PageLayout noGraph = LayoutPage(in, metrics);
    EXPECT_TRUE(noGraph.graphArea.empty());
    EXPECT_EQ(noGraph.tableRule.w, 1200 / 6);
}

// The constant's line comes after the five fixed lines on the right, so the indexes of those stay
// the same with or without a correction.
TEST(HeaderBlock, ConstantLineOnlyWithASpecificCorrection)
{
    CCorvaneDoc doc;
    const HeaderBlock plain = HeaderTexts(doc, TableFormatOf(doc, -1));
    ASSERT_EQ(plain.left.size(), 4u);
    EXPECT_EQ(plain.left[3].value, u"The file has not been saved.");
    ASSERT_EQ(plain.right.size(), 5u);
    EXPECT_EQ(plain.right[4].label, u"Drift correction:");
    EXPECT_EQ(plain.right[4].value, u"No");
    doc.specificKind = SpecificMass;
    const HeaderBlock mass = HeaderTexts(doc, TableFormatOf(doc, -1));
    ASSERT_EQ(mass.right.size(), 6u);
    EXPECT_EQ(mass.right[5].label, u"Empty container mass in g:");
}

// Every label of a header box ends before its value begins, on the page's own layout, for every
// specific correction (the constant's prompt is the longest label).
TEST(HeaderBlock, LabelColumnHoldsTheWidestLabel)
{
    const FixedMetrics metrics;
    LayoutInput in;
    in.pageWidth = 1200;
    in.pageHeight = 900;
    const PageLayout layout = LayoutPage(in, metrics);
    CCorvaneDoc doc;
    for (const int64_t kind : {SpecificNone, SpecificMass, SpecificVolume, SpecificDiameter, SpecificHeight}) {
        doc.specificKind = kind;
        const HeaderBlock header = HeaderTexts(doc, TableFormatOf(doc, -1));
        // Holds references into layout and header, so the array must not outlive this pass of the
        // loop, where header is built anew.
        const struct {
            const PageRect& box;
            int labelWidth;
            const PageRect& values;
            const std::vector<HeaderLine>& lines;
        } sides[] = {{layout.headerLeftBox, layout.headerLeftLabelWidth, layout.headerLeftValues, header.left},
                     {layout.headerRightBox, layout.headerRightLabelWidth, layout.headerRightValues, header.right}};
        for (const auto& side : sides) {
            // Widens the label column when a label needs more than the layout's base width, and
            // moves the values to the right by taking from their width.
            const HeaderColumn column = HeaderColumnOf(side.box, side.labelWidth, side.values, side.lines, metrics);
            for (const HeaderLine& line : side.lines) {
                // Labels begin 10 px inside the box, and at least 4 px stay free between a label
                // and its value.
                EXPECT_LE(side.box.x + 10 + metrics.Width(PageFont::Label, line.label), column.values.x - 4)
                    << "kind " << kind;
            }
            EXPECT_GE(column.labelWidth, side.labelWidth);
            EXPECT_LE(column.values.x + column.values.w, side.box.right() - 6);
            // However wide the labels are, some width must remain for the values.
            EXPECT_GT(column.values.w, 0);
        }
    }
    // Labels narrower than the base keep the layout's columns.
    doc.specificKind = SpecificNone;
    const HeaderBlock plain = HeaderTexts(doc, TableFormatOf(doc, -1));
    const HeaderColumn right = HeaderColumnOf(layout.headerRightBox, layout.headerRightLabelWidth,
                                              layout.headerRightValues, plain.right, metrics);
    EXPECT_EQ(right.values.x, layout.headerRightValues.x);
    EXPECT_EQ(right.values.w, layout.headerRightValues.w);
}

TEST(HeaderBlock, ValuesWrapAtTheEstimatedWidth)
{
    // 0.4 x 16 = 6.4 px per character: 64 px hold 10 characters.
    EXPECT_EQ(WrapHeaderValue(u"abcdefghijKLMNO", 64, 16),
              (std::vector<std::u16string>{u"abcdefghij", u"KLMNO"}));
    // A line feed breaks the line even where the whole text would fit, and is not part of either
    // piece.
    EXPECT_EQ(WrapHeaderValue(u"ab\ncd", 64, 16), (std::vector<std::u16string>{u"ab", u"cd"}));
    EXPECT_EQ(WrapHeaderValue(u"short", 64, 16), (std::vector<std::u16string>{u"short"}));
}

// Width and height grow separately: 800 x 600 with a request of 1000 x 500 takes the new width and
// keeps the old height.
TEST(PageLayout, ThePageOnlyGrows)
{
    EXPECT_EQ(GrownPageSize(800, 600, 1000, 500), std::make_pair(1000, 600));
    EXPECT_EQ(GrownPageSize(1000, 600, 700, 400), std::make_pair(1000, 600));
}

} // namespace
