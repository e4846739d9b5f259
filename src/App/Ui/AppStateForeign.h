#pragma once

#include "AppShell.h"
#include "AppState.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The one application state as the QML singleton `AppState`.
struct AppStateForeign {
    Q_GADGET
    QML_FOREIGN(Nimbral::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON

public:
    static AppState *create(QQmlEngine *, QJSEngine *)
    {
        AppState *state = &AppShell::instance().state();
        QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
        return state;
    }
};

// Its metrics centre as the QML singleton `MetricsCenter`.
struct MetricsCenterForeign {
    Q_GADGET
    QML_FOREIGN(Nimbral::MetricsCenter)
    QML_NAMED_ELEMENT(MetricsCenter)
    QML_SINGLETON

public:
    static MetricsCenter *create(QQmlEngine *, QJSEngine *)
    {
        MetricsCenter *metrics = AppShell::instance().state().metrics();
        QQmlEngine::setObjectOwnership(metrics, QQmlEngine::CppOwnership);
        return metrics;
    }
};

} // namespace Nimbral
