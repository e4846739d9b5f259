#include "ShadowImage.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Nimbral::ShadowImage {

namespace {

// Three box blurs in a row come close to a Gaussian of sigma^2 = r(r + 1) for
// box radius r. With sigma a third of the blur and the shape grown by about
// a third of it, the colour is nearly whole at the rectangle's edge and gone
// `blur` pixels beyond it, as a glow drawn by a shader would be.
int boxRadius(double blur, int scale)
{
    if (blur <= 0)
        return 0;
    const double sigma = blur / 3 * scale;
    return std::max(1, int(std::lround((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2)));
}

// How far the blurred shape reaches beyond its edge, in item pixels.
int extent(const Style &style, int scale)
{
    return int(std::ceil(3.0 * boxRadius(style.blur, scale) / scale)) + 1;
}

double spreadOf(const Style &style) { return (0.35 + std::max(0.0, style.spread)) * std::max(0.0, style.blur); }

// One axis of the image: where it starts and ends in item coordinates for an
// item `drawn` long, and (when stretched) the one-pixel line that repeats.
struct Axis {
    double drawn = 0;
    int start = 0;
    int end = 0;
    bool stretched = false;
    int middle = 0;
};

Axis layoutAxis(double length, double offset, double spread, int reach, double radius)
{
    Axis axis;
    // The middle line lies on the straight parts of both the item's and the
    // shape's outline, a pixel clear of any curve or fade, when the item is
    // at least this long.
    const int needed = 2 * int(std::ceil(std::abs(offset) + radius + reach + 1)) + 1;
    axis.stretched = length >= needed;
    axis.drawn = axis.stretched ? needed : std::max(0.0, length);
    axis.start = int(std::floor(std::min(0.0, offset - spread - reach)));
    axis.end = int(std::ceil(std::max(axis.drawn, axis.drawn + offset + spread + reach)));
    axis.middle = int(std::floor(axis.drawn / 2));
    return axis;
}

struct Segment {
    double sourceStart, sourceLength, targetStart, targetLength;
};

QList<Segment> segments(const Axis &axis, double length, int scale)
{
    if (!axis.stretched)
        return {{0, double(axis.end - axis.start) * scale, double(axis.start), double(axis.end - axis.start)}};
    const double grow = length - axis.drawn;
    const double before = axis.middle - axis.start;
    const double after = axis.end - axis.middle - 1;
    return {{0, before * scale, double(axis.start), before},
            {before * scale, double(scale), double(axis.middle), 1 + grow},
            {(before + 1) * scale, after * scale, axis.middle + 1 + grow, after}};
}

void blurLine(uchar *data, int count, int stride, int radius, std::vector<int> &scratch)
{
    scratch.assign(count, 0);
    for (int i = 0; i < count; ++i)
        scratch[i] = data[i * stride];
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += scratch[i];
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            sum += scratch[i + radius];
        if (i - radius - 1 >= 0)
            sum -= scratch[i - radius - 1];
        data[i * stride] = uchar((sum + width / 2) / width);
    }
}

void blurAlpha(QImage &alpha, int radius)
{
    if (radius <= 0)
        return;
    std::vector<int> scratch;
    uchar *bits = alpha.bits();
    const int stride = int(alpha.bytesPerLine());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < alpha.height(); ++y)
            blurLine(bits + y * stride, alpha.width(), 1, radius, scratch);
        for (int x = 0; x < alpha.width(); ++x)
            blurLine(bits + x, alpha.height(), stride, radius, scratch);
    }
}

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QImage renderDrawn(const Style &style, const Axis &x, const Axis &y, int scale)
{
    const int width = (x.end - x.start) * scale;
    const int height = (y.end - y.start) * scale;
    if (width <= 0 || height <= 0)
        return {};
    const double spread = spreadOf(style);

    QImage alpha(width, height, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.translate(-x.start, -y.start);
        const QRectF shape(style.offsetX - spread, style.offsetY - spread, x.drawn + 2 * spread, y.drawn + 2 * spread);
        painter.fillPath(roundedRect(shape, style.radius + spread), Qt::black);
    }
    blurAlpha(alpha, boxRadius(style.blur, scale));

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRgb color = style.color.rgba();
    for (int row = 0; row < height; ++row) {
        const uchar *in = alpha.constScanLine(row);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int column = 0; column < width; ++column) {
            const int a = qAlpha(color) * in[column] / 255;
            out[column] = qRgba(qRed(color) * a / 255, qGreen(color) * a / 255, qBlue(color) * a / 255, a);
        }
    }
    if (style.hollow) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.scale(scale, scale);
        painter.translate(-x.start, -y.start);
        painter.fillPath(roundedRect(QRectF(0, 0, x.drawn, y.drawn), style.radius), Qt::black);
    }
    return image;
}

QString cacheKey(const Style &style, const Axis &x, const Axis &y, int scale)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
        .arg(style.radius)
        .arg(style.blur)
        .arg(style.spread)
        .arg(style.offsetX)
        .arg(style.offsetY)
        .arg(style.color.rgba())
        .arg(int(style.hollow))
        .arg(x.drawn)
        .arg(y.drawn)
        .arg(scale);
}

} // namespace

NinePatch make(const Style &style, QSizeF size, int scale)
{
    if (size.isEmpty())
        return {};
    scale = std::max(1, scale);
    const int reach = extent(style, scale);
    const double spread = spreadOf(style);
    const Axis x = layoutAxis(size.width(), style.offsetX, spread, reach, style.radius);
    const Axis y = layoutAxis(size.height(), style.offsetY, spread, reach, style.radius);

    // Costed in kilobytes: a few hundred shapes of typical size.
    static QCache<QString, QImage> cache(16 * 1024);
    const QString key = cacheKey(style, x, y, scale);
    NinePatch result;
    if (const QImage *cached = cache.object(key)) {
        result.image = *cached;
    } else {
        result.image = renderDrawn(style, x, y, scale);
        cache.insert(key, new QImage(result.image), std::max<qsizetype>(1, result.image.sizeInBytes() / 1024));
    }
    if (result.image.isNull())
        return result;

    const QList<Segment> columns = segments(x, size.width(), scale);
    const QList<Segment> rows = segments(y, size.height(), scale);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            // The middle of a hollow shadow lies inside the item: nothing there.
            if (style.hollow && r == 1 && c == 1)
                continue;
            const Segment &col = columns[c];
            const Segment &row = rows[r];
            if (col.sourceLength <= 0 || row.sourceLength <= 0 || col.targetLength <= 0 || row.targetLength <= 0)
                continue;
            result.patches.append({QRectF(col.sourceStart, row.sourceStart, col.sourceLength, row.sourceLength),
                                   QRectF(col.targetStart, row.targetStart, col.targetLength, row.targetLength)});
        }
    }
    return result;
}

QImage render(const Style &style, QSizeF size, int scale, QPointF *origin)
{
    scale = std::max(1, scale);
    const int reach = extent(style, scale);
    const double spread = spreadOf(style);
    // Laid out as never stretched: the whole shadow at the item's own size.
    Axis x = layoutAxis(0, style.offsetX, spread, reach, style.radius);
    Axis y = layoutAxis(0, style.offsetY, spread, reach, style.radius);
    x.drawn = size.width();
    y.drawn = size.height();
    x.end = int(std::ceil(std::max(x.drawn, x.drawn + style.offsetX + spread + reach)));
    y.end = int(std::ceil(std::max(y.drawn, y.drawn + style.offsetY + spread + reach)));
    if (origin)
        *origin = QPointF(x.start, y.start);
    return renderDrawn(style, x, y, scale);
}

} // namespace Nimbral::ShadowImage
