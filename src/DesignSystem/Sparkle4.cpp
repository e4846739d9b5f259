/*
 * Builds a four-pointed star path inside a rectangle by going round its centre and switching
 * between an outer and an inner radius.
 */
#include "Sparkle4.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Nimbral {

QPainterPath Sparkle4::path(const QRectF &rect)
{
    const QPointF c = rect.center();
    // The star fits the shorter side: in a 40x20 rect the tips reach 10 from the centre and the
    // notches 3.2.
    const double outer = std::min(rect.width(), rect.height()) * 0.5;
    const double inner = 0.32 * outer;
    QPainterPath p;
    for (int k = 0; k < 8; ++k) {
        // Vertices are placed every 45° starting straight up at -90°, which runs clockwise on
        // screen since y grows downward. Even k are the four tips and odd k the notches between
        // them.
        const double angle = (-90.0 + 45.0 * k) * std::numbers::pi / 180.0;
        const double radius = (k % 2 == 0) ? outer : inner;
        const QPointF v(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (k == 0)
            p.moveTo(v);
        else
            p.lineTo(v);
    }
    p.closeSubpath();
    return p;
}

} // namespace Nimbral
