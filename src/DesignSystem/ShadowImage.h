#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

namespace Nimbral::ShadowImage {

// A soft shadow or glow around a rounded rectangle: the rectangle's shape,
// moved by the offset, nearly whole at its edge and fading out over about
// `blur` pixels beyond it; `spread` (0...1) strengthens it near the edge.
struct Style {
    double radius = 0;
    double blur = 0;
    double spread = 0;
    double offsetX = 0;
    double offsetY = 0;
    QColor color = Qt::black;
    // Cleared inside the rectangle itself, so a translucent fill on top shows
    // what lies under it rather than the shadow.
    bool hollow = false;

    bool operator==(const Style &) const = default;
};

// One tile of the image and where it goes, in the item's coordinates.
struct Patch {
    QRectF source; // in the image's pixels
    QRectF target;
};

// The image drawn as a nine-patch: corners and edges at their size, the
// uniform middle stretched. Made once per shape, colour and scale, whatever
// the item's size beyond the few pixels the shape needs.
struct NinePatch {
    QImage image;
    QList<Patch> patches;
};

// The nine-patch for an item of `size` at a device-pixel `scale`. Images are
// cached; call it on the GUI thread only.
NinePatch make(const Style &style, QSizeF size, int scale = 1);

// The same shadow drawn whole at the item's size, for comparison: `origin`
// receives where the image's top-left corner lies in item coordinates.
QImage render(const Style &style, QSizeF size, int scale, QPointF *origin = nullptr);

} // namespace Nimbral::ShadowImage
