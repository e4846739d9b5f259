/*
 * Names HealthLevel values in English; these names also serve as the raw values that
 * healthLevelFromString reads back.
 */
#include "Models/HealthLevel.h"

namespace Nimbral {

QString toString(HealthLevel level)
{
    switch (level) {
    case HealthLevel::excellent: return QStringLiteral("Excellent");
    case HealthLevel::good: return QStringLiteral("Good");
    case HealthLevel::fair: return QStringLiteral("Fair");
    // The raw value of poor is "Needs Attention", so parsing "Poor" gives no level.
    case HealthLevel::poor: return QStringLiteral("Needs Attention");
    }
    return {};
}

std::optional<HealthLevel> healthLevelFromString(const QString &raw)
{
    // Parsing compares with each listed level's name, exactly and case-sensitively.
    for (HealthLevel level : allHealthLevels()) {
        if (toString(level) == raw)
            return level;
    }
    return std::nullopt;
}

const QList<HealthLevel> &allHealthLevels()
{
    static const QList<HealthLevel> levels{HealthLevel::excellent, HealthLevel::good, HealthLevel::fair,
                                           HealthLevel::poor};
    return levels;
}

} // namespace Nimbral
