/*
 * Paints a horizontal bar for QML from a list of segment maps, each read for "fraction", "color"
 * and "selected". The fractions become rectangles laid left to right. These are clipped to a
 * capsule with fully rounded ends, and each segment is filled in its colour, faded when not
 * selected.
 */
#include "ProportionBarCanvas.h"

#include "PaintedProperty.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Nimbral {

namespace {
constexpr double kGap = 2.0;
constexpr double kMinWidth = 2.0;
constexpr double kFaint = 0.25;
} // namespace

ProportionBarCanvas::ProportionBarCanvas(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ProportionBarCanvas::setSegments(const QVariantList &segments)
{
    setPainted(this, m_segments, segments, &ProportionBarCanvas::segmentsChanged);
}

QList<QRectF> ProportionBarCanvas::segmentRects(const QList<double> &fractions, double w, double h)
{
    QList<QRectF> rects;
    double x = 0.0;
    for (const double fraction : fractions) {
        const double share = std::isfinite(fraction) ? fraction : 0.0;
        // A zero or non-finite fraction still shows a 2-wide sliver; gaps and minimum widths can
        // push past w. Example: 0.5 and 0.5 at w 100 give widths 50 at x 0 and x 52, ending at
        // 102.
        const double width = std::max(w * share, kMinWidth);
        rects.append(QRectF(x, 0.0, width, h));
        x += width + kGap;
    }
    return rects;
}

void ProportionBarCanvas::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    QList<double> fractions;
    for (const QVariant &segment : m_segments)
        fractions.append(segment.toMap().value(QStringLiteral("fraction")).toDouble());
    const QList<QRectF> rects = segmentRects(fractions, w, h);

    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
    // The clip, set before any fill, rounds off both ends and cuts any overflow at w.
    painter->setClipPath(capsule);
    painter->setPen(Qt::NoPen);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QVariantMap segment = m_segments.at(i).toMap();
        QColor color = segment.value(QStringLiteral("color")).value<QColor>();
        if (!segment.value(QStringLiteral("selected")).toBool())
            color.setAlphaF(color.alphaF() * kFaint);
        painter->fillRect(rects.at(i), color);
    }
}

} // namespace Nimbral
