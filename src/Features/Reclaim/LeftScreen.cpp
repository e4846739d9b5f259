#include "LeftScreen.h"

#include <QMetaObject>
#include <QVariant>

namespace Nimbral {

void LeftScreen::tell(QObject *screen)
{
    if (!screen)
        return;
    auto *vm = screen->property("vm").value<QObject *>();
    if (vm && vm->metaObject()->indexOfMethod("sectionLeft()") >= 0)
        QMetaObject::invokeMethod(vm, "sectionLeft", Qt::DirectConnection);
}

} // namespace Nimbral
