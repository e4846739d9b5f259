#pragma once

#include <QRawFont>
#include <QString>

class QPainter;
class QRectF;

namespace Nimbral {

// The fonts shipped in the app's resources: a rounded face for the "rounded
// design" texts and the icon font of the symbols. Registered on first use.
class AppFonts {
public:
    static QString rounded();
    static QString icons();
    static QString monospace();
    static QString system();

    // The bundled icon font at a pixel size, opened from the app's own copy
    // without the font database: a system copy of the same family may be a
    // compressed web font that takes milliseconds to open, or another
    // version with other glyphs. One cache per thread (items may paint on
    // the render thread).
    static QRawFont iconFont(int pixelSize);
    // Draws `glyph` centred in `box` with the painter's pen, as text would be
    // drawn with Qt::AlignCenter.
    static void drawIconGlyph(QPainter *painter, const QRectF &box, const QString &glyph, int pixelSize);
};

} // namespace Nimbral
