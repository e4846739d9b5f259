#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The verdict of a health report; the raw value is its English name.
enum class HealthLevel { excellent, good, fair, poor };

QString toString(HealthLevel level);
// Exact, case-sensitive match of a raw value ("Needs Attention").
std::optional<HealthLevel> healthLevelFromString(const QString &raw);
const QList<HealthLevel> &allHealthLevels();

inline size_t qHash(HealthLevel level, size_t seed = 0) noexcept
{
    return ::qHash(toString(level), seed);
}

} // namespace Nimbral
