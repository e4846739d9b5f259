/*
 * Formats a signed byte count: zero and magnitudes below 1000 get words of their own, while larger
 * ones are divided by 1000 until under 1000 or at EB. The result is rounded to that unit's
 * decimals, moved up one unit if rounding reaches 1000, and printed without group separators or
 * trailing zeros.
 */
#include "Support/ByteFormatter.h"

#include <array>
#include <cmath>

namespace Nimbral::ByteFormatter {

namespace {

struct Unit {
    const char *name;
    int decimals;
};

// EB is the last unit, so anything larger stays in EB instead of overrunning the table.
constexpr std::array<Unit, 6> units{{
    {"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2},
}};

bool isSpanish(const QLocale &locale)
{
    return locale.language() == QLocale::Spanish;
}

QString number(double value, int decimals, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', decimals);
    const QString point = plain.decimalPoint();
    // Trimming only runs with decimals, so a whole-number "1000" keeps its zeros.
    if (decimals > 0 && text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

} // namespace

QString format(qint64 bytes, const QLocale &locale)
{
    if (bytes == 0)
        return isSpanish(locale) ? QStringLiteral("Cero KB") : QStringLiteral("Zero KB");
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // Unsigned, so the most negative count has a magnitude too.
    const quint64 magnitude = bytes < 0 ? quint64(0) - quint64(bytes) : quint64(bytes);
    if (magnitude < 1000) {
        const QString unit = magnitude == 1 ? QStringLiteral("byte") : QStringLiteral("bytes");
        return sign + QString::number(magnitude) + QLatin1Char(' ') + unit;
    }

    double value = static_cast<double>(magnitude) / 1000.0;
    size_t index = 0;
    while (index + 1 < units.size() && value >= 1000.0) {
        value /= 1000.0;
        ++index;
    }
    // 999,999 bytes rounds to 1000 KB, which reads better as 1 MB.
    const auto rounded = [&](size_t i) {
        const double scale = std::pow(10.0, units[i].decimals);
        return std::round(value * scale) / scale;
    };
    // Example: 999,999 bytes gives 999.999 KB, which rounds to 1000 at 0 decimals, so it becomes
    // 0.999999 MB, printed "1.0", trimmed to "1 MB".
    if (index + 1 < units.size() && rounded(index) >= 1000.0) {
        value /= 1000.0;
        ++index;
    }
    return sign + number(value, units[index].decimals, locale) + QLatin1Char(' ')
        + QLatin1String(units[index].name);
}

} // namespace Nimbral::ByteFormatter
