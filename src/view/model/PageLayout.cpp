/*
 * Computes the rectangles of a report page from its size, flags and columns. LayoutPage works from
 * top to bottom with a running y: title, header, optional graph, then table, each section starting
 * below the one before, so a collapsed section lets the later ones move up. Row slots, scroll bars
 * and columns are derived last from the table's inner area. The PageLayout methods then answer
 * point and cell questions from the stored rectangles, and expect a filled layout.
 */
#include "view/model/PageLayout.h"

#include <algorithm>

#include "core/TableColumn.h"

namespace
{

struct BannerBand {
    int minWidth; // the band starts above this width
    BannerSize size;
};

// Must stay sorted from the widest band down, because BannerFor takes the first match. A width of
// 1300 gets the 1440 x 182 banner; exactly 1280 is not above its own limit and falls to 1280 x
// 162.
constexpr BannerBand kBanners[] = {
    {1680, {1920, 220}}, {1440, {1680, 212}}, {1280, {1440, 182}},
    {1024, {1280, 162}}, {924, {1024, 130}},  {760, {800, 102}},
};

// The section box column on the left and where section contents begin.
constexpr int kBoxLeft = 10;
constexpr int kSectionGap = 10;
constexpr int kContentLeft = 30;
constexpr int kHeaderBoxGap = 20;

// The title's width plus 30 percent, and never under kMinColumnWidth; only the comment column has
// a fixed width. The printer estimates 12 px per character plus 20 instead of measuring: a
// 10-character title gives 140, then 182.
int ColumnWidth(const ColumnInput& column, const LayoutInput& input, const TextMetrics& metrics,
                int idTitleWidth)
{
    if (column.bit == ColComment)
        return kCommentColumnWidth;
    const int length = static_cast<int>(column.title.size());
    int w = input.printer ? 12 * length + 20 : metrics.Width(PageFont::ColumnTitle, column.title);
    int width = 0;
    if (column.bit == ColSampleId) {
        // The cap keeps a long record name from widening the column without end: on screen the
        // name can bring it to 1.3 * 330 = 429 px at most.
        const int nameWidth = std::min(330, metrics.Width(PageFont::Cell, input.recordName));
        w = std::max(input.printer ? w : idTitleWidth, nameWidth);
        width = static_cast<int>(1.3 * w) + (input.printer ? 24 : 0);
    } else {
        width = static_cast<int>(1.3 * w);
    }
    return std::max(width, kMinColumnWidth);
}

} // namespace

BannerSize BannerFor(int pageWidth)
{
    for (const BannerBand& band : kBanners)
        if (pageWidth > band.minWidth)
            return band.size;
    return {};
}

// Estimates how many characters to drop from the average character width. With 40 characters
// measuring 400 px in a 300 px box, (100 * 40 / 400 + 5) / 2 = 7 and n = 20 - 7 = 13, so 13
// characters stay at each end. When n falls to 0 or below, only the ellipsis is left. The modified
// mark is added after the cut and is not counted in the width.
std::u16string ShortTitle(const std::u16string& title, int boxWidth, bool modified,
                          const TextMetrics& metrics)
{
    std::u16string shown = title;
    const int w = metrics.Width(PageFont::Title, title);
    const int b = boxWidth;
    if (w > b && w > 0) {
        const int L = static_cast<int>(title.size());
        const int n = L / 2 - (((w - b) * L / w + 5) / 2);
        if (n > 0)
            shown =
                title.substr(0, static_cast<size_t>(n)) + u"(...)" + title.substr(static_cast<size_t>(L - n));
        else
            shown = u"(...)";
    }
    if (modified)
        shown += u" *";
    return shown;
}

// Characters per line are estimated from the first 20: if they measure 140 px, a 300 px line takes
// 20 * 300 / 140 = 42. A sample of zero width puts the whole note on one line, and the minimum of
// 1 keeps a very narrow line from taking no characters at all.
std::pair<std::u16string, std::u16string> SplitNote(const std::u16string& note, int lineWidth,
                                                    const TextMetrics& metrics)
{
    if (note.empty())
        return {};
    const int sample = metrics.Width(PageFont::Cell, note.substr(0, 20));
    const int sampleLength = static_cast<int>(std::min<size_t>(20, note.size()));
    size_t perLine = sample > 0 ? static_cast<size_t>(sampleLength * lineWidth / sample) : note.size();
    perLine = std::max<size_t>(perLine, 1);
    auto cut = [perLine](const std::u16string& text, std::u16string& rest) {
        if (text.size() <= perLine) {
            rest.clear();
            return text;
        }
        // The search includes index perLine itself, so a word that ends exactly at the limit stays
        // whole. A space at index 0 is no use as a break, as it would give an empty line; the text
        // is then cut hard at perLine.
        size_t end = text.rfind(u' ', perLine);
        if (end == std::u16string::npos || end == 0)
            end = perLine;
        rest = text.substr(end);
        if (!rest.empty() && rest.front() == u' ')
            rest.erase(0, 1);
        return text.substr(0, end);
    };
    std::u16string rest;
    std::u16string first = cut(note, rest);
    std::u16string ignored;
    // Whatever is left after the second line is dropped.
    std::u16string second = cut(rest, ignored);
    return {first, second};
}

PageLayout LayoutPage(const LayoutInput& input, const TextMetrics& metrics)
{
    PageLayout p;
    const int W = input.pageWidth;
    const int H = input.pageHeight;
    p.width = W;
    p.height = H;
    // On the printer the banner stays 0 x 0, so the header's start below depends on the title band
    // alone.
    if (!input.printer)
        p.banner = BannerFor(W);

    // For a page of 1240 x 900 the band is 1000 x 100, and the title box starts at 240 + 320 =
    // 560, is 530 wide and takes the lower 50 px.
    p.titleBand = {240, 0, std::max(0, W - 240), H / 9};
    const int bandW = p.titleBand.w;
    p.titleBox = {p.titleBand.x + bandW * 32 / 100, p.titleBand.h / 2, bandW * (85 - 32) / 100,
                  p.titleBand.h - p.titleBand.h / 2};
    p.titleFontHeight = static_cast<int>(p.titleBox.h / 1.2);

    // Header section below the title (and below the banner, which would hide its boxes).
    int y = std::max(p.titleBand.bottom(), p.banner.height) + kSectionGap;
    p.headerCollapseBox = {kBoxLeft, y, kCollapseBoxSize, kCollapseBoxSize};
    if (input.headerCollapsed) {
        p.headerArea = {kContentLeft, y, W - kContentLeft - kEdgeBarWidth, kCollapsedBarHeight};
    } else {
        p.headerLeftBox = {kContentLeft, y + 5, kHeaderBoxWidth, kHeaderBoxHeight};
        p.headerRightBox = {p.headerLeftBox.right() + kHeaderBoxGap, y + 5, kHeaderBoxWidth,
                            kHeaderBoxHeight};
        p.headerArea = {kContentLeft, y, p.headerRightBox.right() - kContentLeft, kHeaderBoxHeight + 5};
        p.headerLeftLabelWidth = metrics.Width(PageFont::Label, u"Report last modification:");
        p.headerRightLabelWidth = metrics.Width(PageFont::Label, u"Specific correction:");
        // The width is the smaller of 60 percent of the box and the room left up to 6 px before
        // its right edge. In a 500 px box with a 200 px label, 300 is reduced to 500 - 6 - 214 =
        // 280.
        auto values = [](const PageRect& box, int labelWidth) {
            const int x = box.x + 10 + labelWidth + 4;
            const int w = std::min(static_cast<int>(0.6 * box.w), box.right() - 6 - x);
            return PageRect{x, box.y + 10, std::max(0, w), box.bottom() - 10 - (box.y + 10)};
        };
        p.headerLeftValues = values(p.headerLeftBox, p.headerLeftLabelWidth);
        p.headerRightValues = values(p.headerRightBox, p.headerRightLabelWidth);
        // Starts four text rows below the top of the values, leaving those rows to the left box's
        // header lines.
        p.noteArea = {p.headerLeftValues.x, p.headerLeftBox.y + 10 + 4 * kRowHeight, p.headerLeftValues.w,
                      2 * kRowHeight};
    }
    y = p.headerArea.bottom() + kSectionGap;

    // The table's right edge stays inside the client area; the page may be wider.
    const int clientRight = input.printer ? W : std::min(W, input.clientWidth > 0 ? input.clientWidth : W);
    const int tableLeft =
        kBoxLeft + kCollapseBoxSize - 5; // inner area (10 px in) begins 5 px right of the boxes
    const int tableWidth = std::max(0, clientRight - kEdgeBarWidth - tableLeft);
    const int tableBottom = H - 80;
    const int ruleLength = W / 6;
    // Centres a line a sixth of the page wide, 6 px above the section and so inside the gap before
    // it.
    auto rule = [&](int top) { return PageRect{(W - ruleLength) / 2, top - 6, ruleLength, 2}; };

    if (input.hasGraph) {
        p.graphRule = rule(y);
        p.graphCollapseBox = {kBoxLeft, y, kCollapseBoxSize, kCollapseBoxSize};
        if (input.graphCollapsed) {
            p.graphArea = {kContentLeft, y, W - kContentLeft - kEdgeBarWidth, kCollapsedBarHeight};
        } else {
            const int gw = static_cast<int>(W / (input.tableCollapsed ? 1.2 : 1.7));
            int gh = H / 4;
            // The graph takes the height the table gives up, less one gap and the collapsed bar,
            // so the bar ends at tableBottom when there is room.
            if (input.tableCollapsed)
                gh = std::max(0, tableBottom - y - kSectionGap - kCollapsedBarHeight);
            p.graphArea = {(W - gw) / 2, y, gw, gh};
        }
        y = p.graphArea.bottom() + kSectionGap;
    }

    p.tableRule = rule(y);
    p.tableCollapseBox = {kBoxLeft, y, kCollapseBoxSize, kCollapseBoxSize};
    if (input.tableCollapsed) {
        p.tableArea = {tableLeft, y, tableWidth, kCollapsedBarHeight};
    } else {
        p.tableArea = {tableLeft, y, tableWidth, std::max(0, tableBottom - y)};
        // On screen the rows end above the button strip, which lies along the bottom of the table
        // area.
        const int bottomMargin = input.printer ? 20 : std::max(20, kButtonStripHeight);
        p.innerArea = {p.tableArea.x + 10, p.tableArea.y + 20, std::max(0, p.tableArea.w - 20),
                       std::max(0, p.tableArea.h - 20 - bottomMargin)};
        if (!input.printer)
            p.buttonStrip = {p.tableArea.x, p.tableArea.bottom() - kButtonStripHeight, p.tableArea.w,
                             kButtonStripHeight};
    }
    // The title row counts as a slot here. The printer divides the whole table area, on screen
    // only the inner area counts; a collapsed table there has no slots.
    p.rowSlots = input.printer ? p.tableArea.h / kRowHeight : p.innerArea.h / kRowHeight;

    // Vertical scroll bar: only when the rows do not fit.
    const PageRect& inner = p.innerArea;
    // The 30 px are the title row and 10 px to spare: with an inner height of 230, ten records fit
    // without the bar and an eleventh brings it up.
    p.vScroll.visible =
        !input.printer && !input.tableCollapsed && inner.h < kRowHeight * input.recordCount + 30;
    p.vScroll.rect = {inner.x, inner.y, kScrollBarThickness, inner.h};
    // Reads rowSlots, which must therefore be set before this line.
    p.vScroll.page = p.VisibleRowCapacity();
    // The highest first row: 100 records at 10 per page give 90, and a list that fits gives 0.
    p.vScroll.range = static_cast<int>(std::max<int64_t>(0, input.recordCount - p.vScroll.page));

    // Columns.
    const int idTitleWidth = metrics.Width(PageFont::ColumnTitle, u"Sample ID");
    // On screen the columns start right of the vertical bar's strip, shown or not, and move left
    // by the scroll offset; x can thus be left of the inner area.
    int x = input.printer ? 0 : inner.x + kScrollBarThickness - input.horizontalOffset;
    int slot = 0;
    for (const ColumnInput& column : input.columns) {
        // At most 13 of the 14 slots are filled; further columns are left out of both the layout
        // and the total width.
        if (slot >= kColumnSlots - 1)
            break;
        const int width = ColumnWidth(column, input, metrics, idTitleWidth);
        // This space shifts the columns but is not part of totalColumnWidth.
        if (column.bit == ColSampleId && !input.printer)
            x += 5;
        p.columns[static_cast<size_t>(slot)] = {column.bit, {x, inner.y, width, kRowHeight}, column.title};
        x += width;
        p.totalColumnWidth += width;
        ++slot;
    }
    p.columnCount = slot;
    // 21 is the 15 px bar plus the same 6 px margin used without it.
    p.cellClipLeft = inner.x + (p.vScroll.visible ? 21 : 6);

    const int visibleWidth = std::max(0, inner.w - kScrollBarThickness);
    p.hScroll.visible = !input.printer && !input.tableCollapsed && p.totalColumnWidth > visibleWidth;
    const int hx = inner.x + kScrollBarThickness + 2;
    p.hScroll.rect = {hx, inner.bottom() - kScrollBarThickness,
                      std::max(0, p.tableArea.right() - kScrollBarThickness - hx), kScrollBarThickness};
    p.hScroll.page = visibleWidth;
    p.hScroll.range = p.totalColumnWidth;
    return p;
}

// Says nothing about the list's end, so callers compare with their row count. With 7 as the first
// visible row, a point 45 px below the inner area's top gives 7 + 45 / 20 - 1 = 8.
int64_t PageLayout::RowAt(int y, int64_t firstVisibleRow) const
{
    if (innerArea.empty() || y < innerArea.y + kRowHeight || y >= innerArea.bottom())
        return -1;
    return firstVisibleRow + (y - innerArea.y) / kRowHeight - 1;
}

// Right edges are exclusive, so a border between touching columns belongs to the right one.
// Scrolled columns are not clipped, so the point should be checked against the inner area first,
// as HitTestPage does.
int PageLayout::SlotAt(int x) const
{
    for (int s = 0; s < columnCount; ++s) {
        const PageRect& r = columns[static_cast<size_t>(s)].rect;
        if (x >= r.x && x < r.right())
            return s;
    }
    return -1;
}

// The extra row steps over the titles. The slot is not checked and must be a valid index.
PageRect PageLayout::CellRect(int visibleRow, int slot) const
{
    PageRect r = columns[static_cast<size_t>(slot)].rect;
    r.y += (visibleRow + 1) * kRowHeight;
    return r;
}

// Each dimension grows on its own: an 800 x 600 page in a 700 x 900 client area becomes 800 x 900.
std::pair<int, int> GrownPageSize(int pageWidth, int pageHeight, int clientWidth, int clientHeight)
{
    return {std::max(pageWidth, clientWidth), std::max(pageHeight, clientHeight)};
}
