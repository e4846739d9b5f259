#pragma once

#include <QPainterPath>
#include <QRectF>

namespace Nimbral {

// A four-pointed star of eight vertices, inner radius 0.32 of the outer.
class Sparkle4 {
public:
    static QPainterPath path(const QRectF &rect);
};

} // namespace Nimbral
