#pragma once

#include "AppState.h"
#include "MetricsCenter.h"
#include "WaitUntil.h"

#include <QMutex>
#include <QSignalSpy>

#include <memory>

namespace Nimbral::Test {

// A metrics centre over fixed figures: each `publish` makes the next sample
// the given snapshot, so tests and screenshots never read the machine.
class FakeMetrics {
public:
    explicit FakeMetrics(QList<ProcessSample> processes = {})
        : m_next(std::make_shared<SystemSnapshot>()),
          m_processes(std::make_shared<Processes>(std::move(processes)))
    {
        center = new MetricsCenter(std::make_unique<Sampler>(m_next), m_processes, {});
        state = std::make_unique<AppState>(std::nullopt, center);
    }

    // Publishes one sample; the centre's histories grow by one.
    void publish(const SystemSnapshot &snapshot)
    {
        *m_next = snapshot;
        center->refreshNow();
        ++m_published;
    }

    // Publishes the sample, a second time when the first one lists no
    // processes (every other sample does), and waits for the listing.
    bool publishAndWaitForProcesses(const SystemSnapshot &snapshot)
    {
        QSignalSpy spy(center, &MetricsCenter::processesChanged);
        publish(snapshot);
        if (m_published % 2 == 0)
            publish(snapshot);
        return spy.count() > 0 || spy.wait(Nimbral::Test::kHangGuardMs);
    }

    // The busiest processes of the listings that start from now on.
    void setProcesses(QList<ProcessSample> processes) { m_processes->set(std::move(processes)); }
    // Processes that run beside the busiest of those listings, not among them.
    void setAlsoRunning(QList<ProcessSample> processes) { m_processes->setAlsoRunning(std::move(processes)); }

    MetricsCenter *center = nullptr; // owned by the state
    std::unique_ptr<AppState> state;

private:
    struct Sampler final : SystemMetricsSampler {
        explicit Sampler(std::shared_ptr<SystemSnapshot> next) : next(std::move(next)) {}
        SystemSnapshot snapshot() override { return *next; }
        std::shared_ptr<SystemSnapshot> next;
    };
    // Listed on a worker thread.
    struct Processes final : ProcessSampler {
        explicit Processes(QList<ProcessSample> list) : list(std::move(list)) {}
        QList<ProcessSample> topProcesses(int limit) override
        {
            QMutexLocker lock(&mutex);
            return list.mid(0, limit);
        }
        ProcessListing listing(int limit) override
        {
            ProcessListing listing = ProcessSampler::listing(limit);
            QMutexLocker lock(&mutex);
            for (const ProcessSample &p : std::as_const(alsoRunning))
                listing.running.insert({p.pid, p.startTime});
            return listing;
        }
        void set(QList<ProcessSample> next)
        {
            QMutexLocker lock(&mutex);
            list = std::move(next);
        }
        void setAlsoRunning(QList<ProcessSample> next)
        {
            QMutexLocker lock(&mutex);
            alsoRunning = std::move(next);
        }
        QMutex mutex;
        QList<ProcessSample> list;
        QList<ProcessSample> alsoRunning;
    };

    std::shared_ptr<SystemSnapshot> m_next;
    qint64 m_published = 0;
    std::shared_ptr<Processes> m_processes;
};

} // namespace Nimbral::Test
