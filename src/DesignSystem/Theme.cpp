/*
 * Keeps the palette in force in one process-wide value and turns it into the colours Qt's own
 * controls use, for widgets through the application palette and for Qt Quick through a window's or
 * item's palette object. The colour helpers build on one another: blend mixes two colours into an
 * opaque one, contrast gives their luminance ratio, and readable, readableOnTint and inkOn step
 * through blends until that ratio is met on the grounds the window paints. current() is read
 * afresh on every call, so a setCurrent only shows where colours are asked for again.
 */
#include "Theme.h"

#include "AppFonts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace Nimbral {

namespace {
// A function-local static, so the palette starts as the aqua one on first use whatever the order
// of static initialisation; current and setCurrent both go through here.
AppPalette &currentStorage()
{
    static AppPalette palette = AppPalette::aqua();
    return palette;
}
} // namespace

Theme::Theme(QObject *parent) : QObject(parent) {}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    // Made once on the first call and shared by every engine that asks; C++ ownership keeps a QML
    // engine from deleting it.
    static Theme *instance = new Theme;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

const AppPalette &Theme::current() { return currentStorage(); }
void Theme::setCurrent(const AppPalette &palette)
{
    currentStorage() = palette;
    // QApplication derives from QGuiApplication, so it has to be tested first; with a plain
    // QCoreApplication, or none, only the stored palette changes.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Menus have a palette of their own from the platform theme.
        QApplication::setPalette(controlPalette(palette));
        QApplication::setPalette(controlPalette(palette), "QMenu");
    } else if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setPalette(controlPalette(palette));
    }
}

void Theme::applyControlPalette(QObject *windowOrItem, const AppPalette &palette)
{
    if (!windowOrItem)
        return;
    // Qt Quick exposes the palette as an object property; a window or item without one is left
    // alone.
    auto *target = windowOrItem->property("palette").value<QObject *>();
    if (!target)
        return;
    // Pairs each role with its property name on that palette object; both loops below walk the
    // same table.
    static const struct {
        QPalette::ColorRole role;
        const char *name;
    } roles[] = {
        {QPalette::Window, "window"},         {QPalette::WindowText, "windowText"},
        {QPalette::Base, "base"},             {QPalette::AlternateBase, "alternateBase"},
        {QPalette::Text, "text"},             {QPalette::PlaceholderText, "placeholderText"},
        {QPalette::Button, "button"},         {QPalette::ButtonText, "buttonText"},
        {QPalette::BrightText, "brightText"}, {QPalette::ToolTipBase, "toolTipBase"},
        {QPalette::ToolTipText, "toolTipText"}, {QPalette::Highlight, "highlight"},
        {QPalette::HighlightedText, "highlightedText"}, {QPalette::Link, "link"},
        {QPalette::LinkVisited, "linkVisited"}, {QPalette::Light, "light"},
        {QPalette::Midlight, "midlight"},     {QPalette::Mid, "mid"},
        {QPalette::Dark, "dark"},             {QPalette::Shadow, "shadow"},
    };
    const QPalette colours = controlPalette(palette);
    // Every group first, then what differs when disabled.
    for (const auto &r : roles)
        target->setProperty(r.name, colours.color(QPalette::Active, r.role));
    // setColor without a group fills every group in controlPalette, so the disabled colours differ
    // at most in the three text roles it overrides.
    if (auto *disabled = target->property("disabled").value<QObject *>())
        for (const auto &r : roles)
            if (colours.color(QPalette::Disabled, r.role) != colours.color(QPalette::Active, r.role))
                disabled->setProperty(r.name, colours.color(QPalette::Disabled, r.role));
}

QPalette Theme::controlPalette(const AppPalette &p)
{
    // Dark themes lift their surfaces a little from the bottom colour; light ones wash the top
    // colour well towards white, e.g. a field is bgTop 70% of the way to white.
    const bool dark = p.isDark();
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // Translucent text colours flattened onto the surface they are read on.
    const auto onto = [](const QColor &surface, const QColor &text) { return blend(surface, text.alphaF(), text); };
    const QColor text = onto(p.bgBottom, p.textPrimary);
    const QColor field = dark ? blend(p.bgBottom, 0.1, white) : blend(p.bgTop, 0.7, white);
    const QColor button = dark ? blend(p.bgBottom, 0.16, white) : blend(p.bgTop, 0.35, white);
    const QColor tip = dark ? blend(p.bgTop, 0.12, white) : blend(p.bgTop, 0.8, white);
    // The placeholder is flattened onto the field, where it is read, not onto the window.
    const QColor dim = onto(field, p.textTertiary);

    QPalette palette;
    palette.setColor(QPalette::Window, p.bgBottom);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    // Only 5% towards the text, so alternate rows stay close to the field.
    palette.setColor(QPalette::AlternateBase, blend(field, 0.05, text));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, dim);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, dark ? white : black);
    palette.setColor(QPalette::ToolTipBase, tip);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, p.accent);
    // Read on the accent (selected text) and on the pale rows Qt's pickers
    // highlight with: dark text does better than white on both in the light
    // theme.
    palette.setColor(QPalette::HighlightedText, dark ? p.bgBottom : text);
    palette.setColor(QPalette::Link, p.accent);
    palette.setColor(QPalette::LinkVisited, p.accent2);
    // Qt's pickers mark their current row in this colour under highlighted
    // text: light enough in the dark themes for the dark text to read.
    palette.setColor(QPalette::Light, blend(button, dark ? 0.45 : 0.3, white));
    // Midlight, Mid and Dark are all steps from the button colour, towards white, the text and
    // black in turn.
    palette.setColor(QPalette::Midlight, blend(button, 0.15, white));
    palette.setColor(QPalette::Mid, blend(button, 0.3, text));
    palette.setColor(QPalette::Dark, blend(button, 0.45, black));
    palette.setColor(QPalette::Shadow, black);
    // Only the disabled group changes here; the other groups keep the full text colour.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dim);
    return palette;
}

// Each status colour is made once, on the first call, and kept in a function-local static.
QColor Theme::success() { static const QColor c = rgb(0.2, 0.92, 0.58); return c; }
QColor Theme::lime() { static const QColor c = rgb(0.66, 0.95, 0.3); return c; }
QColor Theme::warning() { static const QColor c = rgb(1.0, 0.72, 0.18); return c; }
QColor Theme::orange() { static const QColor c = rgb(1.0, 0.52, 0.2); return c; }
QColor Theme::danger() { static const QColor c = rgb(1.0, 0.32, 0.4); return c; }
QColor Theme::teal() { static const QColor c = rgb(0.2, 0.92, 0.85); return c; }
QColor Theme::indigo() { static const QColor c = rgb(0.42, 0.5, 1.0); return c; }
QColor Theme::brandGlow() { static const QColor c = rgb(0.55, 0.95, 1.0); return c; }

double Theme::contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &color) {
        // The sRGB transfer curve undone per channel, then weighted into relative luminance; alpha
        // takes no part.
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const QColor c = color.toRgb();
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 terms cap the ratio: white on black gives (1 + 0.05) / (0 + 0.05) = 21, and a
    // colour on itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// The grounds text sits on: both ends of the window's gradient, the window
// where its glows are strongest (as WindowBackground paints them), and a
// card's fill over each end.
QList<QColor> textGrounds(const AppPalette &p)
{
    const QColor white(Qt::white);
    // The card fill is laid over each end of the window gradient at cardAlpha, giving the last two
    // grounds.
    const QColor cardFill = p.isDark() ? Theme::blend(p.bgBottom, 0.09, white) : white;
    const double cardAlpha = p.isDark() ? 0.62 : 0.5;
    // glowScale scales the three glows by the same factors as WindowBackground's opacities; here
    // each is taken at full strength, as at a glow's centre.
    const double g = p.glowScale;
    return {p.bgTop,
            p.bgBottom,
            Theme::blend(p.bgTop, 0.28 * g, p.accent),
            Theme::blend(p.bgBottom, 0.18 * g, p.magenta),
            Theme::blend(p.bgBottom, 0.22 * g, p.accent2),
            Theme::blend(p.bgTop, cardAlpha, cardFill),
            Theme::blend(p.bgBottom, cardAlpha, cardFill)};
}

// `color` moved towards white (dark themes) or black (light ones) just as far
// as it reads at 5.3:1 on every ground: 4.5 with some to spare for the glows
// and smoothing.
QColor readableOver(const QColor &color, const QList<QColor> &grounds, double target = 5.3)
{
    // The direction follows the current theme, not the colour being adjusted.
    const QColor towards = Theme::current().isDark() ? QColor(Qt::white) : QColor(Qt::black);
    // 41 candidates in 2.5% steps, from the colour itself (step 0) to pure white or black (step
    // 40); the first that clears the target on every ground wins, so the colour moves as little as
    // it can.
    for (int step = 0; step <= 40; ++step) {
        const QColor candidate = Theme::blend(color, step / 40.0, towards);
        const bool readsEverywhere = std::all_of(grounds.cbegin(), grounds.cend(), [&](const QColor &ground) {
            return Theme::contrast(candidate, ground) >= target;
        });
        if (readsEverywhere)
            return candidate;
    }
    // Reached only when even step 40 misses the target somewhere.
    return towards;
}

} // namespace

QColor Theme::readable(const QColor &color)
{
    return readableOver(color, textGrounds(current()));
}

QColor Theme::readableOnTint(const QColor &color, double alpha)
{
    // A badge's fill is the colour itself over each ground, so its text is checked against each
    // ground with the tint laid on at `alpha`.
    QList<QColor> grounds;
    for (const QColor &ground : textGrounds(current()))
        grounds.append(blend(ground, alpha, color));
    // More to spare: a badge's text is small, and a lone narrow glyph ("1")
    // has no stroke wide enough to be drawn at its full colour.
    return readableOver(color, grounds, 6.0);
}

QColor Theme::inkOn(const QList<QColor> &stops)
{
    // No gradient, no ground: white.
    if (stops.isEmpty())
        return QColor(Qt::white);
    // The colours the gradient passes through, not only its stops: a mix of
    // two colours can be darker or lighter than either.
    QList<QColor> ground;
    // 16 samples per segment, from its first stop up to but not including the next; the last stop
    // is added after the loop. Three stops give 2 × 16 + 1 = 33 samples; one stop gives just
    // itself.
    for (qsizetype i = 0; i + 1 < stops.size(); ++i)
        for (int step = 0; step < 16; ++step)
            ground.append(blend(stops.at(i), step / 16.0, stops.at(i + 1)));
    ground.append(stops.constLast().toRgb());
    // The lowest contrast over every sample; it starts at 21, the highest ratio there is.
    const auto weakest = [&](const QColor &ink) {
        double lowest = 21.0;
        for (const QColor &colour : ground)
            lowest = std::min(lowest, contrast(ink, colour));
        return lowest;
    };
    const QColor white(Qt::white);
    if (weakest(white) >= 4.5)
        return white;
    // The mean of the samples, not of the stops, is the hue darkened below.
    double r = 0, g = 0, b = 0;
    for (const QColor &colour : ground) {
        r += colour.redF();
        g += colour.greenF();
        b += colour.blueF();
    }
    const double n = double(ground.size());
    const QColor hue = rgb(r / n, g / n, b / n);
    const QColor black(Qt::black);
    // 20 candidates from 50% to 97.5% of the way to black in 2.5% steps; the first to reach 10:1
    // on every sample wins.
    for (int step = 0; step < 20; ++step) {
        const QColor candidate = blend(hue, 0.5 + step / 40.0, black);
        if (weakest(candidate) >= 10.0)
            return candidate;
    }
    return black;
}

QColor Theme::blend(const QColor &receiver, double fraction, const QColor &other)
{
    const QColor a = receiver.toRgb();
    const QColor b = other.toRgb();
    // An invalid colour on either side returns the receiver unchanged, with no mixing.
    if (!a.isValid() || !b.isValid())
        return receiver;
    // A fraction of −0.2 becomes 0 (the receiver), 1.5 becomes 1 (other); both colours' alphas are
    // dropped.
    const double t = fraction < 0 ? 0.0 : (fraction >= 1 ? 1.0 : fraction);
    auto mix = [t](float x, float y) { return double(x) + t * (double(y) - double(x)); };
    return rgb(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()), 1.0);
}

QList<QColor> Theme::ringGradient(const QList<QColor> &colors)
{
    QList<QColor> stops = colors;
    // The first colour repeated closes the angular gradient, so its end meets its start without a
    // seam: {red, blue} gives {red, blue, red}.
    stops.append(colors.isEmpty() ? current().accent : colors.first());
    return stops;
}

QString Theme::roundedFamily() { return AppFonts::rounded(); }
QString Theme::iconFamily() { return AppFonts::icons(); }
QString Theme::monoFamily() { return AppFonts::monospace(); }
QString Theme::systemFamily() { return AppFonts::system(); }

QColor Theme::blended(const QColor &receiver, double fraction, const QColor &other) const
{
    return blend(receiver, fraction, other);
}

QColor Theme::inkOnGradient(const QVariantList &colors) const
{
    // QML hands over a list of variants; each is turned into a colour before inkOn.
    QList<QColor> stops;
    for (const QVariant &v : colors)
        stops.append(v.value<QColor>());
    return inkOn(stops);
}

QColor Theme::withAlpha(const QColor &color, double alpha) const
{
    QColor c = color.toRgb();
    // The alpha is clamped to 0..1; the colour's own alpha is replaced, not scaled.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QColor Theme::focusRingOn(const QColor &surface) const
{
    // Over a translucent fill the ring meets the fill's own colour.
    QColor ground = surface.toRgb();
    ground.setAlpha(255);
    const QColor text = current().textPrimary;
    // fromRgbF drops the text colour's alpha; candidates are tried in order, the theme's ring
    // first and black last.
    const QColor candidates[] = {current().focusRing(), QColor::fromRgbF(text.redF(), text.greenF(), text.blueF()),
                                 QColor(Qt::white), QColor(Qt::black)};
    QColor best = candidates[0];
    // The first candidate at 3:1 or better wins: with the ring at 2.1, the text at 2.8 and white
    // at 1.5, black at 14 is returned.
    for (const QColor &candidate : candidates) {
        if (contrast(candidate, ground) >= 3.0)
            return candidate;
        if (contrast(candidate, ground) > contrast(best, ground))
            best = candidate;
    }
    return best;
}

QVariantList Theme::ringStops(const QVariantList &colors) const
{
    QList<QColor> list;
    for (const QVariant &v : colors)
        list.append(v.value<QColor>());
    QVariantList out;
    // The QVariant list is turned into colours and back so QML gets ringGradient's stops, first
    // colour repeated.
    for (const QColor &c : ringGradient(list))
        out.append(QVariant::fromValue(c));
    return out;
}

} // namespace Nimbral
