#pragma once

#include "Models/BatteryInfo.h"
#include "Platform/PowerSupplySource.h"

#include <QList>
#include <QVariantMap>

#include <optional>

namespace Nimbral {

// Turns the power-source view and the smart-battery view of the internal
// battery into a BatteryInfo. Every call reads the system afresh.
class BatteryReader final {
public:
    struct PowerSourceState {
        bool isPresent = true;
        bool isCharging = false;
        bool isPluggedIn = false;
        int chargePercent = 0;
    };
    struct SmartBatteryState {
        std::optional<int> cycleCount;
        std::optional<int> healthPercent;
        std::optional<QString> condition;
        std::optional<double> temperatureC;
    };

    explicit BatteryReader(PowerSupplySource source = PowerSupplySource());

    // Nothing when the machine has no usable internal battery; the
    // smart-battery view is then not read at all.
    std::optional<BatteryInfo> read() const;

    std::optional<PowerSourceState> readPowerSource() const;
    SmartBatteryState readSmartBattery() const;

    // The rules on the views' keys, apart from where the keys come from.
    static std::optional<PowerSourceState> powerSourceFrom(const QList<QVariantMap> &sources);
    static SmartBatteryState smartBatteryFrom(const std::optional<QVariantMap> &properties);

private:
    PowerSupplySource m_source;
};

} // namespace Nimbral
