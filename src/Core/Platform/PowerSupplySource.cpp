#include "Platform/PowerSupplySource.h"

#include "Platform/SysFile.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>

namespace Nimbral {

struct PowerSupplySource::Supply {
    QByteArray path;
    QByteArray type;
    bool isDeviceScope = false; // a mouse, headset or similar, not the machine's own

    std::optional<qint64> integer(const char *attribute) const
    {
        return SysFile::readInteger(path + '/' + attribute);
    }
    std::optional<QByteArray> text(const char *attribute) const
    {
        return SysFile::readLine(path + '/' + attribute);
    }
    bool isInternalBattery() const { return type == "Battery" && !isDeviceScope; }
};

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
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        Supply supply;
        supply.path = m_dir + '/' + entry->d_name;
        const auto type = supply.text("type");
        if (!type)
            continue;
        supply.type = *type;
        supply.isDeviceScope = supply.text("scope").value_or(QByteArray()) == "Device";
        result.append(supply);
    }
    ::closedir(dir);
    // readdir order is arbitrary; name order makes BAT0 come before BAT1.
    std::sort(result.begin(), result.end(), [](const Supply &a, const Supply &b) { return a.path < b.path; });
    return result;
}

QList<QVariantMap> PowerSupplySource::powerSources() const
{
    const QList<Supply> all = supplies();
    const bool onExternalPower = std::any_of(all.cbegin(), all.cend(), [](const Supply &s) {
        return !s.isDeviceScope && (s.type == "Mains" || s.type.startsWith("USB")) && s.integer("online").value_or(0) == 1;
    });

    QList<QVariantMap> sources;
    for (const Supply &supply : all) {
        if (supply.type != "Battery")
            continue;
        QVariantMap d;
        d.insert(QStringLiteral("Type"),
                 supply.isDeviceScope ? QStringLiteral("Accessory") : QStringLiteral("InternalBattery"));
        if (const auto present = supply.integer("present"))
            d.insert(QStringLiteral("Is Present"), *present != 0);
        std::optional<qint64> current, maximum;
        if ((current = supply.integer("capacity"))) {
            maximum = 100;
        } else if ((current = supply.integer("energy_now"))) {
            maximum = supply.integer("energy_full");
        } else if ((current = supply.integer("charge_now"))) {
            maximum = supply.integer("charge_full");
        }
        if (current)
            d.insert(QStringLiteral("Current Capacity"), *current);
        if (maximum)
            d.insert(QStringLiteral("Max Capacity"), *maximum);
        d.insert(QStringLiteral("Is Charging"), supply.text("status").value_or(QByteArray()) == "Charging");
        d.insert(QStringLiteral("Power Source State"),
                 onExternalPower ? QStringLiteral("AC Power") : QStringLiteral("Battery Power"));
        sources.append(d);
    }
    return sources;
}

std::optional<QVariantMap> PowerSupplySource::smartBattery() const
{
    for (const Supply &supply : supplies()) {
        if (!supply.isInternalBattery() || supply.integer("present").value_or(1) == 0)
            continue;
        QVariantMap p;
        if (const auto cycles = supply.integer("cycle_count"))
            p.insert(QStringLiteral("CycleCount"), *cycles);
        for (const char *family : {"energy", "charge"}) {
            const auto design = supply.integer((QByteArray(family) + "_full_design").constData());
            const auto full = supply.integer((QByteArray(family) + "_full").constData());
            if (design || full) {
                if (design)
                    p.insert(QStringLiteral("DesignCapacity"), *design);
                if (full)
                    p.insert(QStringLiteral("NominalChargeCapacity"), *full);
                break;
            }
        }
        if (const auto tenths = supply.integer("temp"))
            p.insert(QStringLiteral("Temperature"), *tenths * 10);
        if (const auto health = supply.text("health"); health && !health->isEmpty() && *health != "Unknown")
            p.insert(QStringLiteral("BatteryHealth"),
                     *health == "Good" ? QStringLiteral("Normal") : QString::fromUtf8(*health));
        return p;
    }
    return std::nullopt;
}

} // namespace Nimbral
