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
    qint64 diskReserved = 0;        // free, but kept for the administrator: neither used nor available
    ThermalLevel thermal = ThermalLevel::nominal;
    double uptime = 0;              // seconds since boot
    std::optional<BatteryInfo> battery; // absent without a usable internal battery
};

// Bytes in use on the boot volume as `df` counts them: the blocks kept for
// the administrator are not the user's, so they count as neither used nor free.
qint64 diskUsedBytes(const SystemSnapshot &snapshot);
// The share of the boot volume in use as `df` shows it to the user: used
// over used plus available, rounded up to a whole percent; 0 without figures.
int diskUsedPercent(const SystemSnapshot &snapshot);
// The same share as a fraction (the percent over 100), so a gauge, a figure
// and an alert threshold all read one number.
double diskUsedFraction(const SystemSnapshot &snapshot);

} // namespace Nimbral
