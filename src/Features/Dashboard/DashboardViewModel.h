#pragma once

#include "AppState.h"
#include "MetricsCenter.h"
#include "Models/HealthReport.h"
#include "Models/SystemSnapshot.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Nimbral {

// The dashboard's figures, rebuilt from the application state and its
// metrics centre whenever either publishes: the health report with its ring,
// headline and summary, the four stat cards and the recommendation cards.
class DashboardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The state whose section it changes and whose centre it reads; the
    // application's by default.
    Q_PROPERTY(Nimbral::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(int score READ score NOTIFY changed)
    Q_PROPERTY(QString levelText READ levelText NOTIFY changed)
    Q_PROPERTY(QColor levelColor READ levelColor NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    // [{ icon, title, value, subtitle, fraction, tint, detail ("usageBar",
    //    "sparkline", "none"), values, accessory }]
    Q_PROPERTY(QVariantList statCards READ statCards NOTIFY changed)
    // [{ title, detail, systemImage, color, actionTitle, actionSection }]
    Q_PROPERTY(QVariantList recommendations READ recommendations NOTIFY changed)

public:
    explicit DashboardViewModel(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);

    int score() const { return m_report.score; }
    QString levelText() const;
    QColor levelColor() const;
    QString headline() const;
    QString summary() const;
    QVariantList statCards() const { return m_statCards; }
    QVariantList recommendations() const { return m_recommendations; }

    // Opens a section by raw id ("cleanup").
    Q_INVOKABLE void go(const QString &sectionId);

    // The pure rules of the screen.
    static QString percent(double fraction);
    static QString diskSubtitle(const SystemSnapshot &snapshot);
    static QColor levelColor(HealthLevel level);
    static QString summary(int recommendationCount, qint64 reclaimable);
    static QVariantMap batteryCard(const std::optional<BatteryInfo> &battery);
    static QVariantList statCards(const SystemSnapshot &snapshot, const QList<double> &cpuHistory,
                                  const QList<double> &memHistory);

signals:
    void appStateChanged();
    void changed();

private:
    void refresh();

    QPointer<AppState> m_state;
    QPointer<MetricsCenter> m_metrics;
    QList<QMetaObject::Connection> m_connections;
    HealthReport m_report;
    qint64 m_reclaimable = 0;
    QVariantList m_statCards;
    QVariantList m_recommendations;
};

} // namespace Nimbral
