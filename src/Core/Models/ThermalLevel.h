#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The machine's thermal level; raw values differ from the case names, and
// the localised names are looked up by case name.
enum class ThermalLevel {
    nominal,
    fair,
    serious,
    critical,
};

// The raw value: "Normal", "Fair", "Serious", "Critical".
QString toString(ThermalLevel level);
// The case name: "nominal", "fair", "serious", "critical".
QString caseName(ThermalLevel level);
// Exact, case-sensitive match of a raw value; anything else gives no level.
std::optional<ThermalLevel> thermalLevelFromString(const QString &raw);
// All levels in declaration order.
const QList<ThermalLevel> &allThermalLevels();

// A level hashes as its raw value does.
inline size_t qHash(ThermalLevel level, size_t seed = 0) noexcept
{
    return ::qHash(toString(level), seed);
}

} // namespace Nimbral
