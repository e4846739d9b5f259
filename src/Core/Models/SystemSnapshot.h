#pragma once

#include "Models/BatteryInfo.h"
#include "Models/MemoryBreakdown.h"
#include "Models/ThermalLevel.h"
#include "Models/Uptime.h"

#include <QList>

#include <array>
#include <optional>

namespace Nimbral {

// One sample of the whole machine.
struct SystemSnapshot {
    double cpuUsage = 0;            // 0...1
    QList<double> perCoreUsage;     // 0...1 each, in processor order
    std::array<double, 3> loadAverage{0, 0, 0}; // 1, 5 and 15 minutes
    MemoryBreakdown memory;
    double memoryPressure = 0;      // 0...1
    qint64 diskTotal = 0;           // boot volume, bytes
    qint64 diskFree = 0;            // available now, purgeable space not included
    qint64 diskPurgeable = 0;       // further bytes available on demand
    ThermalLevel thermal = ThermalLevel::nominal;
    double uptime = 0;              // seconds since boot
    std::optional<BatteryInfo> battery; // absent without a usable internal battery
};

} // namespace Nimbral
