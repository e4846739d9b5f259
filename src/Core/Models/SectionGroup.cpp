/*
 * Converts sidebar groups to their English display names and back; parsing tries each group from
 * the shared list in sidebar order and returns the first whose name matches exactly.
 */
#include "Models/SectionGroup.h"

namespace Nimbral {

QString toString(SectionGroup group)
{
    switch (group) {
    case SectionGroup::overview: return QStringLiteral("Overview");
    case SectionGroup::cleanup: return QStringLiteral("Cleanup");
    case SectionGroup::apps: return QStringLiteral("Applications");
    case SectionGroup::system: return QStringLiteral("System");
    case SectionGroup::general: return QStringLiteral("General");
    }
    // Only for a value outside the enum; the empty result parses back to no group.
    return {};
}

std::optional<SectionGroup> sectionGroupFromString(const QString &raw)
{
    for (SectionGroup group : allSectionGroups()) {
        if (toString(group) == raw)
            return group;
    }
    return std::nullopt;
}

const QList<SectionGroup> &allSectionGroups()
{
    // Built once, on first use.
    static const QList<SectionGroup> groups{SectionGroup::overview, SectionGroup::cleanup,
                                            SectionGroup::apps, SectionGroup::system,
                                            SectionGroup::general};
    return groups;
}

} // namespace Nimbral
