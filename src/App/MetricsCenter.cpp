#include "MetricsCenter.h"

#include "Metrics/ProcessMonitor.h"
#include "Metrics/SystemMetrics.h"
#include "Support/AlertCenter.h"

#include <QTimer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace Nimbral {

MetricsCenter::MetricsCenter(QObject *parent)
    : MetricsCenter(std::make_unique<SystemMetrics>(), std::make_shared<ProcessMonitor>(),
                    [](const SystemSnapshot &snapshot) { AlertCenter::evaluate(snapshot); }, parent)
{
}

MetricsCenter::MetricsCenter(std::unique_ptr<SystemMetricsSampler> sampler, std::shared_ptr<ProcessSampler> processes,
                             AlertRules alerts, QObject *parent)
    : QObject(parent)
    , m_sampler(std::move(sampler))
    , m_processSampler(std::move(processes))
    , m_alerts(std::move(alerts))
{
}

MetricsCenter::~MetricsCenter() = default;

void MetricsCenter::start()
{
    if (m_timer)
        return;
    refreshNow();
    // A child of the centre: it dies with it, so a firing never outlives it.
    m_timer = new QTimer(this);
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &MetricsCenter::refreshNow);
    m_timer->start();
    emit runningChanged();
}

void MetricsCenter::stop()
{
    if (!m_timer)
        return;
    delete m_timer;
    m_timer = nullptr;
    emit runningChanged();
}

void MetricsCenter::refreshNow()
{
    m_snapshot = m_sampler->snapshot();
    appendToHistory(m_cpuHistory, m_snapshot.cpuUsage);
    appendToHistory(m_memHistory, m_snapshot.memoryPressure);
    emit sampleTaken();
    if (m_alerts)
        m_alerts(m_snapshot);
    ++m_tick;
    // While a priming lister has shown nothing yet, the next sample asks again.
    if (m_tick % 2 == 1 || (m_processSampler->needsPriming() && m_processListings < 2))
        refreshProcesses();
}

void MetricsCenter::refreshProcesses()
{
    // A slow listing is not joined by another: on a struggling system they
    // would otherwise pile up every four seconds.
    if (m_processRefreshRunning)
        return;
    m_processRefreshRunning = true;
    // The worker holds the lister, never the centre. The result comes back
    // through a watcher the centre owns: unlike a continuation with a context
    // object, a watcher is detached safely when the centre goes while the
    // listing still runs.
    std::shared_ptr<ProcessSampler> sampler = m_processSampler;
    auto *watcher = new QFutureWatcher<ProcessListing>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_processRefreshRunning = false;
        // A priming lister's first listing reads 0 % for every process, in id
        // order: no list of the busiest. Until the second comes, the screen
        // shows that the list is loading.
        if (++m_processListings == 1 && m_processSampler->needsPriming())
            return;
        ProcessListing listing = watcher->result();
        m_processes = std::move(listing.busiest);
        m_running = std::move(listing.running);
        emit processesChanged();
    });
    watcher->setFuture(QtConcurrent::run([sampler] { return sampler->listing(processLimit); }));
}

void MetricsCenter::appendToHistory(QList<double> &history, double value)
{
    history.append(value);
    if (history.size() > historyLimit)
        history.remove(0, history.size() - historyLimit);
}

} // namespace Nimbral
