#pragma once

#include "Models/SystemSnapshot.h"

namespace Nimbral {

// Takes one sample of the machine. `SystemMetrics` reads the real system;
// tests of its callers put a fake in its place.
class SystemMetricsSampler {
public:
    virtual ~SystemMetricsSampler() = default;

    // Never fails: what cannot be read becomes 0, empty or absent.
    // CPU use is measured since the previous call on the same sampler.
    virtual SystemSnapshot snapshot() = 0;
};

} // namespace Nimbral
