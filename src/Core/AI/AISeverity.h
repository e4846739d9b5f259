#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace Nimbral {

// Severity of a report item or a local anomaly flag; no ordering of its own.
enum class AISeverity { info, warning, critical };

QString toString(AISeverity severity);
// Exactly "info", "warning" or "critical"; anything else gives nothing.
std::optional<AISeverity> aiSeverityFromString(const QString &raw);

inline size_t qHash(AISeverity severity, size_t seed = 0) noexcept
{
    return ::qHash(toString(severity), seed);
}

} // namespace Nimbral
