/*
 * Maps a colour name to a theme colour: accent2 and magenta come from the palette in force, the
 * other known names from fixed Theme colours, and anything else gives the accent.
 */
#include "ThemeColorName.h"

#include "Theme.h"

namespace Nimbral {

QColor themeColor(const QString &name)
{
    const AppPalette &p = Theme::current();
    if (name == QLatin1String("accent2"))
        return p.accent2;
    if (name == QLatin1String("magenta"))
        return p.magenta;
    if (name == QLatin1String("orange"))
        return Theme::orange();
    if (name == QLatin1String("lime"))
        return Theme::lime();
    if (name == QLatin1String("teal"))
        return Theme::teal();
    if (name == QLatin1String("indigo"))
        return Theme::indigo();
    if (name == QLatin1String("warning"))
        return Theme::warning();
    if (name == QLatin1String("danger"))
        return Theme::danger();
    if (name == QLatin1String("success"))
        return Theme::success();
    // Unknown names, the empty string and "accent" all end here.
    return p.accent;
}

} // namespace Nimbral
