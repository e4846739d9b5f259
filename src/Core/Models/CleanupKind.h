#pragma once

#include <QList>
#include <QString>
#include <QHashFunctions>

#include <optional>

namespace Nimbral {

// The seven junk kinds; the raw value is the case name.
enum class CleanupKind {
    userCaches,
    developerJunk,
    browserData,
    systemLogs,
    trash,
    tempFiles,
    downloads,
};

QString toString(CleanupKind kind);
// Exact, case-sensitive match of a raw value; anything else gives no kind.
std::optional<CleanupKind> cleanupKindFromString(const QString &raw);
// All kinds in declaration order.
const QList<CleanupKind> &allCleanupKinds();

// A kind hashes as its raw value does.
inline size_t qHash(CleanupKind kind, size_t seed = 0) noexcept
{
    return ::qHash(toString(kind), seed);
}

} // namespace Nimbral
