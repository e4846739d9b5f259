#pragma once

#include "Metrics/ProcessSampler.h"
#include "Metrics/SystemMetricsSampler.h"
#include "Models/ProcessSample.h"
#include "Models/SystemSnapshot.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QTimer;

namespace Nimbral {

// The single live source of system figures for the interface. While running
// it takes a snapshot every two seconds on the main thread, keeps the last
// 60 CPU and memory-pressure values, hands each snapshot to the alert rules
// and refreshes the busiest processes on every other sample, off the main
// thread. Owned by the application state.
class MetricsCenter final : public QObject
{
    Q_OBJECT
    // A sample changes the snapshot and both histories at once.
    Q_PROPERTY(Nimbral::SystemSnapshot snapshot READ snapshot NOTIFY sampleTaken)
    Q_PROPERTY(QList<Nimbral::ProcessSample> processes READ processes NOTIFY processesChanged)
    Q_PROPERTY(QList<double> cpuHistory READ cpuHistory NOTIFY sampleTaken)
    Q_PROPERTY(QList<double> memHistory READ memHistory NOTIFY sampleTaken)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    using AlertRules = std::function<void(const SystemSnapshot &)>;

    static constexpr int intervalMs = 2000;
    static constexpr qsizetype historyLimit = 60;
    static constexpr int processLimit = 8;

    // The centre of the application: the system's own sampler and process
    // lister, and the alert rules with the shared settings and notifications.
    explicit MetricsCenter(QObject *parent = nullptr);
    // A centre over the given sources; `alerts` receives every snapshot.
    MetricsCenter(std::unique_ptr<SystemMetricsSampler> sampler, std::shared_ptr<ProcessSampler> processes,
                  AlertRules alerts, QObject *parent = nullptr);
    ~MetricsCenter() override;

    SystemSnapshot snapshot() const { return m_snapshot; }
    QList<ProcessSample> processes() const { return m_processes; }
    // Whether the process ran at the last listing, busy or not.
    bool ran(qint32 pid, quint64 startTime) const { return m_running.contains({pid, startTime}); }
    QList<double> cpuHistory() const { return m_cpuHistory; }
    QList<double> memHistory() const { return m_memHistory; }
    bool isRunning() const { return m_timer != nullptr; }

    // Begins sampling with one sample at once; does nothing while running.
    Q_INVOKABLE void start();
    // Ends sampling; everything published so far is kept.
    Q_INVOKABLE void stop();
    // Takes and publishes one sample now.
    Q_INVOKABLE void refreshNow();

signals:
    // Once per sample, when the snapshot and the histories are all updated:
    // observers refresh once, never from a half-published sample.
    void sampleTaken();
    void processesChanged();
    void runningChanged();

private:
    void refreshProcesses();
    static void appendToHistory(QList<double> &history, double value);

    std::unique_ptr<SystemMetricsSampler> m_sampler;
    // Shared with a process listing in flight, which may outlive the centre.
    std::shared_ptr<ProcessSampler> m_processSampler;
    AlertRules m_alerts;
    SystemSnapshot m_snapshot;
    QList<ProcessSample> m_processes;
    QSet<ProcessIdentity> m_running;
    QList<double> m_cpuHistory;
    QList<double> m_memHistory;
    QTimer *m_timer = nullptr;
    qint64 m_tick = 0;
    bool m_processRefreshRunning = false;
    int m_processListings = 0;
};

} // namespace Nimbral
