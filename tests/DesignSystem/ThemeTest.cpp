/*
 * Checks the app's palettes and the Theme helpers that read the current palette: every palette's
 * colours against a table, the fixed status colours, lookup by identifier, blending, the ring
 * gradient and which section tints follow the theme. Theme keeps one current palette shared by all
 * tests, so the fixture puts aqua back after each one, and the test of the starting palette
 * depends on that. Colours are compared channel by channel as fractions of 1 within 0.001, so
 * table values are fractions, not bytes.
 */
#include "AppPalette.h"
#include "ColorTheme.h"
#include "SectionTint.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

// An expected colour as red, green, blue and alpha fractions from 0 to 1.
struct Rgba {
    double r, g, b, a;
};

// Each channel is compared within 0.001, so rounding in QColor's stored channels does not fail a
// match; the trace names the field that failed.
void expectColor(const QColor &actual, Rgba expected, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.redF(), expected.r, 1e-3);
    EXPECT_NEAR(actual.greenF(), expected.g, 1e-3);
    EXPECT_NEAR(actual.blueF(), expected.b, 1e-3);
    EXPECT_NEAR(actual.alphaF(), expected.a, 1e-3);
}

class ThemeTest : public ::testing::Test {
protected:
    // Theme's current palette outlives a test, so putting aqua back keeps a palette switch from
    // leaking into the next test; CurrentStartsAsAquaAndFollowsSetCurrent reads it as the start
    // state.
    void TearDown() override { Theme::setCurrent(AppPalette::aqua()); }
};

// One expected palette. kPalettes fills it by aggregate initialisation, so the field order here
// must match the order of every row.
struct PaletteCase {
    const char *id;
    bool dark;
    Rgba bgTop, bgBottom, accent, accent2, magenta, textPrimary, textSecondary, textTertiary, cardStroke,
        sidebarFill, hairline, overlayStrong, overlayWeak;
    double glowScale;
    Rgba tileA, tileB, tileC;
};

constexpr Rgba W{1, 1, 1, 1};
constexpr Rgba slate(double a) { return {0.08, 0.16, 0.21, a}; }
constexpr Rgba white(double a) { return {1, 1, 1, a}; }
constexpr Rgba black(double a) { return {0, 0, 0, a}; }

// Rows are in the order AppPalette::all() must give, since the test below pairs them by index.
// Only light is not dark: it differs in slate text, black strokes, an accent-tinted strong overlay
// and a glow scale of 0.28.
const PaletteCase kPalettes[] = {
    {"aqua", true, {0.082, 0.215, 0.238, 1}, {0.038, 0.11, 0.124, 1}, {0.13, 0.74, 0.94, 1}, {0.2, 0.93, 0.74, 1},
     {0.16, 0.84, 0.86, 1}, W, white(0.66), white(0.6), white(0.10), black(0.18), white(0.06), white(0.10),
     white(0.05), 1.0, {0.1, 0.5, 0.64, 1}, {0.09, 0.38, 0.6, 1}, {0.08, 0.26, 0.52, 1}},
    {"ocean", true, {0.078, 0.149, 0.302, 1}, {0.03, 0.06, 0.14, 1}, {0.26, 0.55, 1.0, 1}, {0.2, 0.82, 1.0, 1},
     {0.4, 0.5, 0.98, 1}, W, white(0.66), white(0.6), white(0.10), black(0.18), white(0.06), white(0.10),
     white(0.05), 1.0, {0.13, 0.45, 0.66, 1}, {0.1, 0.33, 0.6, 1}, {0.09, 0.24, 0.52, 1}},
    {"mint", true, {0.071, 0.188, 0.149, 1}, {0.03, 0.09, 0.066, 1}, {0.15, 0.85, 0.55, 1}, {0.42, 0.92, 0.72, 1},
     {0.1, 0.78, 0.66, 1}, W, white(0.66), white(0.6), white(0.10), black(0.18), white(0.06), white(0.10),
     white(0.05), 1.0, {0.1, 0.52, 0.4, 1}, {0.07, 0.4, 0.34, 1}, {0.05, 0.28, 0.3, 1}},
    {"light", false, {0.925, 0.953, 0.973, 1}, {0.836, 0.894, 0.933, 1}, {0.09, 0.6, 0.74, 1}, {0.1, 0.72, 0.58, 1},
     {0.2, 0.52, 0.86, 1}, slate(1), slate(0.8), slate(0.72), black(0.08), black(0.035), black(0.08),
     {0.09, 0.6, 0.74, 0.16}, black(0.045), 0.28, {0.12, 0.62, 0.8, 1}, {0.1, 0.48, 0.76, 1}, {0.12, 0.34, 0.72, 1}},
    {"purple", true, {0.085, 0.075, 0.135, 1}, {0.03, 0.028, 0.055, 1}, {0.6, 0.4, 1.0, 1}, {0.18, 0.8, 1.0, 1},
     {1.0, 0.32, 0.78, 1}, W, white(0.66), white(0.6), white(0.10), black(0.18), white(0.06), white(0.10),
     white(0.05), 1.0, {0.4, 0.36, 0.97, 1}, {0.74, 0.3, 0.92, 1}, {0.2, 0.74, 0.99, 1}},
};

TEST_F(ThemeTest, EveryPaletteHoldsItsColoursInOrder)
{
    // The size is checked first so that at(i) and kPalettes[i] below stay in range.
    ASSERT_EQ(AppPalette::all().size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        const PaletteCase &c = kPalettes[i];
        const AppPalette &p = AppPalette::all().at(i);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(p.id, QString::fromLatin1(c.id));
        EXPECT_EQ(p.isDark(), c.dark);
        expectColor(p.bgTop, c.bgTop, "bgTop");
        expectColor(p.bgBottom, c.bgBottom, "bgBottom");
        expectColor(p.accent, c.accent, "accent");
        expectColor(p.accent2, c.accent2, "accent2");
        expectColor(p.magenta, c.magenta, "magenta");
        expectColor(p.textPrimary, c.textPrimary, "textPrimary");
        expectColor(p.textSecondary, c.textSecondary, "textSecondary");
        expectColor(p.textTertiary, c.textTertiary, "textTertiary");
        expectColor(p.cardStroke, c.cardStroke, "cardStroke");
        expectColor(p.sidebarFill, c.sidebarFill, "sidebarFill");
        expectColor(p.hairline, c.hairline, "hairline");
        expectColor(p.overlayStrong, c.overlayStrong, "overlayStrong");
        expectColor(p.overlayWeak, c.overlayWeak, "overlayWeak");
        // glowScale is compared exactly, not within the colour tolerance.
        EXPECT_DOUBLE_EQ(p.glowScale, c.glowScale);
        expectColor(p.logoTileA, c.tileA, "logoTileA");
        expectColor(p.logoTileB, c.tileB, "logoTileB");
        expectColor(p.logoTileC, c.tileC, "logoTileC");
    }
}

TEST_F(ThemeTest, FixedColoursAreTheSameInEveryTheme)
{
    // Each colour is read through a function pointer after every palette switch, so a colour that
    // varied with the palette would fail under one of them.
    const struct {
        QColor (*colour)();
        Rgba expected;
        const char *name;
    } cases[] = {
        {&Theme::success, {0.2, 0.92, 0.58, 1}, "success"}, {&Theme::lime, {0.66, 0.95, 0.3, 1}, "lime"},
        {&Theme::warning, {1.0, 0.72, 0.18, 1}, "warning"}, {&Theme::orange, {1.0, 0.52, 0.2, 1}, "orange"},
        {&Theme::danger, {1.0, 0.32, 0.4, 1}, "danger"},    {&Theme::teal, {0.2, 0.92, 0.85, 1}, "teal"},
        {&Theme::indigo, {0.42, 0.5, 1.0, 1}, "indigo"},
    };
    for (const AppPalette &palette : AppPalette::all()) {
        Theme::setCurrent(palette);
        for (const auto &c : cases)
            expectColor(c.colour(), c.expected, c.name);
    }
}

// Lookup is exact: a capital letter, a leading space, an empty string or an unknown identifier all
// fall back to aqua rather than failing.
TEST_F(ThemeTest, PaletteLookupMatchesIdentifiersExactly)
{
    const struct {
        QString text;
        const char *expected;
    } cases[] = {
        {QStringLiteral("ocean"), "ocean"}, {QStringLiteral("purple"), "purple"},
        {QStringLiteral("light"), "light"}, {QStringLiteral("Ocean"), "aqua"},
        {QString(), "aqua"},                {QStringLiteral("neon"), "aqua"},
        {QStringLiteral(" mint"), "aqua"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppPalette::with(c.text).id, QString::fromLatin1(c.expected)) << c.text.toStdString();
}

TEST_F(ThemeTest, ColorThemeRawValuesAreCaseSensitive)
{
    // Unlike AppPalette::with, the raw-value parser has no fallback: anything but an exact match
    // gives nullopt. The raw values come out of allColorThemes in the same order as kPalettes.
    EXPECT_EQ(colorThemeFromString(QStringLiteral("purple")), ColorTheme::purple);
    EXPECT_EQ(colorThemeFromString(QStringLiteral("Purple")), std::nullopt);
    EXPECT_EQ(colorThemeFromString(QString()), std::nullopt);
    QStringList order;
    for (ColorTheme t : allColorThemes())
        order.append(toString(t));
    EXPECT_EQ(order, (QStringList{"aqua", "ocean", "mint", "light", "purple"}));
}

TEST_F(ThemeTest, PalettesCompareByIdentifierOnly)
{
    EXPECT_FALSE(AppPalette::aqua() == AppPalette::purple());
    // Equality looks at the identifier only: aqua with its accent turned red still equals aqua.
    AppPalette recoloured = AppPalette::aqua();
    recoloured.accent = Qt::red;
    EXPECT_TRUE(recoloured == AppPalette::aqua());
}

TEST_F(ThemeTest, CurrentStartsAsAquaAndFollowsSetCurrent)
{
    // Passes only if the fixture's teardown, or the program's start, left aqua current.
    EXPECT_EQ(Theme::current().id, QStringLiteral("aqua"));
    Theme::setCurrent(AppPalette::with(QStringLiteral("mint")));
    EXPECT_EQ(Theme::current().id, QStringLiteral("mint"));
}

// The cases trace the rule: each channel is from + fraction × (to − from) with the fraction
// clamped to 0..1, and the result is opaque even when from has alpha 0.1. Last case: red 0.2 +
// 0.25 × 0.8 = 0.4, green 0.4 − 0.25 × 0.4 = 0.3, blue 0.6 − 0.25 × 0.4 = 0.5.
TEST_F(ThemeTest, BlendingMixesLinearlyWithAClampedFractionAndIsOpaque)
{
    const struct {
        QColor from;
        double fraction;
        QColor to;
        Rgba expected;
    } cases[] = {
        {Qt::black, 0.5, Qt::white, {0.5, 0.5, 0.5, 1}},
        {Qt::black, -1, Qt::white, {0, 0, 0, 1}},
        {Qt::black, 2, Qt::white, {1, 1, 1, 1}},
        {Qt::black, 1, Qt::white, {1, 1, 1, 1}},
        {QColor::fromRgbF(1, 1, 1, 0.1f), 0, Qt::black, {1, 1, 1, 1}},
        {rgb(0.2, 0.4, 0.6), 0.25, rgb(1, 0, 0.2), {0.4, 0.3, 0.5, 1}},
    };
    for (const auto &c : cases)
        expectColor(Theme::blend(c.from, c.fraction, c.to), c.expected, "blend");
}

TEST_F(ThemeTest, RingGradientEndsWithItsFirstColour)
{
    // The first colour is repeated at the end so a gradient drawn round a ring meets itself; an
    // empty list gives just the current palette's accent, so the result follows setCurrent.
    EXPECT_EQ(Theme::ringGradient({Qt::red, Qt::green}), (QList<QColor>{Qt::red, Qt::green, Qt::red}));
    EXPECT_EQ(Theme::ringGradient({}), QList<QColor>{AppPalette::aqua().accent});
    Theme::setCurrent(AppPalette::purple());
    EXPECT_EQ(Theme::ringGradient({}), QList<QColor>{AppPalette::purple().accent});
}

TEST_F(ThemeTest, OnlyPaletteTintsChangeWithTheTheme)
{
    // Each section's tint is read under aqua and again under purple; the ones that differ are
    // collected in allAppSections order, so the expected list is ordered too, and any section left
    // out of it must keep the same tint in both.
    QList<AppSection> changed;
    for (AppSection section : allAppSections()) {
        Theme::setCurrent(AppPalette::aqua());
        const QColor before = tint(section);
        Theme::setCurrent(AppPalette::purple());
        if (tint(section) != before)
            changed.append(section);
    }
    EXPECT_EQ(changed, (QList<AppSection>{AppSection::dashboard, AppSection::aiAdvisor, AppSection::cleanup,
                                          AppSection::browser, AppSection::uninstaller, AppSection::performance,
                                          AppSection::settings, AppSection::help}));
}

} // namespace
} // namespace Nimbral
