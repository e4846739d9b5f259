/*
 * Registers the shared Localizer for QML with no wrapper type: create hands every engine the same
 * process-wide instance, marked C++-owned so no engine deletes it.
 */
#pragma once

#include "Support/Localizer.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The process-wide localiser as the QML singleton `Localizer`.
struct LocalizerForeign {
    Q_GADGET
    QML_FOREIGN(Nimbral::Localizer)
    QML_NAMED_ELEMENT(Localizer)
    QML_SINGLETON

public:
    static Localizer *create(QQmlEngine *, QJSEngine *)
    {
        Localizer *instance = &Localizer::shared();
        QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
        return instance;
    }
};

} // namespace Nimbral
