#include "Theme.h"

#include "AppFonts.h"

#include <QQmlEngine>

#include <algorithm>

namespace Nimbral {

namespace {
AppPalette &currentStorage()
{
    static AppPalette palette = AppPalette::aqua();
    return palette;
}
} // namespace

Theme::Theme(QObject *parent) : QObject(parent) {}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    static Theme *instance = new Theme;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

const AppPalette &Theme::current() { return currentStorage(); }
void Theme::setCurrent(const AppPalette &palette) { currentStorage() = palette; }

QColor Theme::success() { static const QColor c = rgb(0.2, 0.92, 0.58); return c; }
QColor Theme::lime() { static const QColor c = rgb(0.66, 0.95, 0.3); return c; }
QColor Theme::warning() { static const QColor c = rgb(1.0, 0.72, 0.18); return c; }
QColor Theme::orange() { static const QColor c = rgb(1.0, 0.52, 0.2); return c; }
QColor Theme::danger() { static const QColor c = rgb(1.0, 0.32, 0.4); return c; }
QColor Theme::teal() { static const QColor c = rgb(0.2, 0.92, 0.85); return c; }
QColor Theme::indigo() { static const QColor c = rgb(0.42, 0.5, 1.0); return c; }
QColor Theme::brandGlow() { static const QColor c = rgb(0.55, 0.95, 1.0); return c; }

QColor Theme::blend(const QColor &receiver, double fraction, const QColor &other)
{
    const QColor a = receiver.toRgb();
    const QColor b = other.toRgb();
    if (!a.isValid() || !b.isValid())
        return receiver;
    const double t = fraction < 0 ? 0.0 : (fraction >= 1 ? 1.0 : fraction);
    auto mix = [t](float x, float y) { return double(x) + t * (double(y) - double(x)); };
    return rgb(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()), 1.0);
}

QList<QColor> Theme::ringGradient(const QList<QColor> &colors)
{
    QList<QColor> stops = colors;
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

QColor Theme::withAlpha(const QColor &color, double alpha) const
{
    QColor c = color.toRgb();
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QVariantList Theme::ringStops(const QVariantList &colors) const
{
    QList<QColor> list;
    for (const QVariant &v : colors)
        list.append(v.value<QColor>());
    QVariantList out;
    for (const QColor &c : ringGradient(list))
        out.append(QVariant::fromValue(c));
    return out;
}

} // namespace Nimbral
