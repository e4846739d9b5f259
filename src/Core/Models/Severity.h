#pragma once

#include <optional>

namespace Nimbral {

// How urgent a recommendation is; ordered by raw value, most urgent last.
enum class Severity { info = 0, warning = 1, critical = 2 };

inline int rawValue(Severity severity)
{
    return static_cast<int>(severity);
}

// Only 0, 1 and 2 name a severity.
inline std::optional<Severity> severityFromInt(int raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<Severity>(raw);
}

} // namespace Nimbral
