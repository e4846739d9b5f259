/*
 * Tests JSONValue, a JSON value type with its own equality, conversion to and from QJsonValue,
 * parsing and a compact text form. Case tables check equality in both directions, that booleans
 * stay distinct from numbers across conversion, and that nesting past maxDepth is cut off. They
 * also check that non-finite numbers cannot be written as JSON, even though compactText still
 * prints them.
 */
#include "AI/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Nimbral;

namespace {

// Parses text and records a test failure if parsing fails. It then returns a null JSONValue, so
// the caller's comparison also fails instead of crashing.
JSONValue parsed(const char *text)
{
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

} // namespace

TEST(JSONValue, EqualityFollowsCaseAndPayload)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        JSONValue a, b;
        bool equal;
    };
    // Numbers compare by value, so 3 equals 3.0 and -0.0 equals 0.0, but NaN never equals itself,
    // even nested. Booleans never equal numbers, and object equality ignores key order.
    const Case cases[] = {
        {"integer and floating literal", JSONValue(3), JSONValue(3.0), true},
        {"negative zero and zero", JSONValue(-0.0), JSONValue(0.0), true},
        {"NaN and itself", JSONValue(nan), JSONValue(nan), false},
        {"true and 1", JSONValue(true), JSONValue(1), false},
        {"false and 0", JSONValue(false), JSONValue(0), false},
        {"null and null", JSONValue(), JSONValue(nullptr), true},
        {"null and empty string", JSONValue(), JSONValue(""), false},
        {"texts", JSONValue("a"), JSONValue(QStringLiteral("a")), true},
        {"empty array and empty object", JSONValue::array({}), JSONValue::object({}), false},
        {"arrays in order", JSONValue::array({1, "x"}), JSONValue::array({1, "x"}), true},
        {"arrays out of order", JSONValue::array({1, "x"}), JSONValue::array({"x", 1}), false},
        {"arrays of other length", JSONValue::array({1}), JSONValue::array({1, 1}), false},
        {"objects in other key order", JSONValue::object({{"a", 1}, {"b", 2}}), JSONValue::object({{"b", 2}, {"a", 1}}), true},
        {"objects with another key", JSONValue::object({{"a", 1}}), JSONValue::object({{"b", 1}}), false},
        {"objects with another value", JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 2}}), false},
        {"objects of other size", JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1}, {"b", 1}}), false},
        {"nested NaN", JSONValue::array({nan}), JSONValue::array({nan}), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (swapped)";
    }
}

TEST(JSONValue, ConvertsFromQtJsonTellingBooleansFromNumbers)
{
    struct Case {
        const char *what;
        QJsonValue qt;
        JSONValue expected;
    };
    // Qt holds every number as a double, so QJsonValue(1) converts to 1.0. Undefined becomes null,
    // just as null does.
    const Case cases[] = {
        {"true", QJsonValue(true), JSONValue(true)},
        {"number 1", QJsonValue(1), JSONValue(1.0)},
        {"double", QJsonValue(2.5), JSONValue(2.5)},
        {"string", QJsonValue(QStringLiteral("hi")), JSONValue("hi")},
        {"null", QJsonValue(QJsonValue::Null), JSONValue()},
        {"undefined", QJsonValue(QJsonValue::Undefined), JSONValue()},
        {"empty array", QJsonArray(), JSONValue::array({})},
        {"empty object", QJsonObject(), JSONValue::object({})},
        {"object in array in object",
         QJsonObject{{"a", QJsonArray{QJsonObject{{"b", true}}, QJsonValue(QJsonValue::Null)}}},
         JSONValue::object({{"a", JSONValue::array({JSONValue::object({{"b", true}}), JSONValue()})}})},
    };
    for (const Case &c : cases) {
        const JSONValue converted = JSONValue::fromQJsonValue(c.qt);
        EXPECT_EQ(converted, c.expected) << c.what;
        EXPECT_EQ(converted.type(), c.expected.type()) << c.what;
    }
    // true and 1 must stay unequal after conversion, unlike in Qt's own number handling.
    EXPECT_NE(JSONValue::fromQJsonValue(QJsonValue(true)), JSONValue::fromQJsonValue(QJsonValue(1)));
}

TEST(JSONValue, RoundTripsThroughQtJson)
{
    const JSONValue value = JSONValue::object({
        {"flag", false},
        {"count", 3},
        {"ratio", 0.25},
        {"name", "disk/one"},
        {"nothing", JSONValue()},
        {"list", JSONValue::array({JSONValue(), 1, "two", JSONValue::object({})})},
    });
    // Converting out must keep false as a bool and keep null both as a member and inside an array,
    // so the value survives the round trip.
    const QJsonValue qt = value.toQJsonValue();
    ASSERT_TRUE(qt.isObject());
    EXPECT_TRUE(qt.toObject().value("flag").isBool());
    EXPECT_TRUE(qt.toObject().value("count").isDouble());
    EXPECT_TRUE(qt.toObject().value("nothing").isNull());
    EXPECT_TRUE(qt.toObject().value("list").toArray().at(0).isNull());
    EXPECT_EQ(JSONValue::fromQJsonValue(qt), value);
}

TEST(JSONValue, ParsesEveryKindOfTopLevelValue)
{
    EXPECT_EQ(parsed("true"), JSONValue(true));
    EXPECT_TRUE(parsed("true").isBool());
    EXPECT_EQ(parsed("2.5"), JSONValue(2.5));
    EXPECT_EQ(parsed("\"x\""), JSONValue("x"));
    EXPECT_TRUE(parsed("null").isNull());
    EXPECT_EQ(parsed("[true, 1, \"a\", null, {}]"),
              JSONValue::array({true, 1, "a", JSONValue(), JSONValue::object({})}));
    // Rejected inputs include empty text, a truncated literal, trailing content after a value,
    // unbalanced brackets and NaN, which JSON does not allow.
    for (const char *bad : {"", "tru", "1,2", "[1]]", "{\"a\":}", "1] , [2", "NaN"})
        EXPECT_FALSE(JSONValue::parse(QByteArray(bad)).has_value()) << bad;
}

TEST(JSONValue, DeepNestingIsCutOffInsteadOfRecursingWithoutBound)
{
    // Wraps 1 in maxDepth + 50 arrays. Conversion keeps exactly maxDepth array levels and puts
    // null where the deeper part was, so the innermost 1 is lost.
    const int depth = JSONValue::maxDepth + 50;
    QJsonValue nested = QJsonArray{1};
    for (int i = 0; i < depth; ++i)
        nested = QJsonArray{nested};
    const JSONValue value = JSONValue::fromQJsonValue(nested);
    int levels = 0;
    JSONValue cursor = value;
    while (cursor.isArray()) {
        cursor = cursor.toArray().value(0);
        ++levels;
    }
    EXPECT_EQ(levels, JSONValue::maxDepth);
    EXPECT_TRUE(cursor.isNull());
}

TEST(JSONValue, NonFiniteNumbersCannotBeWritten)
{
    const double inf = std::numeric_limits<double>::infinity();
    // isFinite looks into nested containers, and toJson gives no value when any number is
    // infinite.
    EXPECT_FALSE(JSONValue::object({{"a", JSONValue::array({inf})}}).isFinite());
    EXPECT_FALSE(JSONValue::object({{"a", inf}}).toJson().has_value());
    EXPECT_TRUE(JSONValue::object({{"a", 1}}).toJson().has_value());
}

TEST(JSONValue, CompactTextIsWhatAModelReads)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        JSONValue value;
        const char *text;
    };
    // compactText sorts object keys, omits spaces, and escapes slashes and control characters.
    // Whole numbers keep ".0"; 1e16 becomes 1e+16 while 1234567890123456.0 stays fixed, and
    // 0.00001 becomes 1e-05 while 0.0001 stays. An object or array holding NaN comes out as "{}",
    // yet a bare NaN or infinity prints as nan or inf.
    const Case cases[] = {
        {"object keys sorted, no blanks", JSONValue::object({{"z", 1}, {"b", "x"}, {"a", true}}),
         R"({"a":true,"b":"x","z":1})"},
        {"slash escaped", JSONValue::object({{"path", "/tmp/a"}}), R"({"path":"\/tmp\/a"})"},
        {"array", JSONValue::array({1.5, JSONValue()}), "[1.5,null]"},
        {"unwritable object", JSONValue::object({{"a", nan}}), "{}"},
        {"unwritable array", JSONValue::array({nan}), "{}"},
        {"string", JSONValue("say \"hi\"\n\\"), R"("say \"hi\"\n\\")"},
        {"control character", JSONValue(QString(QChar(1))), R"("\u0001")"},
        {"whole number", JSONValue(3), "3.0"},
        {"fraction", JSONValue(0.1), "0.1"},
        {"negative", JSONValue(-2.5), "-2.5"},
        {"large", JSONValue(1e16), "1e+16"},
        {"below large", JSONValue(1234567890123456.0), "1234567890123456.0"},
        {"small", JSONValue(0.00001), "1e-05"},
        {"not small", JSONValue(0.0001), "0.0001"},
        {"NaN", JSONValue(nan), "nan"},
        {"infinity", JSONValue(std::numeric_limits<double>::infinity()), "inf"},
        {"true", JSONValue(true), "true"},
        {"null", JSONValue(), "null"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value.compactText(), QString::fromUtf8(c.text)) << c.what;
}

TEST(JSONValue, AccessorsGiveDefaultsForOtherKinds)
{
    const JSONValue object = JSONValue::object({{"a", 1}});
    EXPECT_EQ(object["a"], JSONValue(1));
    EXPECT_TRUE(object["missing"].isNull());
    EXPECT_TRUE(JSONValue("text")["a"].isNull());
    EXPECT_EQ(JSONValue("text").toDouble(), 0.0);
    EXPECT_TRUE(JSONValue(1).toArray().isEmpty());
}
