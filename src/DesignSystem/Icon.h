/*
 * Declares the Icon item; its QML properties set the symbol's name, nominal size, colour and
 * optional gradient stops.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// A named system symbol drawn from the icon font, sized and coloured like
// text; with gradient colours it is filled top-leading to bottom-trailing.
class Icon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QVariantList gradient READ gradient WRITE setGradient NOTIFY gradientChanged)
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)

public:
    explicit Icon(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    // size is nominal; the implicit width and height are 1.2 times it.
    qreal size() const { return m_size; }
    void setSize(qreal size);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Holds colour values; with fewer than two of them the flat color is used.
    QVariantList gradient() const { return m_gradient; }
    void setGradient(const QVariantList &colors);
    // Depends only on the name, which is why it reuses nameChanged as its notify signal.
    bool known() const;

    void paint(QPainter *painter) override;

signals:
    void nameChanged();
    void sizeChanged();
    void colorChanged();
    void gradientChanged();

private:
    QString m_name;
    qreal m_size = 16;
    QColor m_color = Qt::white;
    QVariantList m_gradient;
};

} // namespace Nimbral
