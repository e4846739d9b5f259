#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace Nimbral {

// Tab follows the order of an item's children. QML cannot reorder them, yet a
// list's header is made after its first rows; this puts it back in front.
class FocusChain : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Moves `item` right before `sibling` among their parent's children; false
    // when they are not siblings.
    Q_INVOKABLE static bool placeBefore(QQuickItem *item, QQuickItem *sibling);
    Q_INVOKABLE static bool placeAfter(QQuickItem *item, QQuickItem *sibling);
};

} // namespace Nimbral
