#pragma once

#include <QByteArray>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QQuickWindow;
class QJSEngine;

namespace Nimbral {

// Whether the file and folder pickers can be built, as the QML singleton
// `Pickers`. Qt's own pickers load their QML on first open and crash when a
// module they import is missing, so the screens ask first and show a notice
// instead. The answer is worked out once per engine.
class PickerSupport : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Pickers)
    QML_SINGLETON

public:
    explicit PickerSupport(QQmlEngine *engine, QObject *parent = nullptr);
    static PickerSupport *create(QQmlEngine *engine, QJSEngine *);

    Q_INVOKABLE bool available();
    // Gives the open pickers of `window` a path bar that reads in every
    // theme: Qt draws its background white whatever the palette, under
    // path buttons in the window's text colour (white in the dark themes).
    Q_INVOKABLE void fitLook(QQuickWindow *window);

    // QML compiled instead of the pickers' own files when set; a test sets
    // one that cannot load.
    static QByteArray probeSource();
    static void setProbeSource(const QByteArray &source);

private:
    QQmlEngine *m_engine;
    std::optional<bool> m_available;
};

} // namespace Nimbral
