#pragma once

#include <QString>

#include <optional>

namespace Nimbral {

// The internal battery. The optional figures are absent when the battery
// does not report them; screens show a dash.
struct BatteryInfo {
    bool isPresent = false;
    bool isCharging = false;
    bool isPluggedIn = false;
    int chargePercent = 0; // 0...100
    std::optional<int> cycleCount;
    std::optional<int> healthPercent; // 0...100
    std::optional<QString> condition;
    std::optional<double> temperatureC;
};

} // namespace Nimbral
