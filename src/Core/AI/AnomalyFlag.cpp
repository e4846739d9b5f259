/*
 * Converts anomaly flags to and from JSON objects with the keys code, severity, title and detail,
 * where severity travels as its string name.
 */
#include "AI/AnomalyFlag.h"

namespace Nimbral {

QJsonObject AnomalyFlag::toJson() const
{
    return QJsonObject{
        {QStringLiteral("code"), code},
        {QStringLiteral("severity"), toString(severity)},
        {QStringLiteral("title"), title},
        {QStringLiteral("detail"), detail},
    };
}

std::optional<AnomalyFlag> AnomalyFlag::fromJson(const QJsonObject &object)
{
    const QJsonValue code = object.value(QStringLiteral("code"));
    const QJsonValue severity = object.value(QStringLiteral("severity"));
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue detail = object.value(QStringLiteral("detail"));
    // A missing key or a non-string value rejects the whole flag rather than defaulting any field.
    if (!code.isString() || !severity.isString() || !title.isString() || !detail.isString())
        return std::nullopt;
    // An unrecognised severity name also gives no flag, so a round trip keeps only flags whose
    // severity parses.
    const std::optional<AISeverity> level = aiSeverityFromString(severity.toString());
    if (!level)
        return std::nullopt;
    return AnomalyFlag{code.toString(), *level, title.toString(), detail.toString()};
}

} // namespace Nimbral
