#pragma once

#include "AI/AISeverity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Lenient reading of model output: a missing, null or mistyped member gives
// the field's default, never a failure.
namespace Nimbral::LenientJson {

inline QString text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

inline std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

inline AISeverity severity(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? aiSeverityFromString(value.toString()).value_or(AISeverity::info) : AISeverity::info;
}

// A list reads as a whole: one element that is not a record empties it.
template<typename Record>
QList<Record> records(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QList<Record> list;
    for (const QJsonValue &element : value.toArray()) {
        std::optional<Record> record = Record::fromJson(element);
        if (!record)
            return {};
        list.append(*record);
    }
    return list;
}

template<typename Record>
QJsonArray array(const QList<Record> &list)
{
    QJsonArray array;
    for (const Record &record : list)
        array.append(record.toJson());
    return array;
}

} // namespace Nimbral::LenientJson
