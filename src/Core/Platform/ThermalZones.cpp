/*
 * Derives a 0 to 3 thermal state from the kernel's thermal zones under the given root. scan
 * rebuilds the zone list by walking each thermal_zone entry and its numbered trip points. It keeps
 * only trips whose level is above 0 and whose temperature is positive. state rescans when no scan
 * has run yet or the last is at least a minute old. It then reads each kept zone's current
 * temperature and returns the highest level of any trip that temperature has reached.
 */
#include "Platform/ThermalZones.h"

#include "Platform/SysFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>

namespace Nimbral {

namespace {

constexpr qint64 rescanSeconds = 60;

qint64 monotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec);
}

int tripState(const QByteArray &type)
{
    if (type == "critical")
        return 3;
    if (type == "hot")
        return 2;
    if (type == "passive")
        return 1;
    return 0; // "active" trips only switch fans on
}

} // namespace

ThermalZones::ThermalZones(QString sysRoot)
    : m_dir(QFile::encodeName(sysRoot + QStringLiteral("/class/thermal")))
{
}

void ThermalZones::scan()
{
    m_zones.clear();
    DIR *dir = ::opendir(m_dir.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, "thermal_zone", 12) != 0)
            continue;
        const QByteArray path = m_dir + '/' + entry->d_name;
        Zone zone{path + "/temp", {}};
        // Trip points are numbered from 0 without gaps.
        for (int i = 0;; ++i) {
            const QByteArray prefix = path + "/trip_point_" + QByteArray::number(i);
            const auto type = SysFile::readLine(prefix + "_type");
            if (!type)
                break;
            const int state = tripState(*type);
            const auto temperature = SysFile::readInteger(prefix + "_temp");
            // Disabled trips read as 0 or below; they must not make a cool zone critical.
            if (state > 0 && temperature && *temperature > 0)
                zone.trips.append(Trip{state, *temperature});
        }
        // A zone with no usable trip could never raise the state, so it is left out and its
        // temperature is never read.
        if (!zone.trips.isEmpty())
            m_zones.append(zone);
    }
    ::closedir(dir);
}

int ThermalZones::state()
{
    const qint64 now = monotonicSeconds();
    // The monotonic clock means a change to the wall clock neither delays nor forces a rescan.
    if (!m_scannedAt || now - *m_scannedAt >= rescanSeconds) {
        scan();
        m_scannedAt = now;
    }
    int state = 0;
    for (const Zone &zone : std::as_const(m_zones)) {
        const auto temperature = SysFile::readInteger(zone.temperaturePath);
        if (!temperature)
            continue;
        for (const Trip &trip : zone.trips) {
            if (*temperature >= trip.temperature)
                state = std::max(state, trip.state);
        }
        // 3 is the highest level, so no later zone can raise it and the remaining reads are
        // skipped.
        if (state == 3)
            break;
    }
    return state;
}

} // namespace Nimbral
