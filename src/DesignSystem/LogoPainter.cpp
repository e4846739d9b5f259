/*
 * Paints the brand mark at any position and size, with every measure scaled from the side s.
 * layout() turns s into rectangles and widths, paint() draws the layers in order, and render()
 * paints into an image sized for a given scale. Shadows and glows come from paintShadow: it draws
 * a shape into an offscreen layer, blurs the layer's alpha with blurAlpha, recolours it, then
 * composites it under the shape.
 */
#include "LogoPainter.h"

#include "Sparkle4.h"
#include "Teardrop.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Nimbral {

namespace {

// Three box passes approximate a Gaussian; works on the alpha channel only
// because the shadow is recoloured afterwards.
void blurAlpha(QImage &image, int radius)
{
    // A radius below 1 leaves the image untouched.
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    // Alpha is copied into ints because the running sums go beyond the 8-bit range.
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = qAlpha(line[x]);
    }
    std::vector<int> tmp(alpha.size());
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> int & {
                return horizontal ? alpha[size_t(o) * size_t(w) + size_t(i)] : alpha[size_t(i) * size_t(w) + size_t(o)];
            };
            auto out = [&](int i) -> int & {
                return horizontal ? tmp[size_t(o) * size_t(w) + size_t(i)] : tmp[size_t(i) * size_t(w) + size_t(o)];
            };
            int sum = 0;
            // Seeds the running sum with the window around index 0, repeating the edge pixel
            // wherever the window runs past the line.
            for (int i = -radius; i <= radius; ++i)
                sum += at(std::clamp(i, 0, inner - 1));
            for (int i = 0; i < inner; ++i) {
                out(i) = sum / (2 * radius + 1);
                // Slides the window by one pixel: adds the pixel entering it and removes the one
                // leaving it, both clamped to the line. Radius 2, for example, averages 5 pixels.
                sum += at(std::min(i + radius + 1, inner - 1)) - at(std::max(i - radius, 0));
            }
        }
        // The output becomes the input of the next pass.
        alpha.swap(tmp);
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[size_t(y) * size_t(w) + size_t(x)];
            // The colour is set to black because paintShadow replaces it afterwards with a
            // SourceIn fill.
            line[x] = qRgba(0, 0, 0, a);
        }
    }
}

// Paints a blurred, recoloured copy of what draw() paints, shifted by offset.
void paintShadow(QPainter *painter, const QRectF &bounds, const QColor &color, double radius, QPointF offset,
                 const std::function<void(QPainter *)> &draw)
{
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Combines the device pixel ratio with the painter's zoom, taken as the square root of the
    // transform's area factor. At a ratio of 2 with no transform, scale is 2.
    const double scale = dpr * std::sqrt(std::abs(painter->transform().determinant()));
    // The margin gives the blur room to spread past the shape's bounds.
    const double margin = radius * 2 + 1;
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    QImage layer(QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A layer with a zero size is null, and then no shadow is drawn.
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        draw(&p);
    }
    // The blur radius in layer pixels is half the given radius times scale. For example, 6.8 at
    // scale 2 gives 7.
    blurAlpha(layer, int(std::lround(radius * 0.5 * scale)));
    {
        QPainter p(&layer);
        // SourceIn keeps the blurred alpha, replaces the colour with color, and multiplies in
        // color's own alpha.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(layer.rect(), color);
    }
    // Drawn back at the area's logical size in the painter's own coordinates and moved by offset;
    // the tile's shadow, for example, drops by 0.08 s.
    painter->drawImage(QRectF(area.topLeft() + offset, area.size()), layer);
}

QPainterPath arcPath(const QPointF &centre, double diameter, double startDegrees, double spanDegrees)
{
    const QRectF box(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    QPainterPath p;
    // Qt counts angles anticlockwise; the mark's angles run clockwise on screen.
    p.arcMoveTo(box, -startDegrees);
    // The negative span also runs clockwise on screen.
    p.arcTo(box, -startDegrees, -spanDegrees);
    return p;
}

} // namespace

LogoPainter::Layout LogoPainter::layout(double s, QPointF topLeft)
{
    // Every measure is a fraction of s, placed around the tile's centre c. For s = 34, the corner
    // radius is about 7.6 and the ring is 20.4 across.
    const QPointF c = topLeft + QPointF(s / 2, s / 2);
    auto centred = [&](double w, double h, double dx, double dy) {
        // A w by h rectangle whose centre lies dx, dy from c; a negative dy puts the big sparkle
        // above the centre.
        return QRectF(c.x() + dx - w / 2, c.y() + dy - h / 2, w, h);
    };
    Layout l;
    l.cornerRadius = 0.2237 * s;
    l.ringDiameter = 0.6 * s;
    l.lineWidth = 0.03 * s;
    l.dropFrame = centred(0.3 * s, 0.515 * s, 0, 0);
    l.bigSparkle = centred(0.14 * s, 0.14 * s, 0.212 * s, -0.212 * s);
    l.smallSparkle = centred(0.06 * s, 0.06 * s, -0.15 * s, 0.12 * s);
    l.highlight = centred(0.05 * s, 0.072 * s, -0.055 * s, 0.052 * s);
    return l;
}

void LogoPainter::paint(QPainter *painter, QPointF topLeft, double s, const QColor &glow, const AppPalette &palette)
{
    // A zero or negative size draws nothing.
    if (s <= 0)
        return;
    const Layout l = layout(s, topLeft);
    const QRectF tile(topLeft, QSizeF(s, s));
    const QPointF c = tile.center();
    // save and restore leave the caller's pen, brush and hints as they were after all the layers.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // 1. Tile with its shadow.
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, l.cornerRadius, l.cornerRadius);
    QColor tileShadow = palette.logoTileC;
    // The tile's shadow uses the darkest tile colour at 45% alpha.
    tileShadow.setAlphaF(0.45f);
    paintShadow(painter, tile, tileShadow, 0.2 * s, QPointF(0, 0.08 * s),
                [&](QPainter *p) { p->fillPath(tilePath, Qt::black); });
    QLinearGradient tileFill(tile.topLeft(), tile.bottomRight());
    tileFill.setColorAt(0.0, palette.logoTileA);
    tileFill.setColorAt(0.5, palette.logoTileB);
    tileFill.setColorAt(1.0, palette.logoTileC);
    painter->fillPath(tilePath, tileFill);

    // 2. Ring.
    const double d = l.ringDiameter;
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(rgb(1, 1, 1, 0.18), l.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->drawEllipse(c, d / 2, d / 2);

    // 3. Open arc: 0...0.92 of the outline, turned 75 degrees clockwise.
    const QPainterPath arc = arcPath(c, d, 75.0, 0.92 * 360.0);
    const QPen arcPen(rgb(1, 1, 1, 0.95), l.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    QColor arcGlow = glow;
    // setAlphaF replaces the glow's alpha rather than multiplying it.
    arcGlow.setAlphaF(0.5f);
    // The glow goes down before the arc, so the arc sits on top of it.
    paintShadow(painter, tile, arcGlow, 0.02 * s, {}, [&](QPainter *p) {
        p->setPen(arcPen);
        p->setBrush(Qt::NoBrush);
        p->drawPath(arc);
    });
    painter->setPen(arcPen);
    painter->drawPath(arc);
    // NoPen, so the fills that follow get no outline.
    painter->setPen(Qt::NoPen);

    // 4. Drop with its highlight and shadow.
    const QPainterPath drop = Teardrop::path(l.dropFrame);
    QPainterPath highlight;
    highlight.addEllipse(l.highlight);
    // The drop and its highlight share one shadow, so the layer covers their united bounds.
    paintShadow(painter, l.dropFrame.united(l.highlight), rgb(0.05, 0.22, 0.32, 0.55), 0.03 * s, {},
                [&](QPainter *p) {
                    p->fillPath(drop, Qt::black);
                    p->fillPath(highlight, Qt::black);
                });
    // The gradient's centre sits 36% across and 34% down the drop's frame, and the fill reaches
    // its outer colour 0.3 s from there.
    const QPointF focus(l.dropFrame.left() + 0.36 * l.dropFrame.width(),
                        l.dropFrame.top() + 0.34 * l.dropFrame.height());
    QRadialGradient dropFill(focus, 0.3 * s);
    dropFill.setColorAt(0.0, rgb(1, 1, 1));
    dropFill.setColorAt(0.5, rgb(0.86, 0.97, 1.0));
    dropFill.setColorAt(1.0, rgb(0.42, 0.78, 1.0));
    painter->fillPath(drop, dropFill);
    painter->fillPath(highlight, rgb(1, 1, 1, 0.85));

    // 5. Large sparkle with its glow, 6. small sparkle.
    const QPainterPath big = Sparkle4::path(l.bigSparkle);
    QColor sparkleGlow = glow;
    sparkleGlow.setAlphaF(0.7f);
    // Only the big sparkle gets a glow; the small one is a plain fill at 0.8 alpha.
    paintShadow(painter, l.bigSparkle, sparkleGlow, 0.02 * s, {}, [&](QPainter *p) { p->fillPath(big, Qt::black); });
    painter->fillPath(big, rgb(1, 1, 1));
    painter->fillPath(Sparkle4::path(l.smallSparkle), rgb(1, 1, 1, 0.8));

    painter->restore();
}

QImage LogoPainter::render(double s, double scale, const QColor &glow, const AppPalette &palette)
{
    // side is s × scale, rounded; s = 34 at scale 2 gives a 68-pixel image. The device pixel ratio
    // lets paint keep working in logical units of s.
    const int side = int(std::lround(s * scale));
    if (side <= 0)
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    paint(&p, {}, s, glow, palette);
    // Ends painting, so the image is complete when it is returned.
    p.end();
    return image;
}

} // namespace Nimbral
