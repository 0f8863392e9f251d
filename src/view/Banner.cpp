#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "view/PagePainter.h"

// A night-blue band with the field lines of a magnetised core and the program's name; every
// width band scales the same drawing.
void DrawBanner(QPainter& painter, const BannerSize& banner)
{
    if (banner.width <= 0)
        return;
    const double w = banner.width;
    const double h = banner.height;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Dark only on the left: the title, in its own blue, is drawn over the light part.
    QLinearGradient sky(0, 0, w, 0);
    sky.setColorAt(0.0, QColor(8, 32, 70));
    sky.setColorAt(0.26, QColor(16, 72, 120));
    sky.setColorAt(0.42, QColor(226, 236, 246));
    sky.setColorAt(1.0, QColor(246, 249, 252));
    painter.fillRect(QRectF(0, 0, w, h), sky);

    // Field lines around a core near the left edge.
    const QPointF core(w * 0.2, h * 0.62);
    for (int i = 1; i <= 5; ++i) {
        const double rx = w * 0.022 * i;
        const double ry = h * 0.07 * i;
        QColor line(120, 200, 230, 200 - i * 25);
        painter.setPen(QPen(line, 1.2 + 0.15 * (7 - i)));
        painter.drawEllipse(core, rx, ry);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(206, 1, 6));
    painter.drawRoundedRect(QRectF(core.x() - w * 0.012, core.y() - h * 0.22, w * 0.024, h * 0.44), 3, 3);

    // A reading trace across the band.
    QPainterPath trace;
    for (int x = 0; x <= 200; ++x) {
        const double t = x / 200.0;
        const double y = h * (0.78 - 0.1 * std::sin(t * 9.0) * std::exp(-1.5 * t) - 0.05 * t);
        const QPointF p(w * (0.25 + 0.75 * t), y);
        if (x == 0)
            trace.moveTo(p);
        else
            trace.lineTo(p);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 210, 80), std::max(1.5, h / 60.0)));
    painter.drawPath(trace);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setBold(true);
    name.setPixelSize(static_cast<int>(h * 0.22));
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(w * 0.02, h * 0.04, w * 0.3, h * 0.3), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("CORVANE"));
    QFont line = name;
    line.setBold(false);
    line.setPixelSize(std::max(8, static_cast<int>(h * 0.08)));
    painter.setFont(line);
    painter.setPen(QColor(200, 225, 245));
    painter.drawText(QRectF(w * 0.02, h * 0.33, w * 0.3, h * 0.15), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("magnetic susceptibility reports"));
    painter.restore();
}
