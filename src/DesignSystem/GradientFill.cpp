/*
 * Paints a rounded rectangle filled with a linear gradient whose ends are given as fractions of
 * the item's size, plus an optional border drawn inside the edge. Every setter passes its field to
 * setPainted with the one shared changed signal.
 */
#include "GradientFill.h"

#include "PaintedProperty.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Nimbral {

GradientFill::GradientFill(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void GradientFill::setColors(const QVariantList & v) { setPainted(this, m_colors, v, &GradientFill::changed); }
void GradientFill::setRadius(double v) { setPainted(this, m_radius, v, &GradientFill::changed); }
void GradientFill::setStart(QPointF v) { setPainted(this, m_start, v, &GradientFill::changed); }
void GradientFill::setEnd(QPointF v) { setPainted(this, m_end, v, &GradientFill::changed); }
void GradientFill::setBorderColor(const QColor & v) { setPainted(this, m_borderColor, v, &GradientFill::changed); }
void GradientFill::setBorderWidth(double v) { setPainted(this, m_borderWidth, v, &GradientFill::changed); }

void GradientFill::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    // Caps the radius at half the shorter side. For example, an 80 by 24 item with radius 100 is
    // drawn with 12, which makes a capsule.
    const double r = std::min({m_radius, box.width() / 2, box.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(box, r, r);
    painter->setRenderHint(QPainter::Antialiasing);

    // start and end are scaled by width and height, so the default (0,0) to (1,1) runs from corner
    // to corner at any size.
    QLinearGradient g(QPointF(m_start.x() * box.width(), m_start.y() * box.height()),
                      QPointF(m_end.x() * box.width(), m_end.y() * box.height()));
    const qsizetype n = m_colors.size();
    // Spreads the stops evenly: three colours sit at 0, 0.5 and 1. A single colour is also set at
    // 1, giving a flat fill. With no colours nothing is filled.
    for (qsizetype i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), m_colors.at(i).value<QColor>());
    if (n == 1)
        g.setColorAt(1.0, m_colors.first().value<QColor>());
    if (n > 0)
        painter->fillPath(shape, g);

    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        // Drawn inside the edge.
        const double inset = m_borderWidth / 2;
        const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
        // The pen's centre line runs half the width inside the edge, so the corner radius shrinks
        // by the same amount to stay concentric, stopping at zero.
        const double ri = std::max(0.0, r - inset);
        painter->setPen(QPen(m_borderColor, m_borderWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(inner, ri, ri);
    }
}

} // namespace Nimbral
