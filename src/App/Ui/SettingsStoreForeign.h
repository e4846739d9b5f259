#pragma once

#include "Support/SettingsStore.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The process-wide settings store as the QML singleton `SettingsStore`.
struct SettingsStoreForeign {
    Q_GADGET
    QML_FOREIGN(Nimbral::SettingsStore)
    QML_NAMED_ELEMENT(SettingsStore)
    QML_SINGLETON

public:
    static SettingsStore *create(QQmlEngine *, QJSEngine *)
    {
        SettingsStore *instance = &SettingsStore::shared();
        QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
        return instance;
    }
};

} // namespace Nimbral
