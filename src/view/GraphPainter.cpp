/*
 * Paints a prepared GraphScene onto a QPainter: the positions and colours come from the scene, and
 * nothing is computed from measured data here. drawGraph maps the scene's box onto the target and
 * then calls the helpers from back to front, so their order decides what covers what. The helpers
 * draw in the scene's coordinates; DrawPlot alone shifts them further, for panning, and restores
 * them afterwards.
 */
#include "view/GraphPainter.h"

#include <QPainter>
#include <QPolygon>

#include "view/PageFonts.h"
#include "view/QtText.h"

namespace
{

QColor C(const Rgb& c)
{
    return QColor(c.r, c.g, c.b);
}

QRect R(const PageRect& r)
{
    return QRect(r.x, r.y, r.w, r.h);
}

void DrawAxes(QPainter& p, const GraphScene& s)
{
    const PageRect& w = s.window;
    p.setPen(QPen(C(s.axis), 1));
    p.setBrush(C(s.axis));
    // One pixel left of the window, so the axis does not cover the plot's first column.
    const int ax = w.x - 1;
    const int ay = w.bottom();
    // Vertical axis with a closed arrowhead 6 px high and 7 px wide at its top.
    p.drawLine(ax, ay, ax, w.y - 10);
    p.drawPolygon(QPolygon({QPoint(ax, w.y - 10), QPoint(ax - 3, w.y - 4), QPoint(ax + 3, w.y - 4)}));
    // Horizontal axis with its arrowhead at the right end.
    p.drawLine(ax, ay, w.right() + 10, ay);
    p.drawPolygon(
        QPolygon({QPoint(w.right() + 10, ay), QPoint(w.right() + 4, ay - 3), QPoint(w.right() + 4, ay + 3)}));
    // Otherwise DrawScale's frame would be filled with the axis colour, hiding the rows under it.
    p.setBrush(Qt::NoBrush);
}

void DrawPlot(QPainter& p, const GraphScene& s)
{
    p.save();
    // The clip is set before the shift, so it stays on the window while the content pans beneath
    // it. With window.x 50 and panX 20, a point at px 30 lands at 60.
    p.setClipRect(R(s.window));
    p.translate(s.window.x - s.panX, s.window.y - s.panY);
    if (!s.line.empty()) {
        QPolygon line(static_cast<int>(s.line.size()));
        for (size_t i = 0; i < s.line.size(); ++i)
            line.setPoint(static_cast<int>(i), s.line[i].px, s.line[i].py);
        // Square caps: the last point gets its pixel too.
        p.setPen(QPen(C(s.plot), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // A polyline needs two points to draw a line, so a single one is drawn as a point.
        if (line.size() == 1)
            p.drawPoint(line.point(0));
        else
            p.drawPolyline(line);
    }
    // cellColours runs parallel to cells and must have at least as many entries.
    for (size_t i = 0; i < s.cells.size(); ++i) {
        const struct3DGraph& c = s.cells[i];
        // Filled and outlined in one colour.
        p.fillRect(QRect(c.left, c.top, c.right - c.left, c.bottom - c.top), C(s.cellColours[i]));
    }
    p.restore();
}

void DrawCrossHair(QPainter& p, const GraphScene& s)
{
    if (!s.crossHair)
        return;
    p.setPen(QPen(C(s.axis), 1, Qt::DotLine));
    // The cross-hair is placed in scene coordinates and does not move with panX or panY.
    p.drawLine(s.window.x, s.crossY, s.window.right() - 1, s.crossY);
    p.drawLine(s.crossX, s.window.bottom() - 1, s.crossX, s.window.y);
}

void DrawScale(QPainter& p, const GraphScene& s)
{
    // Without a bar the leaders and the pointer are skipped too.
    if (s.scaleBar.empty())
        return;
    const PageRect& bar = s.scaleBar;
    for (const ScaleRow& row : s.scaleRows) {
        p.setPen(QPen(C(row.colour), 1));
        p.drawLine(bar.x, row.y, bar.right() - 1, row.y);
    }
    p.setPen(QPen(C(s.axis), 1));
    // A one-pixel outline covers one pixel more than the size given, hence the minus one.
    p.drawRect(bar.x, bar.y, bar.w - 1, bar.h - 1);
    // Points are taken in pairs, one line each; five points give two lines and the last is
    // ignored.
    for (size_t i = 0; i + 1 < s.leaders.size(); i += 2)
        p.drawLine(s.leaders[i].first, s.leaders[i].second, s.leaders[i + 1].first, s.leaders[i + 1].second);
    if (s.scalePointer) {
        const int x = s.pointerTipX;
        const int y = s.pointerTipY;
        const int size = s.pointerSize;
        // The tip points left. Halving is in integers, so a size of 7 reaches 3 px above and below
        // y.
        p.drawPolygon(
            QPolygon({QPoint(x, y), QPoint(x + size, y - size / 2), QPoint(x + size, y + size / 2)}));
    }
}

void DrawTexts(QPainter& p, const GraphScene& s)
{
    p.setFont(PageFontOf(PageFont::Value, 0));
    for (const GraphLabel& label : s.texts) {
        const QRect r = R(label.rect);
        // Done before the check for empty text, so an opaque label without text still blanks its
        // rectangle.
        if (label.opaque)
            p.fillRect(r, Qt::white);
        if (label.text.empty())
            continue;
        Qt::Alignment align = Qt::AlignVCenter;
        align |= label.align == LabelAlign::Left    ? Qt::AlignLeft
                 : label.align == LabelAlign::Right ? Qt::AlignRight
                                                    : Qt::AlignHCenter;
        p.setPen(Qt::black);
        p.drawText(r, static_cast<int>(align) | Qt::TextSingleLine | Qt::TextDontClip, Q(label.text));
    }
}

} // namespace

void drawGraph(QPainter& p, const GraphScene& s, const QRect& target)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    const QRect box = R(s.box);
    // Equal sizes need only a shift, keeping pixels one to one. An empty box goes this way as
    // well, which avoids dividing by zero below.
    if (target.size() == box.size() || box.isEmpty()) {
        p.translate(target.topLeft() - box.topLeft());
    } else {
        // Paper: the whole box scaled onto the target.
        p.translate(target.topLeft());
        p.scale(static_cast<qreal>(target.width()) / box.width(),
                static_cast<qreal>(target.height()) / box.height());
        // Qt applies the last transform first. For a 400 by 300 box at (10, 10) and an 800 by 600
        // target at (50, 50), the point (110, 60) becomes (100, 50), then (200, 100), then (250,
        // 150).
        p.translate(-box.topLeft());
    }
    p.fillRect(box, Qt::white);
    // Kind 0 leaves just the white box.
    if (s.kind != 0) {
        p.fillRect(R(s.window), C(s.background));
        DrawPlot(p, s);
        if (s.axes)
            DrawAxes(p, s);
        DrawCrossHair(p, s);
        DrawScale(p, s);
        DrawTexts(p, s);
    }
    p.restore();
}
