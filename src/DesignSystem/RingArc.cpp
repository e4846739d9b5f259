#include "RingArc.h"

#include "PaintedProperty.h"

#include "Theme.h"

#include <QConicalGradient>
#include <QPainter>

#include <algorithm>

namespace Nimbral {

RingArc::RingArc(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RingArc::setProgress(double v) { setPainted(this, m_progress, v, &RingArc::changed); }
void RingArc::setLineWidth(double v) { setPainted(this, m_lineWidth, v, &RingArc::changed); }
void RingArc::setColors(const QVariantList & v) { setPainted(this, m_colors, v, &RingArc::changed); }
void RingArc::setTrackOpacity(double v) { setPainted(this, m_trackOpacity, v, &RingArc::changed); }
void RingArc::setArcVisible(bool v) { setPainted(this, m_arcVisible, v, &RingArc::changed); }

void RingArc::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    // The stroke is centred on the circle's outline, as the track's is.
    const QRectF circle((width() - side) / 2 + m_lineWidth / 2, (height() - side) / 2 + m_lineWidth / 2,
                        side - m_lineWidth, side - m_lineWidth);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // A light track vanishes on a light theme: there it is drawn dark, a
    // little stronger, as dark on light reads fainter than light on dark.
    const bool dark = Theme::current().isDark();
    QColor track = (dark ? QColor(Qt::white) : Theme::current().textPrimary).toRgb();
    const double opacity = m_trackOpacity > 0 && !dark ? m_trackOpacity + 0.08 : m_trackOpacity;
    track.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    painter->setPen(QPen(track, m_lineWidth,
                         Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->drawEllipse(circle);

    const double p = std::clamp(m_progress, 0.0, 1.0);
    if (!m_arcVisible || p <= 0)
        return;
    QList<QColor> colors;
    for (const QVariant &v : m_colors)
        colors.append(v.value<QColor>());
    const QList<QColor> stops = Theme::ringGradient(colors);
    // Qt's conical gradient runs anticlockwise from its angle; the ring's
    // runs clockwise from 12 o'clock, so the stops are mirrored.
    QConicalGradient gradient(circle.center(), 90);
    if (stops.size() == 1) {
        gradient.setColorAt(0, stops.first());
        gradient.setColorAt(1, stops.first());
    } else {
        for (int i = 0; i < stops.size(); ++i)
            gradient.setColorAt(1.0 - double(i) / double(stops.size() - 1), stops.at(i));
    }
    painter->setPen(QPen(QBrush(gradient), m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    if (p >= 1.0)
        painter->drawEllipse(circle);
    else
        painter->drawArc(circle, 90 * 16, -int(std::lround(p * 360.0 * 16.0)));
}

} // namespace Nimbral
