#pragma once

#include <QPainterPath>
#include <QRectF>

namespace Nimbral {

// A circle resting on the bottom of the rectangle, joined to a tip at the
// top centre by its two tangents. The arc is a 57-point polygon.
class Teardrop {
public:
    static QPainterPath path(const QRectF &rect);
};

} // namespace Nimbral
