#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Nimbral {

// Whether the person is driving the app from the keyboard right now: set by
// any key press, cleared by any pointer press. Focus rings show only while it
// is set, so a click never leaves a ring behind.
class InputModality : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

public:
    static InputModality &instance();
    static InputModality *create(QQmlEngine *, QJSEngine *);

    bool keyboard() const { return m_keyboard; }
    void setKeyboard(bool keyboard);

signals:
    void keyboardChanged();
    // A key was pressed in the app, before anything handled it.
    void keyPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InputModality();
    bool m_keyboard = false;
};

} // namespace Nimbral
