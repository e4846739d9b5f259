/*
 * Converts the ColorTheme enum to and from the identifiers the palettes use; allColorThemes fixes
 * the order of the swatches.
 */
#include "ColorTheme.h"

namespace Nimbral {

QString toString(ColorTheme theme)
{
    switch (theme) {
    case ColorTheme::aqua: return QStringLiteral("aqua");
    case ColorTheme::ocean: return QStringLiteral("ocean");
    case ColorTheme::mint: return QStringLiteral("mint");
    case ColorTheme::light: return QStringLiteral("light");
    case ColorTheme::purple: return QStringLiteral("purple");
    }
    // Reached only for a value outside the five enumerators, such as one cast from an integer.
    return QStringLiteral("aqua");
}

// Exact, case-sensitive match; any other string, including an empty one, gives nullopt.
std::optional<ColorTheme> colorThemeFromString(const QString &raw)
{
    for (ColorTheme theme : allColorThemes())
        if (toString(theme) == raw)
            return theme;
    return std::nullopt;
}

QList<ColorTheme> allColorThemes()
{
    return {ColorTheme::aqua, ColorTheme::ocean, ColorTheme::mint, ColorTheme::light, ColorTheme::purple};
}

} // namespace Nimbral
