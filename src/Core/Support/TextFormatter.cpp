/*
 * Fills printf-style format strings from typed values. formatIn walks the format once. It copies
 * plain characters, turns %% into a percent sign, and reads each specifier as an optional N$
 * position, an optional .precision, up to two l's and a conversion letter. render then turns the
 * chosen FormatArg into text, or gives nullopt when its kind does not fit, and the specifier is
 * then copied as written. With a locale, integers of five or more digits go through grouped(), and
 * the decimal point from fixed() is swapped for the locale's; fromVariant maps QML values onto the
 * kinds a FormatArg holds.
 */
#include "Support/TextFormatter.h"

#include <charconv>
#include <optional>
#include <vector>

namespace Nimbral {

FormatArg FormatArg::fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return FormatArg(value.toString());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return FormatArg(value.toLongLong());
    case QMetaType::ULongLong:
        // An unsigned value above qint64's maximum would turn negative, so it becomes an empty
        // argument that matches no specifier.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return FormatArg();
        return FormatArg(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatArg(value.toDouble());
    default:
        return FormatArg();
    }
}

namespace TextFormatter {

namespace {

enum class Conversion { text, integer, floating };

// Precision beyond this cannot be meant and would only grow the text.
constexpr int maxPrecision = 20;

// As printf writes it in the C locale (exact value, ties to even), whatever
// locale the process runs in.
QString fixed(double number, int precision)
{
    // 400 covers a sign and the up to 309 integer digits of the largest double, plus `precision`
    // fraction digits; if to_chars still fails, Qt's rendering is used.
    std::vector<char> buffer(400 + precision);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                      std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return QString::number(number, 'f', precision);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// Every three digits, whole: Qt's own grouping leaves the first group of a
// Spanish number of seven digits whole ("1234.567").
QString grouped(qint64 number, const QString &separator)
{
    // The magnitude is taken in unsigned so the lowest qint64 cannot overflow: -(number + 1) fits,
    // then 1 is added as quint64 (-9223372036854775808 gives 9223372036854775807 + 1).
    const QString digits = QString::number(number < 0 ? -(number + 1) + quint64(1) : quint64(number));
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three: for 1234567 (7 digits) that is before index 1 and index 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return number < 0 ? QLatin1Char('-') + out : out;
}

std::optional<QString> render(Conversion conversion, int precision, const FormatArg &arg, const QLocale *locale)
{
    const auto &value = arg.value();
    switch (conversion) {
    case Conversion::text:
        if (const QString *text = std::get_if<QString>(&value))
            return *text;
        return std::nullopt;
    case Conversion::integer:
        if (const qint64 *number = std::get_if<qint64>(&value)) {
            // Grouped from five digits on, as both languages' own rules have it.
            if (locale && (*number >= 10000 || *number <= -10000))
                return grouped(*number, locale->groupSeparator());
            return QString::number(*number);
        }
        return std::nullopt;
    case Conversion::floating: {
        std::optional<QString> text;
        // A whole number also fits %f; it is turned into a double first.
        if (const double *real = std::get_if<double>(&value))
            text = fixed(*real, precision);
        else if (const qint64 *whole = std::get_if<qint64>(&value))
            text = fixed(static_cast<double>(*whole), precision);
        // The decimal mark of the language the text is in ("5,05").
        if (text && locale)
            text->replace(QLatin1Char('.'), locale->decimalPoint());
        return text;
    }
    }
    return std::nullopt;
}

// Reads decimal digits at `pos`; -1 when there are none.
int readNumber(const QString &text, qsizetype &pos)
{
    int number = -1;
    // Only ASCII digits count, since isDigit also accepts other scripts' digits, whose value is
    // not unicode minus '0'.
    while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128) {
        const int digit = text.at(pos).unicode() - '0';
        // Capped at 2^20 so a long run of digits cannot overflow int.
        number = number < 0 ? digit : qMin(number * 10 + digit, 1 << 20);
        ++pos;
    }
    return number;
}

QString formatIn(const QString &format, const QList<FormatArg> &args, const QLocale *locale)
{
    QString out;
    out.reserve(format.size() + 16 * args.size());
    qsizetype sequential = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i += 2;
            continue;
        }

        qsizetype pos = i + 1;
        int position = 0;
        {
            // Digits count as a position only when '$' follows; otherwise pos stays just after
            // '%'. A width such as %5d is therefore not read, and the specifier stays as written.
            qsizetype probe = pos;
            const int number = readNumber(format, probe);
            if (number >= 1 && probe < format.size() && format.at(probe) == QLatin1Char('$')) {
                position = number;
                pos = probe + 1;
            }
        }
        int precision = -1;
        if (pos < format.size() && format.at(pos) == QLatin1Char('.')) {
            ++pos;
            // A '.' with no digits after it gives precision 0, as in printf.
            precision = qMax(readNumber(format, pos), 0);
        }
        int longs = 0;
        // At most two l's are taken: %ld and %lld pass, while %lf and %l@ are turned down below.
        while (pos < format.size() && format.at(pos) == QLatin1Char('l') && longs < 2) {
            ++longs;
            ++pos;
        }

        std::optional<Conversion> conversion;
        // A '%' at the very end has no letter after it and is copied as is.
        if (pos < format.size()) {
            const QChar spec = format.at(pos);
            // %@ allows neither l nor a precision, the integer letters allow no precision, and %f
            // allows no l.
            if (spec == QLatin1Char('@') && longs == 0 && precision < 0)
                conversion = Conversion::text;
            else if ((spec == QLatin1Char('d') || spec == QLatin1Char('i') || spec == QLatin1Char('u'))
                     && precision < 0)
                conversion = Conversion::integer;
            else if (spec == QLatin1Char('f') && longs == 0)
                conversion = Conversion::floating;
        }
        if (!conversion) {
            // Not a specifier we know: the percent sign stays as written.
            out += c;
            ++i;
            continue;
        }

        // A sequential specifier takes its value even when it cannot use it,
        // as printf would, so the ones after it still line up.
        const qsizetype index = position > 0 ? position - 1 : sequential++;
        // end is one past the conversion letter, so format.mid(i, end - i) is the whole raw
        // specifier. For example, "%2$d" with one argument stays "%2$d".
        const qsizetype end = pos + 1;
        std::optional<QString> rendered;
        if (index < args.size())
            rendered = render(*conversion, precision < 0 ? 6 : qMin(precision, maxPrecision), args.at(index), locale);
        out += rendered ? *rendered : format.mid(i, end - i);
        i = end;
    }
    return out;
}

} // namespace

QString format(const QString &format, const QList<FormatArg> &args) { return formatIn(format, args, nullptr); }

QString format(const QString &format, const QList<FormatArg> &args, const QLocale &locale)
{
    return formatIn(format, args, &locale);
}

// Each QML value is converted on its own; an unsupported kind becomes an empty argument that still
// takes its sequential place.
QString format(const QString &text, const QVariantList &values)
{
    QList<FormatArg> args;
    args.reserve(values.size());
    for (const QVariant &value : values)
        args.append(FormatArg::fromVariant(value));
    return format(text, args);
}

} // namespace TextFormatter

} // namespace Nimbral
