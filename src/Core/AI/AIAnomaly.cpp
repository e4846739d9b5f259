/*
 * Reads and writes one anomaly of the report. Severity falls back to its default and text fields
 * to empty when wrong or absent.
 */
#include "AI/AIAnomaly.h"

#include "AI/LenientJson.h"

namespace Nimbral {

std::optional<AIAnomaly> AIAnomaly::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AIAnomaly anomaly;
    anomaly.severity = LenientJson::severity(object, QStringLiteral("severity"));
    anomaly.title = LenientJson::text(object, QStringLiteral("title"));
    anomaly.evidence = LenientJson::text(object, QStringLiteral("evidence"));
    // Kept absent rather than empty, so toJson can leave the key out.
    anomaly.metric = LenientJson::optionalText(object, QStringLiteral("metric"));
    return anomaly;
}

QJsonObject AIAnomaly::toJson() const
{
    QJsonObject object{{QStringLiteral("severity"), toString(severity)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("evidence"), evidence}};
    // Writing "metric" only when it is set means a second reading gives absence again, not an
    // empty string.
    if (metric)
        object.insert(QStringLiteral("metric"), *metric);
    return object;
}

} // namespace Nimbral
