#pragma once

#include "AppState.h"
#include "MetricsCenter.h"
#include "Models/SystemSnapshot.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The busiest processes as rows ready to draw, busiest first.
class PerformanceProcessModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the performance view model")

public:
    enum Role { rank = Qt::UserRole + 1, name, cpuFraction, cpuColor, cpuText, memoryText };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setProcesses(const QList<ProcessSample> &processes);

private:
    QList<ProcessSample> m_rows;
};

// The performance screen's figures from the metrics centre: the three
// gauges, the CPU history, per-core bars and load, the memory make-up and
// pressure, thermal state, uptime, battery rows and the busiest processes.
class PerformanceViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Nimbral::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // [{ title, fraction, percent, color, caption, systemImage }] x 3
    Q_PROPERTY(QVariantList gauges READ gauges NOTIFY changed)
    Q_PROPERTY(QString cpuTrailing READ cpuTrailing NOTIFY changed)
    Q_PROPERTY(QVariantList cpuHistory READ cpuHistory NOTIFY changed)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY changed)
    // [{ fraction, color }], core 0 first
    Q_PROPERTY(QVariantList perCore READ perCore NOTIFY changed)
    // [{ label, value }] for 1, 5 and 15 minutes
    Q_PROPERTY(QVariantList loads READ loads NOTIFY changed)
    Q_PROPERTY(QString memoryUsed READ memoryUsed NOTIFY changed)
    // [{ label, bytes, color, share }] app, wired, compressed, free
    Q_PROPERTY(QVariantList memorySegments READ memorySegments NOTIFY changed)
    Q_PROPERTY(QString pressureText READ pressureText NOTIFY changed)
    Q_PROPERTY(QColor pressureColor READ pressureColor NOTIFY changed)
    Q_PROPERTY(double pressureFraction READ pressureFraction NOTIFY changed)
    Q_PROPERTY(QString thermalText READ thermalText NOTIFY changed)
    Q_PROPERTY(QColor thermalColor READ thermalColor NOTIFY changed)
    Q_PROPERTY(QString uptimeText READ uptimeText NOTIFY changed)
    // [{ title, systemImage, value, color, plug }]; empty without a battery
    Q_PROPERTY(QVariantList batteryRows READ batteryRows NOTIFY changed)
    Q_PROPERTY(Nimbral::PerformanceProcessModel *processes READ processes CONSTANT)
    Q_PROPERTY(bool hasProcesses READ hasProcesses NOTIFY processesChanged)

public:
    explicit PerformanceViewModel(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);

    QVariantList gauges() const { return m_gauges; }
    QString cpuTrailing() const;
    QVariantList cpuHistory() const;
    int historyCount() const { return int(m_history.size()); }
    QVariantList perCore() const;
    QVariantList loads() const;
    QString memoryUsed() const;
    QVariantList memorySegments() const { return memorySegments(m_snapshot.memory); }
    QString pressureText() const;
    QColor pressureColor() const;
    double pressureFraction() const;
    QString thermalText() const;
    QColor thermalColor() const { return thermalColor(m_snapshot.thermal); }
    QString uptimeText() const;
    QVariantList batteryRows() const { return batteryRows(m_snapshot.battery); }
    PerformanceProcessModel *processes() { return &m_processes; }
    bool hasProcesses() const { return m_processes.rowCount() > 0; }

    // The pure rules of the screen.
    static QString diskCaption(const SystemSnapshot &snapshot);
    static QVariantList gauges(const SystemSnapshot &snapshot);
    static QVariantList memorySegments(const MemoryBreakdown &memory);
    static QColor thermalColor(ThermalLevel level);
    static QColor chargeColor(const BatteryInfo &battery);
    static QVariantList batteryRows(const std::optional<BatteryInfo> &battery);

signals:
    void appStateChanged();
    void changed();
    void processesChanged();

private:
    void refresh();
    void refreshProcesses();

    QPointer<AppState> m_state;
    QPointer<MetricsCenter> m_metrics;
    QList<QMetaObject::Connection> m_connections;
    SystemSnapshot m_snapshot;
    QList<double> m_history;
    QVariantList m_gauges;
    PerformanceProcessModel m_processes;
};

} // namespace Nimbral
