#pragma once

#include "Metrics/ProcessSampler.h"
#include "Platform/ProcProcessTable.h"

#include <QHash>
#include <QMutex>

#include <functional>
#include <optional>

namespace Nimbral {

// Lists the busiest processes by their current CPU use: the CPU time each
// process gained since the previous call, over the time that passed. The
// first call only primes the figures and reports 0 for every process.
// Safe to call from any thread; overlapping calls take turns.
class ProcessMonitor final : public ProcessSampler {
public:
    // Monotonic nanoseconds; tests pass their own clock.
    using Clock = std::function<qint64()>;

    ProcessMonitor();
    ProcessMonitor(QString procRoot, qint32 ownPid, Clock clock);

    QList<ProcessSample> topProcesses(int limit) override { return listing(limit).busiest; }
    ProcessListing listing(int limit) override;
    bool needsPriming() const override { return true; }

    // Leaves out pid 0 and our own process, orders by CPU (highest first,
    // ties in the order given) and keeps the first `limit`.
    static QList<ProcessSample> rank(const QList<ProcessSample> &samples, int limit, qint32 ownPid);

private:
    struct Previous {
        quint64 cpuTicks = 0;
        quint64 startTime = 0;
    };

    ProcProcessTable m_table;
    qint32 m_ownPid;
    Clock m_clock;

    QMutex m_mutex;
    QHash<qint32, Previous> m_previous;
    std::optional<qint64> m_previousTime;
};

} // namespace Nimbral
