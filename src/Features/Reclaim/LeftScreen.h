#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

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
};

} // namespace Nimbral
