#pragma once

#include "Models/AppSection.h"
#include "Models/CleanupKind.h"
#include "Models/HealthLevel.h"
#include "Models/LeftoverKind.h"
#include "Models/SectionGroup.h"
#include "Models/ThermalLevel.h"
#include "Support/Localizer.h"

#include <QString>

namespace Nimbral {

// The text keys of the enumerations and their texts in the current language.
// Sections, thermal levels and leftover kinds use the case name, groups and
// health levels the raw value in lower case ("health.needs attention"),
// cleanup kinds the raw value with ".title" or ".subtitle".
QString localizationKey(AppSection section);
QString localizationKey(SectionGroup group);
QString localizationKey(LeftoverKind kind);
QString localizationKey(HealthLevel level);
QString localizationKey(ThermalLevel level);
QString titleKey(CleanupKind kind);
QString subtitleKey(CleanupKind kind);

QString localized(AppSection section, const Localizer &localizer = Localizer::shared());
QString localized(SectionGroup group, const Localizer &localizer = Localizer::shared());
QString localized(LeftoverKind kind, const Localizer &localizer = Localizer::shared());
QString localized(HealthLevel level, const Localizer &localizer = Localizer::shared());
QString localized(ThermalLevel level, const Localizer &localizer = Localizer::shared());
QString localizedTitle(CleanupKind kind, const Localizer &localizer = Localizer::shared());
QString localizedSubtitle(CleanupKind kind, const Localizer &localizer = Localizer::shared());

} // namespace Nimbral
