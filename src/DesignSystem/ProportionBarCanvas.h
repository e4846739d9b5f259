#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// Shares of a whole side by side in one capsule: each segment as wide as its
// share of the bar (at least 2), 2 apart, in its own colour, faint unless it
// is marked selected. Painted, so it needs no shader effects.
class ProportionBarCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProportionBar)
    // Each entry {color, fraction, selected}, left to right.
    Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY segmentsChanged)

public:
    explicit ProportionBarCanvas(QQuickItem *parent = nullptr);

    QVariantList segments() const { return m_segments; }
    void setSegments(const QVariantList &segments);

    // The segments' rectangles in a w x h bar, before the capsule cut; a
    // share that is not a finite number counts as 0.
    static QList<QRectF> segmentRects(const QList<double> &fractions, double w, double h);

    void paint(QPainter *painter) override;

signals:
    void segmentsChanged();

private:
    QVariantList m_segments;
};

} // namespace Nimbral
