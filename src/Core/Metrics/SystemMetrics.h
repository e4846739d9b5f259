#pragma once

#include "Metrics/BatteryReader.h"
#include "Metrics/SystemMetricsSampler.h"
#include "Platform/ProcCpuTicks.h"
#include "Platform/ProcMemory.h"
#include "Platform/ProcUptime.h"
#include "Platform/ThermalZones.h"
#include "Platform/VolumeCapacity.h"

#include <optional>
#include <vector>

namespace Nimbral {

// Samples the machine from direct kernel queries (no child process), cheap
// enough for the GUI thread every two seconds. CPU use is a rate, so it keeps
// the tick counters of the previous call. Not safe for concurrent use: one
// owner, one call at a time.
class SystemMetrics final : public SystemMetricsSampler {
public:
    // Where the readings come from; tests point these at fixture folders.
    struct Sources {
        QString procRoot = QStringLiteral("/proc");
        QString sysRoot = QStringLiteral("/sys");
        QString bootVolume = QStringLiteral("/");
    };

    SystemMetrics();
    explicit SystemMetrics(const Sources &sources);

    SystemSnapshot snapshot() override;

private:
    struct CPUReading {
        double overall = 0;
        QList<double> perCore;
    };
    struct MemoryReading {
        MemoryBreakdown breakdown;
        double pressure = 0;
    };
    struct DiskReading {
        qint64 total = 0;
        qint64 free = 0;
        qint64 purgeable = 0;
        qint64 reserved = 0; // kept for the administrator
    };

    CPUReading readCPU();
    MemoryReading readMemory() const;
    double readMemoryPressure(quint64 compressed, quint64 total) const;
    DiskReading readDisk() const;
    static std::array<double, 3> readLoadAverage();

    // Four counters per processor: user, system, idle, nice.
    std::optional<std::vector<qint64>> previousCPUTicks;
    BatteryReader batteryReader;

    ProcCpuTicks m_cpuTicks;
    ProcMemory m_memory;
    VolumeCapacity m_volume;
    ThermalZones m_thermal;
    ProcUptime m_uptime;
};

} // namespace Nimbral
