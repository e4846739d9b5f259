/*
 * Gives each thermal level a raw display string and a separate case-name key; parsing accepts only
 * the raw strings, checking each level in declaration order, so "Normal" yields nominal while
 * "nominal" yields nothing.
 */
#include "Models/ThermalLevel.h"

namespace Nimbral {

QString toString(ThermalLevel level)
{
    switch (level) {
    case ThermalLevel::nominal: return QStringLiteral("Normal");
    case ThermalLevel::fair: return QStringLiteral("Fair");
    case ThermalLevel::serious: return QStringLiteral("Serious");
    case ThermalLevel::critical: return QStringLiteral("Critical");
    }
    // Only an out-of-range value gets here; its empty string maps back to no level.
    return {};
}

QString caseName(ThermalLevel level)
{
    switch (level) {
    case ThermalLevel::nominal: return QStringLiteral("nominal");
    case ThermalLevel::fair: return QStringLiteral("fair");
    case ThermalLevel::serious: return QStringLiteral("serious");
    case ThermalLevel::critical: return QStringLiteral("critical");
    }
    return {};
}

std::optional<ThermalLevel> thermalLevelFromString(const QString &raw)
{
    for (ThermalLevel level : allThermalLevels()) {
        if (toString(level) == raw)
            return level;
    }
    return std::nullopt;
}

const QList<ThermalLevel> &allThermalLevels()
{
    // One shared list, made on first use; parsing iterates it.
    static const QList<ThermalLevel> levels{ThermalLevel::nominal, ThermalLevel::fair,
                                            ThermalLevel::serious, ThermalLevel::critical};
    return levels;
}

} // namespace Nimbral
