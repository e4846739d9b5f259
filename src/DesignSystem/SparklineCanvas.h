#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// A line over a soft gradient area for a series of fractions, on a fixed
// 0...1 scale; fewer than two values draw nothing.
class SparklineCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Sparkline)
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SparklineCanvas(QQuickItem *parent = nullptr);

    QVariantList values() const { return m_values; }
    void setValues(const QVariantList &values);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The line through the values in a w x h box, or an empty path.
    static QPainterPath linePath(const QList<double> &values, double w, double h);

    void paint(QPainter *painter) override;

signals:
    void valuesChanged();
    void colorChanged();

private:
    QVariantList m_values;
    QColor m_color = Qt::white;
};

} // namespace Nimbral
