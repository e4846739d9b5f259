#include "Halo.h"

#include "PaintedProperty.h"

#include <QPainter>
#include <QRadialGradient>

namespace Nimbral {

Halo::Halo(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void Halo::setColor(const QColor &v) { setPainted(this, m_color, v, &Halo::changed); }
void Halo::setRadius(double v) { setPainted(this, m_radius, v, &Halo::changed); }

void Halo::paint(QPainter *painter)
{
    if (m_radius <= 0)
        return;
    QColor clear = m_color;
    clear.setAlpha(0);
    QRadialGradient gradient(QPointF(width() / 2, height() / 2), m_radius);
    gradient.setColorAt(0, m_color);
    gradient.setColorAt(1, clear);
    // A circle filling the item, cut where the gradient still shows: never
    // the square's edges.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(QRectF(0, 0, width(), height()));
}

} // namespace Nimbral
