/*
 * Reads the internal battery from two dictionary views that a PowerSupplySource hands over. read()
 * takes one list of supplies, looks for a power-source entry for charge and plug state, and only
 * if one exists derives cycle count, health, temperature and condition from the smart-battery
 * properties. The static From functions hold every key rule, so the read wrappers and tests share
 * them. The typed accessors reject values of the wrong type, so a misshaped key counts as missing
 * rather than being converted.
 */
#include "Metrics/BatteryReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Nimbral {

namespace {

// Whole numbers only: a flag or a text is not an integer.
std::optional<qint64> integer(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend())
        return std::nullopt;
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return it->toLongLong();
    // Int, LongLong and UInt all fit in qint64; a ULongLong above qint64's maximum gives nothing
    // rather than wrapping to a negative count.
    case QMetaType::ULongLong:
        return it->toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? std::nullopt
                                                                               : std::optional<qint64>(it->toLongLong());
    default:
        return std::nullopt;
    }
}

// A key counts as a flag only when it holds a real bool; an integer 1 or the text "true" gives
// nothing.
std::optional<bool> flag(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || it->typeId() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}

std::optional<QString> text(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

// part ÷ whole × 100, halves away from zero, within 0...100.
int percent(qint64 part, qint64 whole)
{
    // Example: part 37 of whole 40 is 92.5, rounded to 93; 120 of 100 is clamped to 100. Callers
    // keep whole at 1 or more, so the division always has a positive divisor.
    const double value = std::round(double(part) / double(whole) * 100.0);
    return int(std::clamp(value, 0.0, 100.0));
}

} // namespace

BatteryReader::BatteryReader(PowerSupplySource source)
    : m_source(std::move(source))
{
}

std::optional<BatteryInfo> BatteryReader::read() const
{
    // Both views are taken from this one list, so charge and health describe the same read.
    const QList<PowerSupplySource::Supply> supplies = m_source.supplies();
    const auto power = powerSourceFrom(PowerSupplySource::powerSources(supplies));
    if (!power)
        return std::nullopt;
    const SmartBatteryState smart = smartBatteryFrom(PowerSupplySource::smartBattery(supplies));
    return BatteryInfo{power->isPresent, power->isCharging, power->isPluggedIn, power->chargePercent,
                       smart.cycleCount, smart.healthPercent, smart.condition, smart.temperatureC};
}

std::optional<BatteryReader::PowerSourceState> BatteryReader::readPowerSource() const
{
    return powerSourceFrom(m_source.powerSources());
}

BatteryReader::SmartBatteryState BatteryReader::readSmartBattery() const
{
    return smartBatteryFrom(m_source.smartBattery());
}

std::optional<BatteryReader::PowerSourceState> BatteryReader::powerSourceFrom(const QList<QVariantMap> &sources)
{
    for (const QVariantMap &d : sources) {
        // An entry with no Type text is accepted; only an entry naming another type is skipped.
        if (const auto type = text(d, QStringLiteral("Type")); type && *type != QStringLiteral("InternalBattery"))
            continue;
        // Only an explicit false skips the entry; a missing or non-bool Is Present counts as
        // present.
        if (flag(d, QStringLiteral("Is Present")) == false)
            continue;
        const qint64 current = integer(d, QStringLiteral("Current Capacity")).value_or(0);
        // Missing counters default to 0 of 100, so such an entry reports 0 %, and a maximum of 0
        // or less also gives 0 instead of dividing.
        const qint64 maximum = integer(d, QStringLiteral("Max Capacity")).value_or(100);
        PowerSourceState state;
        state.chargePercent = maximum <= 0 ? 0 : percent(current, maximum);
        state.isCharging = flag(d, QStringLiteral("Is Charging")).value_or(false);
        // Charging implies plugged in, even when the state text is missing or names another
        // source.
        state.isPluggedIn = text(d, QStringLiteral("Power Source State")) == QStringLiteral("AC Power")
            || state.isCharging;
        state.isPresent = true;
        // The first entry that passes wins, and any later battery entries are ignored.
        return state;
    }
    return std::nullopt;
}

BatteryReader::SmartBatteryState BatteryReader::smartBatteryFrom(const std::optional<QVariantMap> &properties)
{
    SmartBatteryState state;
    if (!properties)
        return state;
    const QVariantMap &p = *properties;
    // A cycle count beyond the int range is clamped to that range rather than truncated.
    if (const auto cycles = integer(p, QStringLiteral("CycleCount")))
        state.cycleCount = int(std::clamp<qint64>(*cycles, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));

    const qint64 design = integer(p, QStringLiteral("DesignCapacity")).value_or(0);
    const auto raw = integer(p, QStringLiteral("AppleRawMaxCapacity"));
    const auto nominal = integer(p, QStringLiteral("NominalChargeCapacity"));
    const auto maxCapacity = integer(p, QStringLiteral("MaxCapacity"));
    // Health prefers the raw maximum over the design capacity, then the nominal charge capacity,
    // then a MaxCapacity already given as a percentage in 1...100; for example, raw 4500 over
    // design 5000 gives 90. With none of them usable, health stays absent.
    if (raw && *raw >= 1 && design >= 1)
        state.healthPercent = percent(*raw, design);
    else if (nominal && *nominal >= 1 && design >= 1)
        state.healthPercent = percent(*nominal, design);
    else if (maxCapacity && *maxCapacity >= 1 && *maxCapacity <= 100)
        state.healthPercent = int(*maxCapacity);

    // The value comes in hundredths of a degree: 3012 becomes 30.12.
    if (const auto temperature = integer(p, QStringLiteral("Temperature")))
        state.temperatureC = double(*temperature) / 100.0;

    // A non-empty BatteryHealth text is used as it stands; otherwise a nonzero
    // PermanentFailureStatus gives Service Recommended and 0 gives Normal. With neither key
    // present, condition stays absent.
    if (const auto health = text(p, QStringLiteral("BatteryHealth")); health && !health->isEmpty())
        state.condition = *health;
    else if (const auto failure = integer(p, QStringLiteral("PermanentFailureStatus")))
        state.condition = *failure != 0 ? QStringLiteral("Service Recommended") : QStringLiteral("Normal");
    return state;
}

} // namespace Nimbral
