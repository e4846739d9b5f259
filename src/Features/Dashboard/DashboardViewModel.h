#pragma once

#include "AppState.h"
#include "MetricsCenter.h"
#include "Models/HealthReport.h"
#include "Models/SystemSnapshot.h"
#include "RowListModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Nimbral {

// The dashboard's figures from the application state and its metrics centre,
// refreshed once per sample or new reclaimable total: the health report with
// its ring, headline and summary, the four stat cards and the recommendation
// cards. Only figures that changed are announced.
class DashboardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The state whose section it changes and whose centre it reads; the
    // application's by default.
    Q_PROPERTY(Nimbral::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(int score READ score NOTIFY scoreChanged)
    Q_PROPERTY(QString levelText READ levelText NOTIFY levelChanged)
    Q_PROPERTY(QColor levelColor READ levelColor NOTIFY levelChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY levelChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    // Rows { icon, title, value, subtitle, fraction, tint, detail ("usageBar",
    //    "sparkline", "none"), values, accessory }
    Q_PROPERTY(Nimbral::RowListModel *statCards READ statCards CONSTANT)
    // Rows { topic, title, detail, systemImage, tone, actionTitle,
    //    actionSection }; the topic is what the advice is about, the same for
    //    its milder and graver cards (a symbol's stem: "internaldrive"); a
    //    card kept under the keys after its cause went says so
    Q_PROPERTY(Nimbral::RowListModel *recommendations READ recommendations CONSTANT)

public:
    explicit DashboardViewModel(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);

    int score() const { return m_score; }
    QString levelText() const;
    QColor levelColor() const;
    QString headline() const;
    QString summary() const { return m_summary; }
    RowListModel *statCards() { return &m_statCards; }
    RowListModel *recommendations() { return &m_recommendations; }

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
    static QVariantList recommendationCards(const QList<Recommendation> &recommendations);

signals:
    void appStateChanged();
    void scoreChanged();
    void levelChanged();
    void summaryChanged();

private:
    void refresh();

    QPointer<AppState> m_state;
    QPointer<MetricsCenter> m_metrics;
    QList<QMetaObject::Connection> m_connections;
    int m_score = 0;
    HealthLevel m_level = HealthLevel::excellent;
    QString m_summary;
    RowListModel m_statCards{{"icon", "title", "value", "subtitle", "fraction", "tint", "detail", "values", "accessory"}};
    // The symbol's role on a line of its own: the symbol scan reads the
    // other words of such a line as symbol names. A card is told apart by
    // its topic as the cards come, go and re-order: the keys stay on the
    // card they are on.
    RowListModel m_recommendations{{"topic", "title", "detail", "tone", "actionTitle", "actionSection",
                                    "systemImage"},
                                   "topic"};
};

} // namespace Nimbral
