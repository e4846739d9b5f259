#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <concepts>
#include <limits>
#include <variant>

namespace Nimbral {

// One value for a text format: a text, a whole number or a floating number.
class FormatArg {
public:
    FormatArg(const QString &text) : m_value(text) {}
    FormatArg(const char *text) : m_value(QString::fromUtf8(text)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    FormatArg(T number) : m_value(static_cast<qint64>(number))
    {
    }
    template <std::floating_point T>
    FormatArg(T number) : m_value(static_cast<double>(number))
    {
    }

    // Text, integer and floating values of QML; a value of any other kind
    // matches no specifier.
    static FormatArg fromVariant(const QVariant &value);

    using Value = std::variant<std::monostate, QString, qint64, double>;
    const Value &value() const { return m_value; }

private:
    FormatArg() = default;

    Value m_value;
};

// Fills the printf-style formats of the string tables from typed values:
// %@ takes a text, %d %i %u %ld %lld (and the like) an integer, %f and %.Nf a
// number, %% is a percent sign, and %N$ picks the N-th value. A specifier
// that is unknown, has no value or gets a value of the wrong kind stays in
// the text as written, so a faulty translation shows up instead of crashing.
namespace TextFormatter {

QString format(const QString &format, const QList<FormatArg> &args);
// The same for values coming from QML; a value of another kind matches nothing.
QString format(const QString &format, const QVariantList &args);
// The same with whole numbers of five digits or more grouped as `locale`
// writes them ("20,000" in English, "20.000" in Spanish), and the decimal mark
// of `locale` ("5.05", "5,05").
QString format(const QString &format, const QList<FormatArg> &args, const QLocale &locale);

} // namespace TextFormatter

} // namespace Nimbral
