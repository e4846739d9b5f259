#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace Nimbral {

// Tab follows the order of an item's children. QML cannot reorder them, yet a
// list's header is made after its first rows; this puts it back in front.
// And where the keys go when what held them is rebuilt or replaced.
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

    // Whether `item` is `ancestor` or lies inside it.
    Q_INVOKABLE static bool holds(QQuickItem *ancestor, QQuickItem *item);
    // The first control Tab reaches inside `item`; null when none is there.
    Q_INVOKABLE static QQuickItem *firstStop(QQuickItem *item);

    // Where the shown, enabled `item` sits under `root`, so that the same
    // control of a `root` made again from the same files is found: its
    // object name, those of its named ancestors, and which of the items
    // alike it is. Empty when `item` is not such an item under `root`.
    Q_INVOKABLE static QVariantMap placeOf(QQuickItem *root, QQuickItem *item);
    // The shown, enabled item at `place` under `root`, if one is there.
    Q_INVOKABLE static QQuickItem *itemAt(QQuickItem *root, const QVariantMap &place);
};

} // namespace Nimbral
