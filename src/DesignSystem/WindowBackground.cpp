#include "WindowBackground.h"

#include "Theme.h"

#include <QImage>
#include <QLinearGradient>
#include <QtMath>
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
    // The glows blur over 160 px or more: drawn at a quarter of the size and
    // stretched smoothly they look the same, at a sixteenth of the cost of
    // filling millions of gradient pixels before the first frame.
    constexpr int kReduction = 4;
    QImage glows(QSize(qCeil(box.width() / kReduction), qCeil(box.height() / kReduction)),
                 QImage::Format_ARGB32_Premultiplied);
    if (glows.isNull())
        return;
    glows.fill(Qt::transparent);
    {
        QPainter layer(&glows);
        layer.scale(1.0 / kReduction, 1.0 / kReduction);
        const QPointF c = box.center();
        paintGlow(&layer, c + QPointF(-300, -260), p.accent, 0.28 * g, 560, 180);
        paintGlow(&layer, c + QPointF(-40, 360), p.magenta, 0.18 * g, 420, 160);
        paintGlow(&layer, c + QPointF(340, 280), p.accent2, 0.22 * g, 500, 190);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(box.topLeft(), QSizeF(glows.size()) * kReduction), glows);
}

} // namespace Nimbral
