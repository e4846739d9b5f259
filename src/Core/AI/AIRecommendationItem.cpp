/*
 * Reads and writes one recommendation of the report. A wrong or missing severity becomes info,
 * missing text becomes empty, and actionSection stays absent unless given.
 */
#include "AI/AIRecommendationItem.h"

#include "AI/LenientJson.h"

namespace Nimbral {

std::optional<AIRecommendationItem> AIRecommendationItem::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AIRecommendationItem item;
    item.severity = LenientJson::severity(object, QStringLiteral("severity"));
    item.title = LenientJson::text(object, QStringLiteral("title"));
    item.detail = LenientJson::text(object, QStringLiteral("detail"));
    item.actionSection = LenientJson::optionalText(object, QStringLiteral("actionSection"));
    return item;
}

QJsonObject AIRecommendationItem::toJson() const
{
    QJsonObject object{{QStringLiteral("severity"), toString(severity)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("detail"), detail}};
    // The key is left out when absent, so a read-write-read round trip keeps actionSection absent.
    if (actionSection)
        object.insert(QStringLiteral("actionSection"), *actionSection);
    return object;
}

} // namespace Nimbral
