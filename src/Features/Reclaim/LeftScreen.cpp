/*
 * Finds a screen's view model through the screen's "vm" property and passes it on. When the screen
 * is left, it calls sectionLeft(). For the screen that holds an item, it tells KeptRun whether
 * that screen has the user's attention or what a reader said.
 */
#include "LeftScreen.h"

#include "KeptRun.h"
#include "ScreenReader.h"

#include <QMetaObject>
#include <QQuickItem>
#include <QVariant>

namespace Nimbral {

void LeftScreen::tell(QObject *screen)
{
    if (!screen)
        return;
    auto *vm = screen->property("vm").value<QObject *>();
    // The method is looked up first, so a view model without sectionLeft() is skipped rather than
    // called. The call runs at once on this thread.
    if (vm && vm->metaObject()->indexOfMethod("sectionLeft()") >= 0)
        QMetaObject::invokeMethod(vm, "sectionLeft", Qt::DirectConnection);
}

void LeftScreen::attend(QQuickItem *item)
{
    // The item's own screen, found by ScreenReader. If there is none, or it has no view model,
    // nothing is told.
    QQuickItem *screen = ScreenReader::screenOf(item);
    if (auto *vm = screen ? screen->property("vm").value<QObject *>() : nullptr)
        KeptRun::attend(vm, !ScreenReader::keysAway(screen));
}

void LeftScreen::heard(QQuickItem *item)
{
    QQuickItem *screen = ScreenReader::screenOf(item);
    if (auto *vm = screen ? screen->property("vm").value<QObject *>() : nullptr)
        KeptRun::heardOn(vm);
}

} // namespace Nimbral
