#pragma once

#include "AppPalette.h"
#include "AppState.h"
#include "MetricsCenter.h"
#include "Models/SystemSnapshot.h"
#include "RowListModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The tray panel's health strip (disk, memory and CPU from the latest
// snapshot) and its colours: the panel is dark in every theme, so a light
// theme lends it only its accents.
class MenuBarViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Nimbral::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // Rows { label, value, fraction, color } for disk, memory and CPU
    Q_PROPERTY(Nimbral::RowListModel *stats READ stats CONSTANT)
    Q_PROPERTY(Nimbral::AppPalette palette READ palette CONSTANT)

public:
    explicit MenuBarViewModel(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    RowListModel *stats() { return &m_stats; }
    AppPalette palette() const { return panelPalette(currentPalette()); }

    // Starts the centre's sampling; a running centre is left as it is.
    Q_INVOKABLE void startSampling();

    static QVariantList stats(const SystemSnapshot &snapshot);
    static AppPalette panelPalette(const AppPalette &current);

signals:
    void appStateChanged();

private:
    static const AppPalette &currentPalette();
    void refresh();

    QPointer<AppState> m_state;
    QPointer<MetricsCenter> m_metrics;
    QMetaObject::Connection m_connection;
    RowListModel m_stats{{"label", "value", "fraction", "color"}};
};

} // namespace Nimbral
