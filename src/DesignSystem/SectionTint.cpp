/*
 * Picks the colour for each app section. Some sections take a slot of the palette fetched from
 * `Theme::current()`; the rest take Theme's own named colours. Several sections share a colour,
 * such as teal for duplicates, diagnostics and maintenance.
 */
#include "SectionTint.h"

#include "Theme.h"

namespace Nimbral {

QColor tint(AppSection section)
{
    // The palette is read on each call, so the accent slots follow whichever palette is current
    // when the tint is asked for.
    const AppPalette &p = Theme::current();
    switch (section) {
    case AppSection::dashboard: return p.accent;
    case AppSection::aiAdvisor: return p.accent2;
    case AppSection::cleanup: return p.accent;
    case AppSection::browser: return p.accent2;
    case AppSection::mail: return Theme::orange();
    case AppSection::photos: return Theme::lime();
    case AppSection::privacy: return Theme::indigo();
    case AppSection::duplicates: return Theme::teal();
    case AppSection::largeFiles: return Theme::warning();
    case AppSection::diskMap: return Theme::lime();
    case AppSection::adware: return Theme::danger();
    case AppSection::uninstaller: return p.magenta;
    case AppSection::startup: return Theme::warning();
    case AppSection::performance: return p.accent2;
    case AppSection::diagnostics: return Theme::teal();
    case AppSection::maintenance: return Theme::teal();
    case AppSection::shredder: return Theme::danger();
    case AppSection::settings: return p.accent;
    case AppSection::help: return p.accent2;
    }
    // Reached only by a value that matches none of the cases, such as an integer cast to
    // AppSection; it falls back to the accent.
    return p.accent;
}

} // namespace Nimbral
