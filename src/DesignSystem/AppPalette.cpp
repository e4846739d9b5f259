/*
 * Builds the five fixed palettes and the colour arithmetic behind the focus ring. Each named
 * accessor builds its palette once, on first call, into a function-local static and returns a
 * reference to it. The four dark palettes go through darkPalette, which takes the text, stroke and
 * overlay colours from one shared DarkDefaults; light sets every field itself. all() lists the
 * five in swatch order, and with() searches that list by identifier. focusRing() mixes the accent
 * toward the text colour until contrastRatio reaches 3:1 against every colour focusSurfaces()
 * returns.
 */
#include "AppPalette.h"

#include <algorithm>
#include <cmath>

namespace Nimbral {

// The header gives alpha a default of 1, so calls with three arguments give opaque colours.
QColor rgb(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

namespace {

// The text and surface colours shared by the four dark palettes.
struct DarkDefaults {
    QColor primary = rgb(1, 1, 1);
    QColor secondary = rgb(1, 1, 1, 0.66);
    // Strong enough for small captions to read at 4.5:1 on every surface.
    QColor tertiary = rgb(1, 1, 1, 0.6);
    QColor stroke = rgb(1, 1, 1, 0.10);
    QColor sidebar = rgb(0, 0, 0, 0.18);
    QColor hair = rgb(1, 1, 1, 0.06);
    QColor strong = rgb(1, 1, 1, 0.10);
    QColor weak = rgb(1, 1, 1, 0.05);
};

// Built on the first call and shared by every darkPalette call; C++ makes the initialisation of a
// function-local static thread-safe.
const DarkDefaults &darkDefaults()
{
    static const DarkDefaults defaults;
    return defaults;
}

// Only the backgrounds, the accents and the logo tiles differ between dark themes; each result has
// scheme dark and glowScale 1.0.
AppPalette darkPalette(const QString &id, QColor bgTop, QColor bgBottom, QColor accent, QColor accent2,
                       QColor magenta, QColor tileA, QColor tileB, QColor tileC)
{
    const DarkDefaults &d = darkDefaults();
    AppPalette p;
    p.id = id;
    p.scheme = AppPalette::Scheme::dark;
    p.bgTop = bgTop;
    p.bgBottom = bgBottom;
    p.accent = accent;
    p.accent2 = accent2;
    p.magenta = magenta;
    p.textPrimary = d.primary;
    p.textSecondary = d.secondary;
    p.textTertiary = d.tertiary;
    p.cardStroke = d.stroke;
    p.sidebarFill = d.sidebar;
    p.hairline = d.hair;
    p.overlayStrong = d.strong;
    p.overlayWeak = d.weak;
    p.glowScale = 1.0;
    p.logoTileA = tileA;
    p.logoTileB = tileB;
    p.logoTileC = tileC;
    return p;
}

} // namespace

const AppPalette &AppPalette::aqua()
{
    // Arguments after the id run bgTop, bgBottom, accent, accent2, magenta, then tiles A, B and C.
    // The static outlives every caller, so the returned reference stays valid.
    static const AppPalette p = darkPalette(QStringLiteral("aqua"), rgb(0.082, 0.215, 0.238), rgb(0.038, 0.11, 0.124),
                                            rgb(0.13, 0.74, 0.94), rgb(0.2, 0.93, 0.74), rgb(0.16, 0.84, 0.86),
                                            rgb(0.1, 0.5, 0.64), rgb(0.09, 0.38, 0.6), rgb(0.08, 0.26, 0.52));
    return p;
}

const AppPalette &AppPalette::ocean()
{
    static const AppPalette p = darkPalette(QStringLiteral("ocean"), rgb(0.078, 0.149, 0.302), rgb(0.03, 0.06, 0.14),
                                            rgb(0.26, 0.55, 1.0), rgb(0.2, 0.82, 1.0), rgb(0.4, 0.5, 0.98),
                                            rgb(0.13, 0.45, 0.66), rgb(0.1, 0.33, 0.6), rgb(0.09, 0.24, 0.52));
    return p;
}

const AppPalette &AppPalette::mint()
{
    static const AppPalette p = darkPalette(QStringLiteral("mint"), rgb(0.071, 0.188, 0.149), rgb(0.03, 0.09, 0.066),
                                            rgb(0.15, 0.85, 0.55), rgb(0.42, 0.92, 0.72), rgb(0.1, 0.78, 0.66),
                                            rgb(0.1, 0.52, 0.4), rgb(0.07, 0.4, 0.34), rgb(0.05, 0.28, 0.3));
    return p;
}

const AppPalette &AppPalette::light()
{
    // The light palette is filled by hand in a lambda run once, because none of its text, stroke
    // or overlay colours come from DarkDefaults.
    static const AppPalette p = [] {
        AppPalette l;
        l.id = QStringLiteral("light");
        l.scheme = Scheme::light;
        l.bgTop = rgb(0.925, 0.953, 0.973);
        l.bgBottom = rgb(0.836, 0.894, 0.933);
        l.accent = rgb(0.09, 0.6, 0.74);
        l.accent2 = rgb(0.1, 0.72, 0.58);
        l.magenta = rgb(0.2, 0.52, 0.86);
        l.textPrimary = rgb(0.08, 0.16, 0.21);
        // Small text reads at 4.5:1 on the pale grounds; the tertiary
        // stays a step weaker than the secondary.
        l.textSecondary = rgb(0.08, 0.16, 0.21, 0.8);
        l.textTertiary = rgb(0.08, 0.16, 0.21, 0.72);
        l.cardStroke = rgb(0, 0, 0, 0.08);
        l.sidebarFill = rgb(0, 0, 0, 0.035);
        l.hairline = rgb(0, 0, 0, 0.08);
        // Uses the accent's components at 0.16 alpha, so the hover fill is tinted by the accent.
        l.overlayStrong = rgb(0.09, 0.6, 0.74, 0.16);
        l.overlayWeak = rgb(0, 0, 0, 0.045);
        // Weakens the background glows to 0.28 of their dark-theme strength.
        l.glowScale = 0.28;
        l.logoTileA = rgb(0.12, 0.62, 0.8);
        l.logoTileB = rgb(0.1, 0.48, 0.76);
        l.logoTileC = rgb(0.12, 0.34, 0.72);
        return l;
    }();
    return p;
}

const AppPalette &AppPalette::purple()
{
    static const AppPalette p = darkPalette(QStringLiteral("purple"), rgb(0.085, 0.075, 0.135), rgb(0.03, 0.028, 0.055),
                                            rgb(0.6, 0.4, 1.0), rgb(0.18, 0.8, 1.0), rgb(1.0, 0.32, 0.78),
                                            rgb(0.4, 0.36, 0.97), rgb(0.74, 0.3, 0.92), rgb(0.2, 0.74, 0.99));
    return p;
}

const QList<AppPalette> &AppPalette::all()
{
    // Copies of the five statics, in the same order as allColorThemes(), built once.
    static const QList<AppPalette> palettes{aqua(), ocean(), mint(), light(), purple()};
    return palettes;
}

namespace {

double relativeLuminance(const QColor &color)
{
    // Linearises each sRGB channel, then takes a weighted sum. Alpha is ignored, so callers pass
    // opaque colours. White gives 1.0 and black gives 0.
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// `top` drawn with its alpha over the opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Interpolates each channel in a straight line: fraction 0 gives a and fraction 1 gives b. The
// result is always opaque.
QColor mixed(const QColor &a, const QColor &b, double fraction)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * fraction),
                            float(a.greenF() + (b.greenF() - a.greenF()) * fraction),
                            float(a.blueF() + (b.blueF() - a.blueF()) * fraction));
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The order of the arguments does not matter. White against black gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QList<QColor> AppPalette::focusSurfaces() const
{
    // The window's gradient ends, a card (white-tinted in the dark themes,
    // near-white in the light one) and a card's hover fill.
    const QColor card = isDark() ? mixed(bgBottom, QColor(Qt::white), 0.09) : over(rgb(1, 1, 1, 0.72), bgBottom);
    // The last surface is overlayStrong composited over the card, which is the hover fill; bgTop
    // and bgBottom are used as they stand.
    return {bgTop, bgBottom, card, over(overlayStrong, card)};
}

QColor AppPalette::focusRing() const
{
    // Drops textPrimary's alpha, so both the mix and the contrast test work on an opaque colour.
    const QColor text = QColor::fromRgbF(textPrimary.redF(), textPrimary.greenF(), textPrimary.blueF());
    const QList<QColor> surfaces = focusSurfaces();
    // Tries twenty-one candidates in 5% steps, from pure accent (step 0) to the text colour (step
    // 20). The first that reaches 3:1 on all four surfaces is returned, so the ring stays as close
    // to the accent as contrast allows.
    for (int step = 0; step <= 20; ++step) {
        const QColor ring = mixed(accent, text, step / 20.0);
        bool clear = true;
        for (const QColor &surface : surfaces)
            clear = clear && contrastRatio(ring, surface) >= 3.0;
        if (clear)
            return ring;
    }
    // Reached only when every step fails; the opaque text colour is returned even if it misses
    // 3:1.
    return text;
}

AppPalette AppPalette::with(const QString &id)
{
    // Linear search; the result is a copy, returned by value.
    for (const AppPalette &palette : all())
        if (palette.id == id)
            return palette;
    return aqua();
}

} // namespace Nimbral
