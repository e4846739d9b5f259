/*
 * Assembles one SystemSnapshot from separate readers of proc, sys and the boot volume, each built
 * from the Sources roots. snapshot() calls the CPU, memory, disk, load, thermal, uptime and
 * battery readers in turn. Of these, only readCPU changes state: it keeps the previous tick
 * counters so that use is a rate over the time between calls. Unsigned counters are capped into
 * qint64 before they reach the snapshot.
 */
#include "Metrics/SystemMetrics.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Nimbral {

namespace {

qint64 toSigned(quint64 value)
{
    // Saturates instead of wrapping, so a counter above qint64's maximum becomes that maximum
    // rather than a negative size.
    constexpr quint64 max = quint64(std::numeric_limits<qint64>::max());
    return value > max ? std::numeric_limits<qint64>::max() : qint64(value);
}

ThermalLevel thermalLevel(int state)
{
    // Any state outside 1...3, negative ones included, reads as nominal.
    switch (state) {
    case 1: return ThermalLevel::fair;
    case 2: return ThermalLevel::serious;
    case 3: return ThermalLevel::critical;
    default: return ThermalLevel::nominal;
    }
}

} // namespace

SystemMetrics::SystemMetrics()
    : SystemMetrics(Sources())
{
}

SystemMetrics::SystemMetrics(const Sources &sources)
    : batteryReader(PowerSupplySource(sources.sysRoot))
    , m_cpuTicks(sources.procRoot)
    , m_memory(sources.procRoot)
    , m_volume(sources.bootVolume)
    , m_thermal(sources.sysRoot)
    , m_uptime(sources.procRoot)
{
}

SystemSnapshot SystemMetrics::snapshot()
{
    const CPUReading cpu = readCPU();
    const MemoryReading memory = readMemory();
    const DiskReading disk = readDisk();
    const std::array<double, 3> load = readLoadAverage();
    const int thermalState = m_thermal.state();
    // Uptime that cannot be read becomes 0.
    const double uptime = m_uptime.read().value_or(0);

    SystemSnapshot s;
    s.cpuUsage = cpu.overall;
    s.perCoreUsage = cpu.perCore;
    s.loadAverage = load;
    s.memory = memory.breakdown;
    s.memoryPressure = memory.pressure;
    s.diskTotal = disk.total;
    s.diskFree = disk.free;
    s.diskPurgeable = disk.purgeable;
    s.diskReserved = disk.reserved;
    s.thermal = thermalLevel(thermalState);
    s.uptime = uptime;
    s.battery = batteryReader.read();
    return s;
}

SystemMetrics::CPUReading SystemMetrics::readCPU()
{
    auto ticks = m_cpuTicks.read();
    if (!ticks)
        return {}; // the stored counters stay, so the next reading spans the gap

    // n is the processor count, with four counters each.
    const qsizetype n = qsizetype(ticks->size() / 4);
    CPUReading reading;
    if (!previousCPUTicks || previousCPUTicks->size() != ticks->size()) {
        // First reading, or a processor came or went.
        reading.perCore = QList<double>(n, 0.0);
        previousCPUTicks = std::move(*ticks);
        return reading;
    }

    const std::vector<qint64> &previous = *previousCPUTicks;
    reading.perCore.reserve(n);
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Counters are 0...INT64_MAX, so new - old cannot overflow; a counter
        // that went backwards counts 0.
        auto delta = [&](size_t column) {
            const size_t at = size_t(i) * 4 + column;
            return std::max<qint64>((*ticks)[at] - previous[at], 0);
        };
        // Example: user 30, system 10, idle 50 and nice 10 give busy 50 of a total of 100, so 0.5
        // for that core. A core with no new ticks at all reads 0.
        const qint64 user = delta(0), system = delta(1), idle = delta(2), nice = delta(3);
        const double busy = double(user) + double(system) + double(nice);
        const double total = busy + double(idle);
        const double use = total > 0 ? busy / total : 0.0;
        reading.perCore.append(use);
        sum += use;
    }
    // Overall is the plain mean of the per-core values, not weighted by their tick counts.
    reading.overall = n > 0 ? sum / double(n) : 0.0;
    previousCPUTicks = std::move(*ticks);
    return reading;
}

SystemMetrics::MemoryReading SystemMetrics::readMemory() const
{
    const auto counters = m_memory.counters();
    // Without counters, the total falls back to the physical memory size and all of it is reported
    // free.
    const quint64 physical = counters ? counters->total : m_memory.physicalMemory();
    MemoryReading reading;
    reading.breakdown.total = toSigned(physical);
    if (!counters) {
        reading.breakdown.free = reading.breakdown.total;
        return reading;
    }
    constexpr quint64 max = std::numeric_limits<quint64>::max();
    // A saturating add: a sum past quint64's maximum stays at the maximum instead of wrapping to a
    // small number.
    auto add = [](quint64 a, quint64 b) { return a > max - b ? max : a + b; };
    const quint64 rawUsed = add(add(counters->app, counters->wired), counters->compressed);
    reading.breakdown.app = toSigned(counters->app);
    reading.breakdown.wired = toSigned(counters->wired);
    reading.breakdown.compressed = toSigned(counters->compressed);
    // Used is capped at physical memory and free never goes below 0; for example, 10 GiB used of 8
    // GiB physical shows 8 used and 0 free.
    reading.breakdown.used = toSigned(std::min(rawUsed, physical));
    reading.breakdown.free = toSigned(rawUsed < physical ? physical - rawUsed : 0);
    reading.pressure = readMemoryPressure(counters->compressed, physical);
    return reading;
}

double SystemMetrics::readMemoryPressure(quint64 compressed, quint64 total) const
{
    // A reported pressure level of 1 or more takes precedence: 4 maps to 1.0, 2 to 0.5 and any
    // other level to 0. Without one, compressed over total, clamped to 0...1, serves as the
    // estimate.
    if (const auto level = m_memory.pressureLevel(); level && *level >= 1) {
        if (*level == 4)
            return 1.0;
        if (*level == 2)
            return 0.5;
        return 0.0;
    }
    if (total == 0)
        return 0.0;
    return std::clamp(double(compressed) / double(total), 0.0, 1.0);
}

SystemMetrics::DiskReading SystemMetrics::readDisk() const
{
    const auto volume = m_volume.read();
    if (!volume)
        return {};
    // Linux has no purgeable space: nothing beyond "available" can be freed
    // on demand, so purgeable is always 0.
    return DiskReading{toSigned(volume->total), toSigned(volume->available), 0, toSigned(volume->reserved)};
}

std::array<double, 3> SystemMetrics::readLoadAverage()
{
    double values[3] = {0, 0, 0};
    // Any failure, including fewer than three values, gives all zeros rather than partial figures.
    if (::getloadavg(values, 3) != 3)
        return {0, 0, 0};
    return {values[0], values[1], values[2]};
}

} // namespace Nimbral
