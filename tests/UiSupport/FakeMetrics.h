#pragma once

#include "AppState.h"
#include "MetricsCenter.h"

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
    }

    // Publishes one sample and waits for the process list it starts.
    bool publishAndWaitForProcesses(const SystemSnapshot &snapshot)
    {
        QSignalSpy spy(center, &MetricsCenter::processesChanged);
        publish(snapshot);
        return spy.count() > 0 || spy.wait(5000);
    }

    MetricsCenter *center = nullptr; // owned by the state
    std::unique_ptr<AppState> state;

private:
    struct Sampler final : SystemMetricsSampler {
        explicit Sampler(std::shared_ptr<SystemSnapshot> next) : next(std::move(next)) {}
        SystemSnapshot snapshot() override { return *next; }
        std::shared_ptr<SystemSnapshot> next;
    };
    struct Processes final : ProcessSampler {
        explicit Processes(QList<ProcessSample> list) : list(std::move(list)) {}
        QList<ProcessSample> topProcesses(int limit) override { return list.mid(0, limit); }
        const QList<ProcessSample> list;
    };

    std::shared_ptr<SystemSnapshot> m_next;
    std::shared_ptr<Processes> m_processes;
};

} // namespace Nimbral::Test
