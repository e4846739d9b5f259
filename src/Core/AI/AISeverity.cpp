/*
 * Converts a severity to and from its raw name.
 */
#include "AI/AISeverity.h"

namespace Nimbral {

QString toString(AISeverity severity)
{
    switch (severity) {
    case AISeverity::info: return QStringLiteral("info");
    case AISeverity::warning: return QStringLiteral("warning");
    case AISeverity::critical: return QStringLiteral("critical");
    }
    return {};
}

// Compares against each raw name exactly, so "Warning" or " info" give nothing. Callers that
// accept other cases must lower-case first.
std::optional<AISeverity> aiSeverityFromString(const QString &raw)
{
    for (AISeverity severity : {AISeverity::info, AISeverity::warning, AISeverity::critical}) {
        if (toString(severity) == raw)
            return severity;
    }
    return std::nullopt;
}

} // namespace Nimbral
