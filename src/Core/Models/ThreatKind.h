#pragma once

#include <QHashFunctions>

namespace Nimbral {

// What an adware finding is: a name (or launch fields) carrying a known adware
// signature, or a launch agent whose program or arguments look suspicious.
enum class ThreatKind {
    knownAdware,
    suspiciousLaunchItem,
};

inline size_t qHash(ThreatKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace Nimbral
