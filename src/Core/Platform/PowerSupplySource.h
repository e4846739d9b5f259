#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace Nimbral {

// Reads <root>/class/power_supply and describes the batteries in the two
// views the battery reader works on, with the same keys and value types:
//
// Power-source descriptions, one per battery in name order: "Type"
// ("InternalBattery", or "Accessory" for a peripheral's battery), "Is Present"
// (flag, only when the kernel says), "Current Capacity" and "Max Capacity"
// (capacity/100, else energy_now/energy_full, else charge_now/charge_full),
// "Is Charging" (flag), "Power Source State" ("AC Power" while a mains or USB
// supply is online, else "Battery Power").
//
// Smart-battery properties of the first present internal battery:
// "CycleCount", "DesignCapacity" and "NominalChargeCapacity" (full_design and
// full of one family, energy or charge), "Temperature" (hundredths of a
// degree) and "BatteryHealth" (the kernel's health text, "Good" as "Normal",
// "Unknown" left out). Every key is left out when its file is missing.
class PowerSupplySource final {
public:
    // One entry of the folder, classified once per listing.
    struct Supply {
        QByteArray path;
        QByteArray type;
        bool isDeviceScope = false; // a mouse, headset or similar, not the machine's own
    };

    explicit PowerSupplySource(QString sysRoot = QStringLiteral("/sys"));

    // The supplies in name order. Both views can be built from one listing,
    // which saves reading every supply's type twice per sample.
    QList<Supply> supplies() const;

    QList<QVariantMap> powerSources() const { return powerSources(supplies()); }
    std::optional<QVariantMap> smartBattery() const { return smartBattery(supplies()); }
    static QList<QVariantMap> powerSources(const QList<Supply> &supplies);
    static std::optional<QVariantMap> smartBattery(const QList<Supply> &supplies);

private:
    QByteArray m_dir;
};

} // namespace Nimbral
