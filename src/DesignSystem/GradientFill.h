#pragma once

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// A rounded rectangle (a capsule when the radius is half the height) filled
// with a linear gradient in any direction, top-leading to bottom-trailing by
// default; QtQuick's Rectangle only knows vertical and horizontal ones.
class GradientFill : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QPointF start READ start WRITE setStart NOTIFY changed)
    Q_PROPERTY(QPointF end READ end WRITE setEnd NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)

public:
    explicit GradientFill(QQuickItem *parent = nullptr);

    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList &v);
    double radius() const { return m_radius; }
    void setRadius(double v);
    QPointF start() const { return m_start; }
    void setStart(QPointF v);
    QPointF end() const { return m_end; }
    void setEnd(QPointF v);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &v);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double v);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    QVariantList m_colors;
    double m_radius = 0;
    QPointF m_start{0, 0};
    QPointF m_end{1, 1};
    QColor m_borderColor = Qt::transparent;
    double m_borderWidth = 0;
};

} // namespace Nimbral
