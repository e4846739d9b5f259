#include "Platform/ThermalZones.h"

#include "Platform/SysFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>

namespace Nimbral {

namespace {

int zoneState(const QByteArray &zone)
{
    const auto temp = SysFile::readInteger(zone + "/temp");
    if (!temp)
        return 0;
    int state = 0;
    // Trip points are numbered from 0 without gaps.
    for (int i = 0;; ++i) {
        const QByteArray prefix = zone + "/trip_point_" + QByteArray::number(i);
        const auto type = SysFile::readLine(prefix + "_type");
        if (!type)
            break;
        const auto tripTemp = SysFile::readInteger(prefix + "_temp");
        // Disabled trips read as 0 or below; they must not make a cool zone critical.
        if (!tripTemp || *tripTemp <= 0 || *temp < *tripTemp)
            continue;
        if (*type == "critical")
            state = std::max(state, 3);
        else if (*type == "hot")
            state = std::max(state, 2);
        else if (*type == "passive")
            state = std::max(state, 1);
    }
    return state;
}

} // namespace

ThermalZones::ThermalZones(QString sysRoot)
    : m_dir(QFile::encodeName(sysRoot + QStringLiteral("/class/thermal")))
{
}

int ThermalZones::state() const
{
    DIR *dir = ::opendir(m_dir.constData());
    if (!dir)
        return 0;
    int state = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, "thermal_zone", 12) != 0)
            continue;
        state = std::max(state, zoneState(m_dir + '/' + entry->d_name));
        if (state == 3)
            break;
    }
    ::closedir(dir);
    return state;
}

} // namespace Nimbral
