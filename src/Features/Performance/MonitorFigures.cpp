/*
 * Turns snapshot doubles into the integers, colours and text the monitoring screens show. Each
 * value goes through finite before any rounding or cutting, so NaN and infinity read as 0. A
 * percent is the value times 100, then rounded or cut.
 */
#include "MonitorFigures.h"

#include "Support/Localizer.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Nimbral::MonitorFigures {

QString format(const QString &key, const QList<FormatArg> &args)
{
    return Localizer::shared().format(key, args);
}

double finite(double value) { return std::isfinite(value) ? value : 0.0; }

namespace {
// Huge values would overflow the integer; no reader gives them, so they are capped.
qint64 toInteger(double value)
{
    constexpr double limit = 1e15;
    // With a limit of 1e15, a value of 1e20 becomes 1e15 before the cast, so the conversion stays
    // defined.
    return static_cast<qint64>(std::clamp(value, -limit, limit));
}
} // namespace

qint64 rounded(double value) { return toInteger(std::round(finite(value))); }

qint64 roundedPercent(double fraction) { return rounded(finite(fraction) * 100.0); }

// Where roundedPercent would give 100 for 0.999, this gives 99, since 99.9 is cut.
qint64 truncatedPercent(double fraction) { return toInteger(std::trunc(finite(fraction) * 100.0)); }

QColor loadColor(double fraction)
{
    if (!(fraction >= 0.6))
        return Theme::success();
    if (fraction < 0.85)
        return Theme::warning();
    return Theme::danger();
}

QColor healthColor(int percent)
{
    if (percent > 79)
        return Theme::success();
    if (percent >= 60)
        return Theme::warning();
    return Theme::danger();
}

QColor overlay(double alpha)
{
    const int shade = Theme::current().isDark() ? 255 : 0;
    // Alpha is clamped to 0..1 before scaling, so 0.18 gives 46 of 255 (45.9 rounded).
    return QColor(shade, shade, shade, int(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)));
}

double diskFraction(const SystemSnapshot &s)
{
    return diskUsedFraction(s);
}

double diskFreeFraction(const SystemSnapshot &s)
{
    // A zero total gives 0 free, not one minus a used fraction.
    return s.diskTotal > 0 ? 1.0 - diskUsedFraction(s) : 0.0;
}

QString temperatureText(double celsius)
{
    return Localizer::shared().formatDecimal(finite(celsius), 1) + QStringLiteral(" \u00B0C");
}

QString purgeableClause(const SystemSnapshot &s)
{
    if (s.diskPurgeable < purgeableThreshold)
        return {};
    return QStringLiteral(" \u00B7 ") + format(QStringLiteral("disk.purgeable"), {formatBytes(s.diskPurgeable)});
}

} // namespace Nimbral::MonitorFigures
