#pragma once

#include "KeptRun.h"

#include <QAnimationDriver>

namespace Nimbral::Test {

// The animations' clock, moved only by the test: a fade stands still between
// steps, so something can be made to happen at a chosen moment of it.
class SteppedAnimations : public QAnimationDriver {
public:
    static constexpr int frameMs = 16;

    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    SteppedAnimations(const SteppedAnimations &) = delete;
    SteppedAnimations &operator=(const SteppedAnimations &) = delete;

    qint64 elapsed() const override { return m_ms; }
    // Moves the clock on by `ms`, a frame at a time.
    void step(int ms = frameMs)
    {
        for (int done = 0; done < ms; done += frameMs) {
            m_ms += std::min(frameMs, ms - done);
            advance();
        }
    }

private:
    qint64 m_ms = 0;
};

// The clock by which a kept run tells how long a screen showed its outcome,
// moved only by the test.
class SteppedOutcomeClock {
public:
    SteppedOutcomeClock()
    {
        KeptRun::setClock([this] { return m_ms; });
    }
    ~SteppedOutcomeClock() { KeptRun::setClock({}); }
    SteppedOutcomeClock(const SteppedOutcomeClock &) = delete;
    SteppedOutcomeClock &operator=(const SteppedOutcomeClock &) = delete;

    void step(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms = 0;
};

} // namespace Nimbral::Test
