#pragma once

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

// The performance screen's figures from the metrics centre, refreshed once
// per sample: the three gauges, the CPU history, per-core bars and load, the
// memory make-up and pressure, thermal state, uptime, battery rows and the
// busiest processes. Only figures that changed are announced.
class PerformanceViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Nimbral::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // Rows { title, fraction, percent, color, caption, systemImage } x 3
    Q_PROPERTY(Nimbral::RowListModel *gauges READ gauges CONSTANT)
    Q_PROPERTY(QString cpuTrailing READ cpuTrailing NOTIFY cpuTrailingChanged)
    Q_PROPERTY(QVariantList cpuHistory READ cpuHistory NOTIFY cpuHistoryChanged)
    // Rows { fraction, color }, core 0 first
    Q_PROPERTY(Nimbral::RowListModel *perCore READ perCore CONSTANT)
    // Rows { label, value } for 1, 5 and 15 minutes
    Q_PROPERTY(Nimbral::RowListModel *loads READ loads CONSTANT)
    Q_PROPERTY(QString memoryUsed READ memoryUsed NOTIFY memoryUsedChanged)
    // Rows { label, bytes, color, share }: app, wired, compressed, free
    Q_PROPERTY(Nimbral::RowListModel *memorySegments READ memorySegments CONSTANT)
    Q_PROPERTY(QString pressureText READ pressureText NOTIFY pressureTextChanged)
    Q_PROPERTY(QColor pressureColor READ pressureColor NOTIFY pressureColorChanged)
    Q_PROPERTY(double pressureFraction READ pressureFraction NOTIFY pressureFractionChanged)
    Q_PROPERTY(QString thermalText READ thermalText NOTIFY thermalChanged)
    Q_PROPERTY(QColor thermalColor READ thermalColor NOTIFY thermalChanged)
    Q_PROPERTY(QString uptimeText READ uptimeText NOTIFY uptimeTextChanged)
    // Rows { title, systemImage, value, color, plug }; none without a battery
    Q_PROPERTY(Nimbral::RowListModel *batteryRows READ batteryRows CONSTANT)
    // Rows { process, pid, startTime, name, cpuFraction, cpuColor, cpuText, memoryText,
    // ended }, busiest first: a row's rank is its place. `process` is the pid
    // with its start time; `ended` marks a row kept under the keys after its
    // process ended
    Q_PROPERTY(Nimbral::RowListModel *processes READ processes CONSTANT)
    Q_PROPERTY(bool hasProcesses READ hasProcesses NOTIFY hasProcessesChanged)

public:
    explicit PerformanceViewModel(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);

    RowListModel *gauges() { return &m_gauges; }
    QString cpuTrailing() const { return m_cpuTrailing; }
    QVariantList cpuHistory() const { return m_cpuHistory; }
    RowListModel *perCore() { return &m_perCore; }
    RowListModel *loads() { return &m_loads; }
    QString memoryUsed() const { return m_memoryUsed; }
    RowListModel *memorySegments() { return &m_memorySegments; }
    QString pressureText() const { return m_pressureText; }
    QColor pressureColor() const { return m_pressureColor; }
    double pressureFraction() const { return m_pressureFraction; }
    QString thermalText() const;
    QColor thermalColor() const { return thermalColor(m_thermal); }
    QString uptimeText() const { return m_uptimeText; }
    RowListModel *batteryRows() { return &m_batteryRows; }
    RowListModel *processes() { return &m_processes; }
    bool hasProcesses() const { return m_processes.count() > 0; }

    // The pure rules of the screen.
    static QString diskCaption(const SystemSnapshot &snapshot);
    static QVariantList gauges(const SystemSnapshot &snapshot);
    // The CPU history as drawn: a flat line before the first sample.
    static QVariantList cpuHistory(const QList<double> &history);
    static QVariantList perCore(const SystemSnapshot &snapshot);
    static QVariantList loads(const SystemSnapshot &snapshot);
    static QVariantList memorySegments(const MemoryBreakdown &memory);
    static QColor thermalColor(ThermalLevel level);
    static QColor chargeColor(const BatteryInfo &battery);
    static QVariantList batteryRows(const std::optional<BatteryInfo> &battery);
    static QVariantList processRows(const QList<ProcessSample> &processes);

signals:
    void appStateChanged();
    void cpuTrailingChanged();
    void cpuHistoryChanged();
    void memoryUsedChanged();
    void pressureTextChanged();
    void pressureColorChanged();
    void pressureFractionChanged();
    void thermalChanged();
    void uptimeTextChanged();
    void hasProcessesChanged();

private:
    void refresh();
    void refreshProcesses();

    QPointer<AppState> m_state;
    QPointer<MetricsCenter> m_metrics;
    QList<QMetaObject::Connection> m_connections;
    QString m_cpuTrailing;
    QVariantList m_cpuHistory;
    QString m_memoryUsed;
    QString m_pressureText;
    QColor m_pressureColor;
    double m_pressureFraction = 0;
    ThermalLevel m_thermal = ThermalLevel::nominal;
    QString m_uptimeText;
    // The symbol's role on a line of its own: the symbol scan reads the
    // other words of such a line as symbol names.
    RowListModel m_gauges{{"title", "fraction", "percent", "color", "caption",
                           "systemImage"}};
    RowListModel m_perCore{{"fraction", "color"}};
    RowListModel m_loads{{"label", "value"}};
    RowListModel m_memorySegments{{"label", "bytes", "color", "share"}};
    RowListModel m_batteryRows{{"title", "value", "color", "plug",
                                "systemImage"}};
    // A process keeps its row while it stays among the busiest: the keys
    // stay on it as it changes rank. A new process that takes the pid of one
    // that ended is another process, with a row of its own.
    RowListModel m_processes{
        {"process", "pid", "startTime", "name", "cpuFraction", "cpuColor", "cpuText", "memoryText", "ended"}, "process"};
};

} // namespace Nimbral
