/*
 * Paints a sparkline item. The QML values are turned into doubles and then into a polyline across
 * the item's full width. The line is stroked in the item's colour, and an area under it is then
 * filled with a gradient of that colour that fades out toward the bottom.
 */
#include "SparklineCanvas.h"

#include "PaintedProperty.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace Nimbral {

SparklineCanvas::SparklineCanvas(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SparklineCanvas::setValues(const QVariantList &values)
{
    setPainted(this, m_values, values, &SparklineCanvas::valuesChanged);
}

void SparklineCanvas::setColor(const QColor &color) { setPainted(this, m_color, color, &SparklineCanvas::colorChanged); }

QPainterPath SparklineCanvas::linePath(const QList<double> &values, double w, double h)
{
    QPainterPath path;
    const qsizetype n = values.size();
    // A single point makes no line, and with n = 1 the divisor n - 1 below would be zero.
    if (n < 2)
        return path;
    for (qsizetype i = 0; i < n; ++i) {
        const double v = std::clamp(values.at(i), 0.0, 1.0);
        // Points are spaced evenly from x = 0 to x = w, and a value of 1 sits at the top. With n =
        // 3 in a 100x50 box, a 0.5 at index 1 lands at (50, 25). Values outside 0...1 are clamped
        // onto the edges.
        const QPointF point(double(i) * w / double(n - 1), h * (1.0 - v));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

void SparklineCanvas::paint(QPainter *painter)
{
    QList<double> values;
    // Entries that do not convert to a number become 0 and lie on the bottom edge.
    for (const QVariant &v : m_values)
        values.append(v.toDouble());
    const double w = width();
    const double h = height();
    const QPainterPath line = linePath(values, w, h);
    if (line.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->strokePath(line, QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // The area goes over the line, as designed.
    QPainterPath area = line;
    // The line runs from x = 0 to x = w, so these two points close the area straight down from its
    // last and first points.
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closeSubpath();
    QLinearGradient fill(0, 0, 0, h);
    QColor top = m_color;
    // This alpha replaces any alpha the colour had. The fill is at 0.28 at the item's top and
    // clear at its bottom, however high the line runs.
    top.setAlphaF(0.28f);
    QColor bottom = m_color;
    bottom.setAlphaF(0);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter->fillPath(area, fill);
}

} // namespace Nimbral
