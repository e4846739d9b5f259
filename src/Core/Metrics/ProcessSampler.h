#pragma once

#include "Models/ProcessSample.h"

#include <QList>

namespace Nimbral {

// Lists the busiest processes. `ProcessMonitor` reads the real system;
// tests of its callers put a fake in its place.
class ProcessSampler {
public:
    virtual ~ProcessSampler() = default;

    // At most `limit` samples, busiest first; empty when `limit` <= 0.
    // Blocks while it reads, so callers run it off the GUI thread.
    virtual QList<ProcessSample> topProcesses(int limit) = 0;

    // Whether the first listing only primes the figures (every process at
    // 0 %) and is not worth showing.
    virtual bool needsPriming() const { return false; }
};

} // namespace Nimbral
