#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// What an application's support item is. The raw value is an English name
// ("Application Support"); the text key uses the case name instead.
enum class LeftoverKind { cache, appSupport, preferences, logs, container, savedState, webData, other };

QString toString(LeftoverKind kind);
// The case name ("appSupport"), used for text keys.
QString caseName(LeftoverKind kind);
// Exact, case-sensitive match of a raw value; anything else gives no kind.
std::optional<LeftoverKind> leftoverKindFromString(const QString &raw);
const QList<LeftoverKind> &allLeftoverKinds();

inline size_t qHash(LeftoverKind kind, size_t seed = 0) noexcept
{
    return ::qHash(toString(kind), seed);
}

} // namespace Nimbral
