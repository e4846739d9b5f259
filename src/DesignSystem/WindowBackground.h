#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The painted window background: the palette's vertical gradient with three
// soft glows. Radial falloffs stand in for the blurred circles.
class WindowBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WindowBackground(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

} // namespace Nimbral
