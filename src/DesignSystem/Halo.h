#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// A soft round light behind an emblem: the colour at the item's centre,
// fading towards nothing at `radius`, within the circle the item holds. Painted, so every scene-graph backend
// draws it.
class Halo : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)

public:
    explicit Halo(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &v);
    double radius() const { return m_radius; }
    void setRadius(double v);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    QColor m_color = Qt::white;
    double m_radius = 100;
};

} // namespace Nimbral
