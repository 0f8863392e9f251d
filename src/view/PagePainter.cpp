/*
 * Paints a whole page from a prepared PageContent. drawPage works from the white background
 * through banner and title to the header, graph and table sections, and gives each section to
 * helpers. Whether a section is open, collapsed or absent is read from the layout's rectangles,
 * with no flags passed beside them. The helpers leave their pen, brush and font behind in the
 * painter, so later steps must set what they use; only the table saves and restores, because of
 * its clip.
 */
#include "view/PagePainter.h"

#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

#include "view/GraphPainter.h"
#include "view/PageFonts.h"
#include "view/QtText.h"

namespace
{

QRect R(const PageRect& r)
{
    return QRect(r.x, r.y, r.w, r.h);
}

void DrawSectionBox(QPainter& p, const PageRect& box, bool collapsed, int firstLineY, PageTarget target)
{
    // The boxes open and close sections on the screen; paper has no use for them.
    if (box.empty() || target == PageTarget::Printer)
        return;
    p.setPen(QPen(SectionColour(), 1));
    p.setBrush(Qt::white);
    // A 1-px outline reaches one pixel past the given width and height, hence the -1: a box at x
    // 10 with width 9 covers pixels 10 to 18.
    p.drawRect(box.x, box.y, box.w - 1, box.h - 1);
    const int midY = box.y + box.h / 2;
    const int midX = box.x + box.w / 2;
    // This line alone makes a minus, for an open section; the vertical one added when collapsed
    // makes it a plus.
    p.drawLine(box.x + 2, midY, box.right() - 3, midY);
    if (collapsed)
        p.drawLine(midX, box.y + 2, midX, box.bottom() - 3);
    // Connector down to the section's first line, then 6 px right.
    p.drawLine(midX, box.bottom(), midX, firstLineY);
    p.drawLine(midX, firstLineY, midX + 6, firstLineY);
}

void DrawBar(QPainter& p, const PageRect& bar)
{
    if (bar.empty())
        return;
    p.setPen(QPen(SectionColour(), 1));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(bar.x, bar.y, bar.w - 1, bar.h - 1);
}

void DrawRule(QPainter& p, const PageRect& rule)
{
    if (rule.empty())
        return;
    p.fillRect(R(rule), Qt::black);
}

void DrawHeaderColumn(QPainter& p, const PageRect& box, int baseLabelWidth, const PageRect& baseValues,
                      const std::vector<HeaderLine>& lines)
{
    const QFont labelFont = PageFontOf(PageFont::Label, 0);
    const QFont valueFont = PageFontOf(PageFont::Value, 0);
    const HeaderColumn column = HeaderColumnOf(box, baseLabelWidth, baseValues, lines, QtTextMetrics());
    const int labelWidth = column.labelWidth;
    const int valueX = column.values.x;
    const int valueWidth = column.values.w;
    int y = box.y + 10;
    for (const HeaderLine& line : lines) {
        p.setFont(labelFont);
        p.drawText(QRect(box.x + 10, y, labelWidth + 4, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   Q(line.label));
        p.setFont(valueFont);
        const std::vector<std::u16string> wrapped = WrapHeaderValue(line.value, valueWidth, 16);
        for (size_t i = 0; i < wrapped.size(); ++i) {
            p.drawText(QRect(valueX, y, valueWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       Q(wrapped[i]));
            // Moves down between wrapped parts only; the step after the loop covers the last one.
            // A value of three parts thus takes three rows, and one without parts still takes one.
            if (i + 1 < wrapped.size())
                y += kRowHeight;
        }
        y += kRowHeight;
    }
}

void DrawHeader(QPainter& p, const PageContent& page)
{
    const PageLayout& l = page.layout;
    p.setPen(QPen(SectionColour(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(R(l.headerLeftBox).adjusted(0, 0, -1, -1));
    p.drawRect(R(l.headerRightBox).adjusted(0, 0, -1, -1));
    // DrawHeaderColumn sets fonts but no pen, so its texts take this black; without it they would
    // come out in the outline's grey.
    p.setPen(Qt::black);
    DrawHeaderColumn(p, l.headerLeftBox, l.headerLeftLabelWidth, l.headerLeftValues, page.header.left);
    DrawHeaderColumn(p, l.headerRightBox, l.headerRightLabelWidth, l.headerRightValues, page.header.right);
    // The note: line 5 of the left column, italic, at most two lines.
    const int y = l.noteArea.y;
    p.setFont(PageFontOf(PageFont::Label, 0));
    p.drawText(QRect(l.headerLeftBox.x + 10, y, l.headerLeftLabelWidth, kRowHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Note:"));
    // While the note is being edited only its label is painted.
    if (page.noteEditing)
        return;
    p.setFont(PageFontOf(PageFont::Cell, 0));
    const int x = l.noteArea.x;
    const int width = l.noteArea.w;
    p.drawText(QRect(x, y, width, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, Q(page.note.first));
    p.drawText(QRect(x, y + kRowHeight, width, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
               Q(page.note.second));
}

void DrawTable(QPainter& p, const PageContent& page, PageTarget target)
{
    const PageLayout& l = page.layout;
    if (l.innerArea.empty())
        return;
    p.save();
    // On the screen cells are cut at cellClipLeft, so columns that reach further left do not paint
    // over what stands there; on paper the page's full width is open to them.
    const QRect clip(l.cellClipLeft, l.innerArea.y, l.innerArea.right() - l.cellClipLeft, l.innerArea.h);
    p.setClipRect(target == PageTarget::Screen ? clip : QRect(0, l.innerArea.y, l.width, l.innerArea.h));

    const QFont titleFont = PageFontOf(PageFont::ColumnTitle, 0);
    for (int s = 0; s < l.columnCount; ++s) {
        const ColumnSlot& slot = l.columns[static_cast<size_t>(s)];
        const QRect r = R(slot.rect);
        // A sort column of 0 means unsorted; the second test keeps a slot whose bit is 0 from
        // matching it.
        const bool sorted = slot.bit == page.sortColumn && page.sortColumn != 0;
        // The sorted column's title is drawn and then inverted: white on black.
        p.fillRect(r, sorted ? Qt::black : Qt::white);
        p.setPen(sorted ? Qt::white : Qt::black);
        p.setFont(titleFont);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, Q(slot.title));
    }

    const QFont cellFont = PageFontOf(PageFont::Cell, 0);
    p.setFont(cellFont);
    // The pointed row's edge runs from the first column's left to the last one's right; without
    // columns both are 0, as there is no slot to index.
    const int rowLeft = l.columnCount > 0 ? l.columns[0].rect.x : 0;
    const int rowRight =
        l.columnCount > 0 ? l.columns[static_cast<size_t>(l.columnCount - 1)].rect.right() : 0;
    for (size_t i = 0; i < page.rows.size(); ++i) {
        const VisibleRow& row = page.rows[i];
        const RowColour fill = RowFill(row.selected, row.inRepeatGroup);
        for (int s = 0; s < l.columnCount; ++s) {
            const QRect r = R(l.CellRect(static_cast<int>(i), s));
            p.fillRect(r, QColor(fill.r, fill.g, fill.b));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, Q(row.cells[static_cast<size_t>(s)]));
        }
        // Drawn after the row's cells, whose fills would cover it, and left out on paper, where
        // nothing is pointed at.
        if (row.pointed && target == PageTarget::Screen) {
            const int y = l.CellRect(static_cast<int>(i), 0).y;
            qDrawShadeRect(&p, QRect(rowLeft, y, rowRight - rowLeft, kRowHeight), SunkenEdgePalette(), true,
                           2);
        }
    }
    p.restore();
}

} // namespace

QColor EdgeBarColour()
{
    return QColor(206, 1, 6);
}

QColor TitleColour()
{
    return QColor(0, 82, 155);
}

QColor SectionColour()
{
    return QColor(128, 128, 128);
}

QPalette SunkenEdgePalette()
{
    // Starts from the application's palette and fixes the colours used for the shaded edge, so
    // that it looks the same under a dark theme.
    QPalette palette;
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Mid, QColor(160, 160, 160));
    return palette;
}

void drawPage(QPainter& p, const PageContent& page, PageTarget target)
{
    const PageLayout& l = page.layout;
    p.fillRect(QRect(0, 0, l.width, l.height), Qt::white);
    if (target == PageTarget::Screen) {
        DrawBanner(p, l.banner);
        // Painted after the banner, so it stays on top where the two overlap.
        p.fillRect(QRect(0, 0, kEdgeBarWidth, l.height), EdgeBarColour());
    }

    QFont titleFont = PageFontOf(PageFont::Title, l.titleFontHeight);
    p.setFont(titleFont);
    p.setPen(TitleColour());
    p.drawText(R(l.titleBox), Qt::AlignCenter | Qt::TextSingleLine, page.title);

    // An empty left box is the layout's sign for a collapsed header; one bar then takes the place
    // of both boxes.
    const bool headerCollapsed = l.headerLeftBox.empty();
    DrawSectionBox(p, l.headerCollapseBox, headerCollapsed, l.headerArea.y + 15, target);
    if (headerCollapsed)
        DrawBar(p, l.headerArea);
    else
        DrawHeader(p, page);

    if (!l.graphCollapseBox.empty()) {
        DrawRule(p, l.graphRule);
        // The height tells whether the graph is collapsed: exactly kCollapsedBarHeight means the
        // bar. An empty collapse box, tested above, means no graph section at all.
        const bool collapsed = l.graphArea.h == kCollapsedBarHeight;
        DrawSectionBox(p, l.graphCollapseBox, collapsed, l.graphArea.y + 15, target);
        if (collapsed)
            DrawBar(p, l.graphArea);
        else
            drawGraph(p, page.graph, R(l.graphArea));
    }

    DrawRule(p, l.tableRule);
    // The table counts as collapsed when its inner area is empty, so DrawTable is called only with
    // room for cells.
    const bool tableCollapsed = l.innerArea.empty();
    DrawSectionBox(p, l.tableCollapseBox, tableCollapsed, l.tableArea.y + 15, target);
    if (tableCollapsed)
        DrawBar(p, l.tableArea);
    else
        DrawTable(p, page, target);
}
