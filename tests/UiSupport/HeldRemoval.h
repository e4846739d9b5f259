#pragma once

#include "Support/WorkerPools.h"

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace Nimbral::Test {

// A long removal stood in for: holds the turn of removals as `road`, on a
// thread of its own, from construction until released.
class HeldRemoval {
public:
    explicit HeldRemoval(WorkerPools::Removal road)
        : m_thread([this, road] {
              const WorkerPools::RemovalTurn turn(road);
              m_held.release();
              m_release.acquire();
          })
    {
        m_held.acquire();
    }
    ~HeldRemoval() { release(); }
    HeldRemoval(const HeldRemoval &) = delete;
    HeldRemoval &operator=(const HeldRemoval &) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_release.release();
        m_thread.join();
    }

private:
    QSemaphore m_held;
    QSemaphore m_release;
    bool m_released = false;
    std::thread m_thread;
};

// Holds a removal's worker halfway: inside the first progress report that
// falls between 30 % and 70 %, after passing it on, until released (at the
// latest when it goes). Reports after that pass through.
class MidwayHold {
public:
    using Report = std::function<void(double fraction, const QString &name)>;

    MidwayHold() = default;
    ~MidwayHold() { release(); }
    MidwayHold(const MidwayHold &) = delete;
    MidwayHold &operator=(const MidwayHold &) = delete;

    // `report`, held as said; for the worker, which may outlive this.
    Report wrap(Report report) const
    {
        return [state = m_state, report = std::move(report)](double fraction, const QString &name) {
            if (report)
                report(fraction, name);
            if (fraction >= 0.3 && fraction <= 0.7 && !state->held.exchange(true))
                state->release.acquire();
        };
    }
    // Whether the worker reached the hold.
    bool isHeld() const { return m_state->held.load(); }
    void release()
    {
        if (!m_state->released.exchange(true))
            m_state->release.release();
    }

private:
    struct State {
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        QSemaphore release;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace Nimbral::Test
