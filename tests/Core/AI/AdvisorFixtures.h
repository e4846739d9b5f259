/*
 * Builders for advisor test inputs: a snapshot in which nothing raises a flag, plus a battery, a
 * process sample and a disk, with the varying fields taken as parameters. GiB and MiB are binary
 * units.
 */
#pragma once

#include "Models/DiskHealth.h"
#include "Models/ProcessSample.h"
#include "Models/SystemSnapshot.h"

#include <QList>
#include <QString>

#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace Nimbral::Test {

// 1073741824 is 1024 to the third power, and 1048576 is 1024 squared.
constexpr qint64 GiB = 1073741824;
constexpr qint64 MiB = 1048576;

// A calm machine: nothing in it raises a flag.
inline SystemSnapshot quietSnapshot()
{
    SystemSnapshot snapshot;
    snapshot.cpuUsage = 0.12;
    snapshot.perCoreUsage = {0.1, 0.2, 0.1, 0.08};
    snapshot.loadAverage = {1.236, 0.5, 0.25};
    snapshot.memory.total = 16 * GiB;
    // The memory figures add up: app 5 + wired 2 + compressed 1 = used 8, and used 8 + free 8 =
    // total 16 GiB.
    snapshot.memory.used = 8 * GiB;
    snapshot.memory.app = 5 * GiB;
    snapshot.memory.wired = 2 * GiB;
    snapshot.memory.compressed = GiB;
    snapshot.memory.free = 8 * GiB;
    snapshot.memoryPressure = 0.2;
    snapshot.diskTotal = 500 * GiB;
    snapshot.diskFree = 300 * GiB;
    snapshot.thermal = ThermalLevel::nominal;
    // 90061 = 86400 + 3600 + 60 + 1, which is one day, hour, minute and second if the value is
    // read as seconds.
    snapshot.uptime = 90061;
    return snapshot;
}

// A present battery that is plugged in but not charging, at 76% charge. A nullopt for cycles or
// condition leaves that reading unknown.
inline BatteryInfo battery(int healthPercent, std::optional<int> cycles, std::optional<QString> condition)
{
    BatteryInfo info;
    info.isPresent = true;
    info.isCharging = false;
    info.isPluggedIn = true;
    info.chargePercent = 76;
    info.healthPercent = healthPercent;
    info.cycleCount = cycles;
    info.condition = condition;
    return info;
}

inline ProcessSample process(const QString &name, double cpuPercent, qint64 memoryBytes, int pid = 100)
{
    return ProcessSample{pid, name, cpuPercent, memoryBytes};
}

inline DiskHealth disk(const QString &name, const QString &status, qint64 totalBytes, bool internal)
{
    DiskHealth health;
    health.name = name;
    // Every disk built here shares the device name "sda", whatever its name.
    health.device = QStringLiteral("sda");
    health.smartStatus = status;
    health.totalBytes = totalBytes;
    health.isInternal = internal;
    return health;
}

} // namespace Nimbral::Test
