#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace Nimbral {

// Tells the screen of a section the user just left, while it still fades
// out, that it is no longer in view: its view model's `sectionLeft()`, where
// it has one. One place for every screen, so none can miss the moment.
class LeftScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static void tell(QObject *screen);

    // Tells whether the user's attention is on the screen that holds `item`
    // (the keys there, or not in use), as it stands now: what it shows
    // counts as seen only while it is (KeptRun::attend).
    Q_INVOKABLE static void attend(QQuickItem *item);

    // A reader said the outcome shown by `item` (or its screen, the
    // outermost item around it with a view model).
    Q_INVOKABLE static void heard(QQuickItem *item);
};

} // namespace Nimbral
