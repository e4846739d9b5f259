/*
 * Turns the cumulative CPU ticks of a process table under procRoot into percentages per interval.
 * Each listing call reads the table, compares every pid with the ticks and start time stored on
 * the previous call, and replaces the stored table while holding the mutex. Ranking runs after the
 * lock is released, on local samples only.
 */
#include "Metrics/ProcessMonitor.h"

#include <algorithm>
#include <ctime>
#include <unistd.h>

namespace Nimbral {

namespace {

qint64 monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds from an unspecified starting point; only differences between two readings are
    // used.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

ProcessMonitor::ProcessMonitor()
    : ProcessMonitor(QStringLiteral("/proc"), qint32(::getpid()), monotonicNow)
{
}

ProcessMonitor::ProcessMonitor(QString procRoot, qint32 ownPid, Clock clock)
    : m_table(std::move(procRoot))
    , m_ownPid(ownPid)
    , m_clock(std::move(clock))
{
}

ProcessListing ProcessMonitor::listing(int limit)
{
    if (limit <= 0)
        return {};

    QMutexLocker lock(&m_mutex);
    const auto entries = m_table.read();
    if (!entries)
        return {};
    const qint64 now = m_clock();
    // With no previous call, or a clock that did not advance, elapsed is 0, so every process
    // reports 0 %.
    const double elapsedSeconds = m_previousTime && now > *m_previousTime ? double(now - *m_previousTime) / 1e9 : 0.0;
    const double ticksPerSecond = double(ProcProcessTable::ticksPerSecond());

    QList<ProcessSample> samples;
    samples.reserve(entries->size());
    QHash<qint32, Previous> current;
    current.reserve(entries->size());
    ProcessListing listing;
    listing.running.reserve(entries->size());
    for (const ProcProcessTable::Entry &e : *entries) {
        double cpuPercent = 0;
        const auto previous = m_previous.constFind(e.pid);
        // A pid with another start time is a new process that reused it.
        if (elapsedSeconds > 0 && previous != m_previous.cend() && previous->startTime == e.startTime
            && e.cpuTicks > previous->cpuTicks)
            cpuPercent = double(e.cpuTicks - previous->cpuTicks) / ticksPerSecond / elapsedSeconds * 100.0;
        samples.append(ProcessSample{e.pid, e.name, cpuPercent, e.residentBytes, e.startTime});
        current.insert(e.pid, Previous{e.cpuTicks, e.startTime});
        listing.running.insert({e.pid, e.startTime});
    }
    // Replacing the table instead of merging into it drops exited processes, so it never keeps
    // stale pids.
    m_previous = std::move(current);
    m_previousTime = now;
    lock.unlock();

    listing.busiest = rank(samples, limit, m_ownPid);
    return listing;
}

QList<ProcessSample> ProcessMonitor::rank(const QList<ProcessSample> &samples, int limit, qint32 ownPid)
{
    if (limit <= 0)
        return {};
    QList<ProcessSample> result;
    result.reserve(qsizetype(limit) * 4);
    for (const ProcessSample &s : samples) {
        if (s.pid != 0 && s.pid != ownPid)
            result.append(s);
    }
    // The stable sort keeps the given order among ties, such as the all-zero figures of a priming
    // call.
    std::stable_sort(result.begin(), result.end(),
                     [](const ProcessSample &a, const ProcessSample &b) { return a.cpuPercent > b.cpuPercent; });
    if (result.size() > limit)
        result.resize(limit);
    return result;
}

} // namespace Nimbral
