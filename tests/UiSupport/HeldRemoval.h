#pragma once

#include "Support/WorkerPools.h"

#include <QSemaphore>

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

} // namespace Nimbral::Test
