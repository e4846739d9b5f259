#include "Teardrop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Nimbral {

QPainterPath Teardrop::path(const QRectF &rect)
{
    const double r = rect.width() * 0.5;
    const QPointF centre(rect.center().x(), rect.bottom() - r);
    const QPointF tip(rect.center().x(), rect.top());
    const double d = centre.y() - rect.top();
    // The cap keeps the angle defined when the tip lies inside the circle
    // (d == 0 gives an infinite ratio, which the cap also catches).
    const double ratio = d > 0 ? std::min(r / d, 0.999) : 0.999;
    const double phi = std::acos(ratio);
    const double a0 = phi - std::numbers::pi / 2;
    const double a1 = 3 * std::numbers::pi / 2 - phi;

    QPainterPath p;
    p.moveTo(tip);
    constexpr int kPoints = 57;
    for (int i = 0; i < kPoints; ++i) {
        const double theta = a0 + (a1 - a0) * double(i) / double(kPoints - 1);
        p.lineTo(centre.x() + r * std::cos(theta), centre.y() + r * std::sin(theta));
    }
    p.lineTo(tip);
    p.closeSubpath();
    return p;
}

} // namespace Nimbral
