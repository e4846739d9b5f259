#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace Nimbral {

// An immutable JSON tree: tool schemas, tool-call arguments and the payload
// pieces the engine assembles. Arrays and objects live in shared boxes, so a
// copy is cheap and nothing is ever changed in place.
class JSONValue {
public:
    enum class Type { boolean, number, string, array, object, null };

    using Array = QList<JSONValue>;
    using Object = QMap<QString, JSONValue>;

    // Nesting deeper than this is cut off (read as null) when a value is
    // built from parsed input, so a hostile reply cannot exhaust the stack.
    static constexpr int maxDepth = 256;

    JSONValue() = default; // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : m_value(value) {}
    JSONValue(double value) : m_value(value) {}
    JSONValue(int value) : m_value(double(value)) {}
    JSONValue(qint64 value) : m_value(double(value)) {}
    JSONValue(const char *value) : m_value(QString::fromUtf8(value)) {}
    JSONValue(const QString &value) : m_value(value) {}
    JSONValue(Array value);
    JSONValue(Object value);

    // Literals: JSONValue::array({1, "two"}), JSONValue::object({{"k", 1}}).
    // A key may appear only once in one object literal.
    static JSONValue array(std::initializer_list<JSONValue> elements);
    static JSONValue object(std::initializer_list<std::pair<QString, JSONValue>> members);

    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    bool isNumber() const { return type() == Type::number; }
    bool isString() const { return type() == Type::string; }
    bool isArray() const { return type() == Type::array; }
    bool isObject() const { return type() == Type::object; }

    // Payload accessors; a value of another type gives the empty default.
    bool toBool() const;
    double toDouble() const;
    QString toString() const;
    Array toArray() const;
    Object toObject() const;
    // Member of an object (null when absent or not an object).
    JSONValue operator[](const QString &key) const;

    // True when every number in the tree is finite, i.e. the tree can be
    // written as JSON text (Qt would silently write NaN as null).
    bool isFinite() const;

    // The value as Qt's JSON graph. Booleans stay Booleans, numbers doubles.
    QJsonValue toQJsonValue() const;
    // Never fails; deeper than maxDepth becomes null. Qt tells Booleans
    // from numbers, so JSON true stays bool and 1 stays a number.
    static JSONValue fromQJsonValue(const QJsonValue &value);

    // Parses one JSON text whose top level is any JSON value.
    static std::optional<JSONValue> parse(const QByteArray &text);
    // Compact JSON text with object keys sorted; absent when a number in the
    // tree is not finite.
    std::optional<QByteArray> toJson() const;

    // The text form handed to a model for tool arguments and tool results:
    // an array or object that can be written becomes compact sorted JSON
    // (with "/" escaped as "\/"); otherwise a string is a quoted JSON string,
    // a number its shortest decimal text (3 gives "3.0"), Booleans and null
    // their literals, and an unwritable array or object "{}".
    QString compactText() const;

    // Case and payload equality: NaN is unequal to itself, -0 equals 0,
    // objects compare regardless of key order.
    friend bool operator==(const JSONValue &a, const JSONValue &b);
    friend bool operator!=(const JSONValue &a, const JSONValue &b) { return !(a == b); }

private:
    static JSONValue fromQJsonValue(const QJsonValue &value, int depth);

    std::variant<std::monostate, bool, double, QString, std::shared_ptr<const Array>,
                 std::shared_ptr<const Object>>
        m_value;
};

// Raised through a provider's future when a request body cannot be written
// as JSON (a number that is not finite); nothing is sent in that case.
class JSONWriteError : public std::runtime_error {
public:
    JSONWriteError() : std::runtime_error("request body cannot be written as JSON") {}
};

} // namespace Nimbral
