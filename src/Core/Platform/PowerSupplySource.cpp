/*
 * Lists the entries under the power_supply class folder of a sysfs root and turns them into
 * QVariantMap descriptions. supplies() reads each entry's type, plus its scope for batteries and
 * USB supplies, and sorts the list by path. powerSources() and smartBattery() take that list and
 * read further attributes on demand through SysFile. powerSources() gives one map per battery,
 * with the AC state shared by all of them, and smartBattery() describes the first present internal
 * battery.
 */
#include "Platform/PowerSupplySource.h"

#include "Platform/SysFile.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>

namespace Nimbral {

namespace {

using Supply = PowerSupplySource::Supply;

std::optional<qint64> integer(const Supply &supply, const char *attribute)
{
    // The attribute file sits in the supply's folder, as in ".../BAT0/capacity".
    return SysFile::readInteger(supply.path + '/' + attribute);
}

std::optional<QByteArray> text(const Supply &supply, const char *attribute)
{
    return SysFile::readLine(supply.path + '/' + attribute);
}

bool isInternalBattery(const Supply &supply)
{
    return supply.type == "Battery" && !supply.isDeviceScope;
}

bool isExternalPower(const QByteArray &type)
{
    return type == "Mains" || type.startsWith("USB");
}

} // namespace

PowerSupplySource::PowerSupplySource(QString sysRoot)
    : m_dir(QFile::encodeName(sysRoot + QStringLiteral("/class/power_supply")))
{
}

QList<PowerSupplySource::Supply> PowerSupplySource::supplies() const
{
    QList<Supply> result;
    DIR *dir = ::opendir(m_dir.constData());
    if (!dir)
        return result;
    // Dot entries are skipped, and an entry whose type cannot be read is left out of the list.
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        Supply supply;
        supply.path = m_dir + '/' + entry->d_name;
        const auto type = text(supply, "type");
        if (!type)
            continue;
        supply.type = *type;
        // Only batteries and USB ports can belong to a peripheral.
        if (supply.type == "Battery" || supply.type.startsWith("USB"))
            supply.isDeviceScope = text(supply, "scope").value_or(QByteArray()) == "Device";
        result.append(supply);
    }
    ::closedir(dir);
    // readdir order is arbitrary; name order makes BAT0 come before BAT1.
    std::sort(result.begin(), result.end(), [](const Supply &a, const Supply &b) { return a.path < b.path; });
    return result;
}

QList<QVariantMap> PowerSupplySource::powerSources(const QList<Supply> &all)
{
    // External power is on when any supply that is not device-scoped is of type Mains or USB* and
    // reports online as 1; a missing online value counts as 0.
    const bool onExternalPower = std::any_of(all.cbegin(), all.cend(), [](const Supply &s) {
        return !s.isDeviceScope && isExternalPower(s.type) && integer(s, "online").value_or(0) == 1;
    });

    QList<QVariantMap> sources;
    for (const Supply &supply : all) {
        // Only batteries give entries, and a device-scoped one gives only its Type.
        if (supply.type != "Battery")
            continue;
        QVariantMap d;
        if (supply.isDeviceScope) {
            // Its type alone rules it out; its figures are not worth reading.
            d.insert(QStringLiteral("Type"), QStringLiteral("Accessory"));
            sources.append(d);
            continue;
        }
        d.insert(QStringLiteral("Type"), QStringLiteral("InternalBattery"));
        if (const auto present = integer(supply, "present"))
            d.insert(QStringLiteral("Is Present"), *present != 0);
        std::optional<qint64> current, maximum;
        // A capacity percentage is preferred, with 100 as its maximum (capacity 87 gives Current
        // 87, Max 100); otherwise energy_now with energy_full, then charge_now with charge_full.
        if ((current = integer(supply, "capacity"))) {
            maximum = 100;
        } else if ((current = integer(supply, "energy_now"))) {
            maximum = integer(supply, "energy_full");
        } else if ((current = integer(supply, "charge_now"))) {
            maximum = integer(supply, "charge_full");
        }
        if (current)
            d.insert(QStringLiteral("Current Capacity"), *current);
        if (maximum)
            d.insert(QStringLiteral("Max Capacity"), *maximum);
        d.insert(QStringLiteral("Is Charging"), text(supply, "status").value_or(QByteArray()) == "Charging");
        d.insert(QStringLiteral("Power Source State"),
                 onExternalPower ? QStringLiteral("AC Power") : QStringLiteral("Battery Power"));
        sources.append(d);
    }
    return sources;
}

std::optional<QVariantMap> PowerSupplySource::smartBattery(const QList<Supply> &all)
{
    for (const Supply &supply : all) {
        // A missing present value counts as present; the loop returns at the first match, so later
        // batteries are never described.
        if (!isInternalBattery(supply) || integer(supply, "present").value_or(1) == 0)
            continue;
        QVariantMap p;
        if (const auto cycles = integer(supply, "cycle_count"))
            p.insert(QStringLiteral("CycleCount"), *cycles);
        // The energy family wins whenever either of its values exists; charge is read only when
        // both energy values are missing.
        for (const char *family : {"energy", "charge"}) {
            const auto design = integer(supply, (QByteArray(family) + "_full_design").constData());
            const auto full = integer(supply, (QByteArray(family) + "_full").constData());
            if (design || full) {
                if (design)
                    p.insert(QStringLiteral("DesignCapacity"), *design);
                if (full)
                    p.insert(QStringLiteral("NominalChargeCapacity"), *full);
                break;
            }
        }
        if (const auto tenths = integer(supply, "temp"))
            p.insert(QStringLiteral("Temperature"), *tenths * 10);
        // Empty and "Unknown" values are omitted, "Good" becomes "Normal", and any other value is
        // passed on as text.
        if (const auto health = text(supply, "health"); health && !health->isEmpty() && *health != "Unknown")
            p.insert(QStringLiteral("BatteryHealth"),
                     *health == "Good" ? QStringLiteral("Normal") : QString::fromUtf8(*health));
        return p;
    }
    return std::nullopt;
}

} // namespace Nimbral
