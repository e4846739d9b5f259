#pragma once

#include "ShadowImage.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// A soft shadow or glow around the rounded rectangle this item covers, drawn
// from a cached image rather than a shader, so it looks the same under every
// scene-graph backend and costs nothing while nothing over it changes. It
// reaches outside the item by the blur and the offset.
class SoftShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(double spread READ spread WRITE setSpread NOTIFY changed)
    Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
    Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // Drawn outside the rectangle only, never under a translucent fill.
    Q_PROPERTY(bool hollow READ hollow WRITE setHollow NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    double radius() const { return m_style.radius; }
    void setRadius(double v) { set(m_style.radius, v); }
    double blur() const { return m_style.blur; }
    void setBlur(double v) { set(m_style.blur, v); }
    double spread() const { return m_style.spread; }
    void setSpread(double v) { set(m_style.spread, v); }
    double offsetX() const { return m_style.offsetX; }
    void setOffsetX(double v) { set(m_style.offsetX, v); }
    double offsetY() const { return m_style.offsetY; }
    void setOffsetY(double v) { set(m_style.offsetY, v); }
    QColor color() const { return m_style.color; }
    void setColor(const QColor &v) { set(m_style.color, v); }
    bool hollow() const { return m_style.hollow; }
    void setHollow(bool v) { set(m_style.hollow, v); }

signals:
    void changed();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    template <typename T> void set(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        emit changed();
        polish();
    }

    ShadowImage::Style m_style;
    // Made on the GUI thread in the polish step, read while it is blocked.
    ShadowImage::NinePatch m_patch;
    qint64 m_imageKey = 0;
};

} // namespace Nimbral
