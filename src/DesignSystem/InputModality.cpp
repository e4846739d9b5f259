/*
 * Keeps a single application-wide event filter that sets keyboard on a key press and clears it on
 * a pointer press, and exposes it to QML as a singleton.
 */
#include "InputModality.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>

namespace Nimbral {

InputModality::InputModality()
{
    // Without a QCoreApplication no filter is installed, so nothing changes keyboard except direct
    // calls.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputModality &InputModality::instance()
{
    // Allocated once with new. create() marks it as C++-owned, so the QML engine never deletes it.
    static InputModality *modality = new InputModality;
    return *modality;
}

InputModality *InputModality::create(QQmlEngine *, QJSEngine *)
{
    InputModality *modality = &instance();
    QQmlEngine::setObjectOwnership(modality, QQmlEngine::CppOwnership);
    return modality;
}

void InputModality::setKeyboard(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    emit keyboardChanged();
}

bool InputModality::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboard(true);
        emit keyPressed();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setKeyboard(false);
        break;
    default:
        break;
    }
    // Events are only observed: the base filter returns false, so every event still reaches its
    // target.
    return QObject::eventFilter(watched, event);
}

} // namespace Nimbral
