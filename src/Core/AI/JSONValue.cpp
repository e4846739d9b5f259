/*
 * Holds one JSON value as a variant of null, bool, double, string, and shared immutable arrays and
 * objects, and converts it to and from Qt's JSON types and text. fromQJsonValue is the one path in
 * from parsed data and limits depth; parse wraps text in an array so Qt's document parser accepts
 * scalars. toJson writes compact JSON through QJsonDocument after checking that every number is
 * finite. compactText builds on toJson, formats numbers with doubleDescription and strings with
 * quotedJsonString, and escapes slashes inside containers. Equality compares deeply by value, not
 * by shared pointer.
 */
#include "AI/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace Nimbral {

namespace {

// Swift-style decimal text of a double: shortest round-trip digits, ".0" on
// whole values, exponent form for magnitudes below 1e-4 or from 1e16 on.
QString doubleDescription(double value)
{
    // Special values get fixed text before any digit work: NaN gives "nan", infinities give "inf"
    // or "-inf", and zero keeps its sign, so -0.0 prints "-0.0".
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    char buffer[64];
    // Scientific form without a precision gives the shortest digits that read back to the same
    // double, e.g. 1234.5 gives "1.2345e+03"; 64 bytes is ample for any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    const int exponent = std::stoi(scientific.substr(ePos + 1));

    // The sign is split off and the point dropped, leaving the bare significant digits: "1.2345"
    // becomes "12345" with exponent 3.
    const bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits.push_back(c);
    }

    std::string text;
    // Exponent form keeps one leading digit and a signed exponent of at least two digits: 1e-5
    // gives "1e-05", and 1.5e20 gives "1.5e+20".
    if (exponent < -4 || exponent >= 16) {
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        char expText[16];
        std::snprintf(expText, sizeof expText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += expText;
    } else if (exponent < 0) {
        // Small values shift right, with -exponent-1 zeros after the point: 0.00123 has exponent
        // -3, so the text is "0." + "00" + "123".
        text = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        // Otherwise exponent+1 digits form the integer part. For 1234.5, "12345" splits into
        // "1234" and "5". For 100 the digits are "1" with three integer digits, so they are padded
        // to "100" and get ".0".
        const size_t integerDigits = size_t(exponent) + 1;
        if (digits.size() <= integerDigits) {
            text = digits + std::string(integerDigits - digits.size(), '0') + ".0";
        } else {
            text = digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
        }
    }
    if (negative)
        text.insert(0, "-");
    return QString::fromStdString(text);
}

QString quotedJsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

// Arrays and objects sit behind a shared pointer to const, so copying a JSONValue shares the
// container rather than duplicating it, and no copy can change what another sees.
JSONValue::JSONValue(Array value) : m_value(std::make_shared<const Array>(std::move(value))) {}

JSONValue::JSONValue(Object value) : m_value(std::make_shared<const Object>(std::move(value))) {}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements)
{
    return JSONValue(Array(elements));
}

JSONValue JSONValue::object(std::initializer_list<std::pair<QString, JSONValue>> members)
{
    Object object;
    for (const auto &[key, value] : members) {
        // Debug builds stop on a key that repeats within one literal.
        Q_ASSERT_X(!object.contains(key), "JSONValue::object", "a key repeats in one literal");
        object.insert(key, value);
    }
    return JSONValue(std::move(object));
}

JSONValue::Type JSONValue::type() const
{
    // The indices follow the variant's alternative order; index 0, and any index not listed, reads
    // as null.
    switch (m_value.index()) {
    case 1: return Type::boolean;
    case 2: return Type::number;
    case 3: return Type::string;
    case 4: return Type::array;
    case 5: return Type::object;
    default: return Type::null;
    }
}

// The accessors never throw: a value of another kind gives false, 0.0, empty text or an empty
// container.
bool JSONValue::toBool() const
{
    const bool *value = std::get_if<bool>(&m_value);
    return value ? *value : false;
}

double JSONValue::toDouble() const
{
    const double *value = std::get_if<double>(&m_value);
    return value ? *value : 0.0;
}

QString JSONValue::toString() const
{
    const QString *value = std::get_if<QString>(&m_value);
    return value ? *value : QString();
}

JSONValue::Array JSONValue::toArray() const
{
    const auto *value = std::get_if<std::shared_ptr<const Array>>(&m_value);
    return value ? **value : Array();
}

JSONValue::Object JSONValue::toObject() const
{
    const auto *value = std::get_if<std::shared_ptr<const Object>>(&m_value);
    return value ? **value : Object();
}

// A missing key, or a value that is not an object, gives null, so lookups can be chained without
// checks.
JSONValue JSONValue::operator[](const QString &key) const
{
    const auto *value = std::get_if<std::shared_ptr<const Object>>(&m_value);
    return value ? (*value)->value(key) : JSONValue();
}

// Only numbers can be non-finite; a container is finite when every element or member is, checked
// recursively, and all other kinds are finite.
bool JSONValue::isFinite() const
{
    switch (type()) {
    case Type::number: return std::isfinite(toDouble());
    case Type::array:
        for (const JSONValue &element : *std::get<std::shared_ptr<const Array>>(m_value)) {
            if (!element.isFinite())
                return false;
        }
        return true;
    case Type::object:
        for (const JSONValue &member : *std::get<std::shared_ptr<const Object>>(m_value)) {
            if (!member.isFinite())
                return false;
        }
        return true;
    default: return true;
    }
}

QJsonValue JSONValue::toQJsonValue() const
{
    switch (type()) {
    case Type::boolean: return QJsonValue(toBool());
    case Type::number: return QJsonValue(toDouble());
    case Type::string: return QJsonValue(toString());
    case Type::array: {
        QJsonArray array;
        for (const JSONValue &element : *std::get<std::shared_ptr<const Array>>(m_value))
            array.append(element.toQJsonValue());
        return array;
    }
    case Type::object: {
        QJsonObject object;
        const Object &members = *std::get<std::shared_ptr<const Object>>(m_value);
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            object.insert(it.key(), it.value().toQJsonValue());
        return object;
    }
    case Type::null: break;
    }
    return QJsonValue(QJsonValue::Null);
}

JSONValue JSONValue::fromQJsonValue(const QJsonValue &value)
{
    return fromQJsonValue(value, 0);
}

// A container met at depth maxDepth or deeper becomes null along with its whole subtree, which
// bounds recursion on deeply nested input; scalars convert at any depth.
JSONValue JSONValue::fromQJsonValue(const QJsonValue &value, int depth)
{
    switch (value.type()) {
    case QJsonValue::Bool: return JSONValue(value.toBool());
    case QJsonValue::Double: return JSONValue(value.toDouble());
    case QJsonValue::String: return JSONValue(value.toString());
    case QJsonValue::Array: {
        if (depth >= maxDepth)
            return JSONValue();
        const QJsonArray source = value.toArray();
        Array array;
        array.reserve(source.size());
        for (const QJsonValue &element : source)
            array.append(fromQJsonValue(element, depth + 1));
        return JSONValue(std::move(array));
    }
    case QJsonValue::Object: {
        if (depth >= maxDepth)
            return JSONValue();
        const QJsonObject source = value.toObject();
        Object object;
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            object.insert(it.key(), fromQJsonValue(it.value(), depth + 1));
        return JSONValue(std::move(object));
    }
    case QJsonValue::Null:
    // Null and Undefined both become the null value.
    case QJsonValue::Undefined: break;
    }
    return JSONValue();
}

std::optional<JSONValue> JSONValue::parse(const QByteArray &text)
{
    // Qt's document parser wants an array or object on top; a one-element
    // array around the text admits scalars too.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray wrapper = document.array();
    // Text such as "1,2" parses as a two-element wrapper and is refused, as is text that fills no
    // element.
    if (wrapper.size() != 1)
        return std::nullopt;
    return fromQJsonValue(wrapper.first());
}

std::optional<QByteArray> JSONValue::toJson() const
{
    // A value holding NaN or an infinity anywhere is refused rather than written.
    if (!isFinite())
        return std::nullopt;
    switch (type()) {
    case Type::array: return QJsonDocument(toQJsonValue().toArray()).toJson(QJsonDocument::Compact);
    case Type::object: return QJsonDocument(toQJsonValue().toObject()).toJson(QJsonDocument::Compact);
    default: {
        // A scalar is written inside a one-element array and the brackets are cut off: true
        // becomes "[true]" and then "true".
        const QByteArray wrapped =
            QJsonDocument(QJsonArray{toQJsonValue()}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    }
    }
}

QString JSONValue::compactText() const
{
    switch (type()) {
    case Type::array:
    case Type::object: {
        const std::optional<QByteArray> json = toJson();
        // A container that holds a non-finite number prints as "{}", even when it is an array.
        if (!json)
            return QStringLiteral("{}");
        // The reference writer escapes every slash; inside JSON text a slash
        // can only stand in a string, so the replacement is always safe.
        return QString::fromUtf8(*json).replace(QLatin1Char('/'), QLatin1String("\\/"));
    }
    case Type::string: return quotedJsonString(toString());
    // Numbers always go through doubleDescription, so 3 prints as "3.0" rather than "3".
    case Type::number: return doubleDescription(toDouble());
    case Type::boolean: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::null: break;
    }
    return QStringLiteral("null");
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case JSONValue::Type::boolean: return a.toBool() == b.toBool();
    // Numbers compare with ==, so NaN never equals itself and 0.0 equals -0.0.
    case JSONValue::Type::number: return a.toDouble() == b.toDouble();
    case JSONValue::Type::string: return a.toString() == b.toString();
    case JSONValue::Type::array: {
        const auto &left = *std::get<std::shared_ptr<const JSONValue::Array>>(a.m_value);
        const auto &right = *std::get<std::shared_ptr<const JSONValue::Array>>(b.m_value);
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (left[i] != right[i])
                return false;
        }
        return true;
    }
    case JSONValue::Type::object: {
        const auto &left = *std::get<std::shared_ptr<const JSONValue::Object>>(a.m_value);
        const auto &right = *std::get<std::shared_ptr<const JSONValue::Object>>(b.m_value);
        // Objects are equal when they have the same size and each key of the left side is found on
        // the right with an equal value, whatever the member order.
        if (left.size() != right.size())
            return false;
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            const auto other = right.constFind(it.key());
            if (other == right.cend() || it.value() != other.value())
                return false;
        }
        return true;
    }
    case JSONValue::Type::null: return true;
    }
    return false;
}

} // namespace Nimbral
