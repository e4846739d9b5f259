#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// Paints the brand mark centred in the item; the item is larger than the
// mark so the shadows and glows are not cut. AppLogo.qml sizes it.
class AppLogoCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal logoSize READ logoSize WRITE setLogoSize NOTIFY logoSizeChanged)
    Q_PROPERTY(QColor glow READ glow WRITE setGlow NOTIFY glowChanged)

public:
    explicit AppLogoCanvas(QQuickItem *parent = nullptr);

    qreal logoSize() const { return m_size; }
    void setLogoSize(qreal size);
    QColor glow() const { return m_glow; }
    void setGlow(const QColor &glow);

    void paint(QPainter *painter) override;

signals:
    void logoSizeChanged();
    void glowChanged();

private:
    qreal m_size = 34;
    QColor m_glow;
};

} // namespace Nimbral
