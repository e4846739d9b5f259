#pragma once

#include <QHashFunctions>
#include <QString>

namespace Nimbral {

// One running process. A pid with its start time is one process (a pid is
// reused once its process ended); equality covers every field, so two
// readings of one process differ when their figures do.
struct ProcessSample {
    qint32 pid = 0;
    QString name;
    double cpuPercent = 0; // percent of one processor; may exceed 100
    qint64 memoryBytes = 0; // resident size
    quint64 startTime = 0; // clock ticks after boot

    friend bool operator==(const ProcessSample &, const ProcessSample &) = default;
};

inline size_t qHash(const ProcessSample &sample, size_t seed = 0) noexcept
{
    // -0.0 == 0.0, so both must hash alike.
    const double cpu = sample.cpuPercent == 0.0 ? 0.0 : sample.cpuPercent;
    return qHashMulti(seed, sample.pid, sample.name, cpu, sample.memoryBytes, sample.startTime);
}

} // namespace Nimbral
