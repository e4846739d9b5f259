/*
 * Turns one snapshot, the recent CPU and memory histories, the process list, the last reclaimable
 * amount and the disk health readings into English anomaly flags. The checks run in a fixed order,
 * so the flags come out in that order, and a check adds nothing when its reading is under its
 * threshold. Numbers in the details are truncated rather than rounded, and sizes are formatted in
 * US English.
 */
#include "AI/AnomalyHeuristics.h"

#include "Support/ByteFormatter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Nimbral::AnomalyHeuristics {

namespace {

// The byte thresholds are binary units: 1 GiB is 2^30 bytes, and 5 GiB is five times that.
constexpr qint64 oneGiB = 1073741824;
constexpr qint64 fiveGiB = 5368709120;

// Whole number with the fraction dropped (87.9 reads 87, not 88); values
// outside the integer range read 0 rather than overflowing.
QString truncated(double value)
{
    // 9e18 stays below the qint64 limit, so the cast cannot overflow. Truncation is toward zero,
    // so -2.7 reads -2.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return QStringLiteral("0");
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

QString percent(double fraction) { return truncated(fraction * 100.0); }

double average(const QList<double> &history)
{
    // An empty history averages 0, so the detail then reads a recent average of 0%.
    if (history.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (double sample : history)
        sum += sample;
    return sum / static_cast<double>(history.size());
}

// The details are English whatever the interface language.
QString size(qint64 bytes) { return ByteFormatter::format(bytes, QLocale(QLocale::English, QLocale::UnitedStates)); }

} // namespace

QList<AnomalyFlag> detect(const SystemSnapshot &snapshot, const QList<double> &cpuHistory,
                          const QList<double> &memHistory, const QList<ProcessSample> &processes,
                          std::optional<qint64> reclaimableBytes, const QList<DiskHealth> &disks)
{
    QList<AnomalyFlag> flags;

    // 1. Only the busiest process is examined.
    if (!processes.isEmpty() && processes.first().cpuPercent > 120.0) {
        const ProcessSample &top = processes.first();
        // 180% gives a warning and 300% a critical flag.
        flags.append({QStringLiteral("process_cpu"),
                      top.cpuPercent > 250.0 ? AISeverity::critical : AISeverity::warning,
                      QStringLiteral("Process using heavy CPU"),
                      top.name + QStringLiteral(" is at ") + truncated(top.cpuPercent)
                          + QStringLiteral("% CPU (RSS ") + size(top.memoryBytes) + QStringLiteral(").")});
    }

    // 2. Overall CPU.
    const double usage = snapshot.cpuUsage;
    if (usage > 0.85) {
        // Only usage above 0.85 flags, and above 0.9 it becomes a warning: 0.88 gives info and
        // 0.95 a warning.
        flags.append({QStringLiteral("cpu_high"), usage > 0.9 ? AISeverity::warning : AISeverity::info,
                      QStringLiteral("High overall CPU usage"),
                      QStringLiteral("CPU at ") + percent(usage) + QStringLiteral("% (recent average ")
                          + percent(average(cpuHistory)) + QStringLiteral("%).")});
    }

    // 3. Memory pressure.
    const double pressure = snapshot.memoryPressure;
    // Exactly 0.8 falls to the lower branch, so it reads mem_warn rather than mem_pressure;
    // anything under 0.6 adds nothing.
    if (pressure > 0.8) {
        flags.append({QStringLiteral("mem_pressure"), AISeverity::critical, QStringLiteral("High memory pressure"),
                      QStringLiteral("Memory pressure at ") + percent(pressure) + QStringLiteral("%; ")
                          + size(snapshot.memory.used) + QStringLiteral(" of ") + size(snapshot.memory.total)
                          + QStringLiteral(" in use.")});
    } else if (pressure >= 0.6) {
        // Only this branch quotes the history average; the critical branch gives used and total
        // memory instead.
        flags.append({QStringLiteral("mem_warn"), AISeverity::warning, QStringLiteral("Memory under pressure"),
                      QStringLiteral("Memory pressure at ") + percent(pressure)
                          + QStringLiteral("% (recent average ") + percent(average(memHistory))
                          + QStringLiteral("%).")});
    }

    // 4. Startup disk.
    if (snapshot.diskTotal >= 1) {
        // A zero disk total skips the check, so the used fraction is only computed for a disk that
        // has a size.
        const double fraction = diskUsedFraction(snapshot);
        if (fraction > 0.9) {
            flags.append({QStringLiteral("disk_full"), AISeverity::critical, QStringLiteral("Startup disk almost full"),
                          QStringLiteral("Disk ") + QString::number(diskUsedPercent(snapshot)) + QStringLiteral("% used; only ")
                              + size(snapshot.diskFree) + QStringLiteral(" free.")});
        } else if (fraction >= 0.8) {
            // A fraction of exactly 0.9 is disk_low, and below 0.8 nothing is added.
            flags.append({QStringLiteral("disk_low"), AISeverity::warning, QStringLiteral("Low disk space"),
                          QStringLiteral("Disk ") + QString::number(diskUsedPercent(snapshot)) + QStringLiteral("% used; ")
                              + size(snapshot.diskFree) + QStringLiteral(" free.")});
        }
    }

    // 5. Thermal state.
    if (snapshot.thermal == ThermalLevel::serious || snapshot.thermal == ThermalLevel::critical) {
        // serious gives a warning and critical gives a critical flag; other states add nothing.
        flags.append({QStringLiteral("thermal"),
                      snapshot.thermal == ThermalLevel::critical ? AISeverity::critical : AISeverity::warning,
                      QStringLiteral("Thermal state elevated"),
                      QStringLiteral("Thermal state is ") + toString(snapshot.thermal)
                          + QStringLiteral("; performance may be throttled.")});
    }

    // 6. Internal disks whose status is not verified, one flag each. Only a
    // status some SMART source reported counts: most Linux machines have no
    // source at all, and "unknown" is no reason to tell anyone to back up.
    for (const DiskHealth &disk : disks) {
        const QString status = disk.smartStatus.trimmed();
        // External disks, blank statuses, the not-reported marker and any status containing
        // verified in any case are skipped, so each remaining internal disk yields its own
        // critical flag.
        if (!disk.isInternal || status.isEmpty() || status == DiskHealth::notReported()
            || status.toLower().contains(QStringLiteral("verified")))
            continue;
        flags.append({QStringLiteral("smart"), AISeverity::critical, QStringLiteral("Drive SMART status not healthy"),
                      disk.name + QStringLiteral(" reports SMART status \"") + disk.smartStatus
                          + QStringLiteral("\". Back up important data.")});
    }

    // 7 and 8. Battery, only when one is present.
    if (snapshot.battery && snapshot.battery->isPresent) {
        const BatteryInfo &battery = *snapshot.battery;
        // A health of exactly 80 adds nothing; 79 gives info and 64 a warning.
        if (battery.healthPercent && *battery.healthPercent < 80) {
            QString detail = QStringLiteral("Battery at ") + QString::number(*battery.healthPercent)
                + QStringLiteral("% of design capacity");
            // The cycle count is added only when reported, as in "Battery at 72% of design
            // capacity, 410 cycles."
            if (battery.cycleCount)
                detail += QStringLiteral(", ") + QString::number(*battery.cycleCount) + QStringLiteral(" cycles");
            detail += QLatin1Char('.');
            flags.append({QStringLiteral("battery_health"),
                          *battery.healthPercent < 65 ? AISeverity::warning : AISeverity::info,
                          QStringLiteral("Battery health degraded"), detail});
        }
        // The condition is compared case-insensitively, so Normal or NORMAL adds nothing, and an
        // absent condition adds nothing either.
        if (battery.condition && battery.condition->toLower() != QStringLiteral("normal")) {
            flags.append({QStringLiteral("battery_condition"), AISeverity::warning,
                          QStringLiteral("Battery condition needs attention"),
                          QStringLiteral("Battery condition reported as \"") + *battery.condition
                              + QStringLiteral("\".")});
        }
    }

    // 9. Reclaimable junk, when a scan has run.
    if (reclaimableBytes) {
        const qint64 bytes = *reclaimableBytes;
        // Exactly 5 GiB is junk_small and anything under 1 GiB adds nothing. An absent amount
        // means no scan has run, so no junk check is made.
        if (bytes > fiveGiB) {
            flags.append({QStringLiteral("junk_big"), AISeverity::warning,
                          QStringLiteral("Large amount of reclaimable junk"),
                          QStringLiteral("About ") + size(bytes) + QStringLiteral(" of caches/logs/temp can be cleaned.")});
        } else if (bytes >= oneGiB) {
            flags.append({QStringLiteral("junk_small"), AISeverity::info, QStringLiteral("Reclaimable junk available"),
                          QStringLiteral("About ") + size(bytes) + QStringLiteral(" can be reclaimed.")});
        }
    }

    // An empty list means no check fired.
    return flags;
}

} // namespace Nimbral::AnomalyHeuristics
