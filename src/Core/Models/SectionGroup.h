#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The sidebar groups; the raw value is the group's English display name.
enum class SectionGroup { overview, cleanup, apps, system, general };

QString toString(SectionGroup group);
// Exact, case-sensitive match of a display name; anything else gives no group.
std::optional<SectionGroup> sectionGroupFromString(const QString &raw);
// All groups in sidebar order.
const QList<SectionGroup> &allSectionGroups();

inline size_t qHash(SectionGroup group, size_t seed = 0) noexcept
{
    return ::qHash(toString(group), seed);
}

} // namespace Nimbral
