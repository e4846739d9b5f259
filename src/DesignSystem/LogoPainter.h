#pragma once

#include "AppPalette.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace Nimbral {

// Draws the brand mark with QPainter, so the sidebar's mark and the tray
// icon are one drawing. Every measure is a fraction of the side s.
class LogoPainter {
public:
    struct Layout {
        double cornerRadius;
        double ringDiameter;
        double lineWidth;
        QRectF dropFrame;
        QRectF bigSparkle;
        QRectF smallSparkle;
        QRectF highlight;
    };
    // Geometry of a mark of side s whose tile is at topLeft.
    static Layout layout(double s, QPointF topLeft = {});

    // Paints the mark with its tile at topLeft; shadows may spill outside.
    static void paint(QPainter *painter, QPointF topLeft, double s, const QColor &glow, const AppPalette &palette);

    // The mark alone in a transparent square image of s points at the scale.
    static QImage render(double s, double scale, const QColor &glow, const AppPalette &palette);
};

} // namespace Nimbral
