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
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0.0, QColor(8, 32, 70));
    sky.setColorAt(0.55, QColor(16, 72, 120));
    sky.setColorAt(1.0, QColor(230, 240, 248));
    painter.fillRect(QRectF(0, 0, w, h), sky);

    // Field lines around a core at the left third.
    const QPointF core(w * 0.18, h * 0.55);
    for (int i = 1; i <= 6; ++i) {
        const double rx = w * 0.05 * i;
        const double ry = h * 0.09 * i;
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
        const QPointF p(w * (0.3 + 0.7 * t), y);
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
    name.setPixelSize(static_cast<int>(h * 0.3));
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(w * 0.3, h * 0.06, w * 0.5, h * 0.4), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("CORVANE"));
    QFont line = name;
    line.setBold(false);
    line.setPixelSize(std::max(9, static_cast<int>(h * 0.11)));
    painter.setFont(line);
    painter.setPen(QColor(200, 225, 245));
    painter.drawText(QRectF(w * 0.3, h * 0.42, w * 0.6, h * 0.2), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("magnetic susceptibility reports"));
    painter.restore();
}
