#include "WindowBackground.h"

#include "Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace Nimbral {

namespace {

// A disc of the given diameter blurred with the given radius, as a radial
// gradient: the edge of a blurred disc follows the normal distribution.
void paintGlow(QPainter *painter, QPointF centre, QColor color, double opacity, double diameter, double blur)
{
    const double r = diameter / 2;
    const double sigma = blur / 2;
    const double outer = r + 3 * sigma;
    QRadialGradient g(centre, outer);
    constexpr int kStops = 12;
    for (int i = 0; i <= kStops; ++i) {
        const double t = double(i) / kStops;
        const double distance = t * outer;
        const double coverage = 0.5 * std::erfc((distance - r) / (sigma * std::sqrt(2.0)));
        QColor c = color;
        c.setAlphaF(float(opacity * coverage));
        g.setColorAt(t, c);
    }
    painter->fillRect(QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer), g);
}

} // namespace

WindowBackground::WindowBackground(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // A screen-sized soft picture: a lower-resolution texture is plenty.
    setAntialiasing(false);
}

void WindowBackground::paint(QPainter *painter)
{
    const AppPalette &p = Theme::current();
    const double g = p.glowScale;
    const QRectF box(0, 0, width(), height());
    QLinearGradient base(box.topLeft(), box.bottomLeft());
    base.setColorAt(0, p.bgTop);
    base.setColorAt(1, p.bgBottom);
    painter->fillRect(box, base);
    const QPointF c = box.center();
    paintGlow(painter, c + QPointF(-300, -260), p.accent, 0.28 * g, 560, 180);
    paintGlow(painter, c + QPointF(-40, 360), p.magenta, 0.18 * g, 420, 160);
    paintGlow(painter, c + QPointF(340, 280), p.accent2, 0.22 * g, 500, 190);
}

} // namespace Nimbral
