/*
 * Builds the text key for each enumeration by putting a fixed prefix before the case's string
 * form, and looks that key up in a Localizer, by default the shared one. Each `localized` function
 * is only `localizationKey` followed by `L`, so a key with no entry in the table comes back as the
 * key itself.
 */
#include "Support/LocalizedNames.h"

namespace Nimbral {

QString localizationKey(AppSection section)
{
    return QStringLiteral("section.") + toString(section);
}

QString localizationKey(SectionGroup group)
{
    // The raw value is lowered whole, spaces kept, so keys must be written in the tables exactly
    // that way.
    return QStringLiteral("group.") + toString(group).toLower();
}

QString localizationKey(LeftoverKind kind)
{
    // `caseName` is used here rather than `toString`, so these keys follow the case name and not
    // the raw value.
    return QStringLiteral("leftover.") + caseName(kind);
}

QString localizationKey(HealthLevel level)
{
    return QStringLiteral("health.") + toString(level).toLower();
}

QString localizationKey(ThermalLevel level)
{
    return QStringLiteral("thermal.") + caseName(level);
}

QString titleKey(CleanupKind kind)
{
    // The title and subtitle keys share the same `cat.` prefix and raw value, and differ only in
    // the suffix.
    return QStringLiteral("cat.") + toString(kind) + QStringLiteral(".title");
}

QString subtitleKey(CleanupKind kind)
{
    return QStringLiteral("cat.") + toString(kind) + QStringLiteral(".subtitle");
}

QString localized(AppSection section, const Localizer &localizer)
{
    return localizer.L(localizationKey(section));
}

QString localized(SectionGroup group, const Localizer &localizer)
{
    return localizer.L(localizationKey(group));
}

QString localized(LeftoverKind kind, const Localizer &localizer)
{
    return localizer.L(localizationKey(kind));
}

QString localized(HealthLevel level, const Localizer &localizer)
{
    return localizer.L(localizationKey(level));
}

QString localized(ThermalLevel level, const Localizer &localizer)
{
    return localizer.L(localizationKey(level));
}

QString localizedTitle(CleanupKind kind, const Localizer &localizer)
{
    return localizer.L(titleKey(kind));
}

QString localizedSubtitle(CleanupKind kind, const Localizer &localizer)
{
    return localizer.L(subtitleKey(kind));
}

} // namespace Nimbral
