/*
 * Reads and writes a suggested action. Missing or wrong fields become empty strings.
 */
#include "AI/AISuggestedAction.h"

#include "AI/LenientJson.h"

namespace Nimbral {

std::optional<AISuggestedAction> AISuggestedAction::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AISuggestedAction action;
    action.title = LenientJson::text(object, QStringLiteral("title"));
    // Unlike the optional fields elsewhere, section is plain text, so an absent one reads back as
    // "" and is written out as "".
    action.section = LenientJson::text(object, QStringLiteral("section"));
    action.rationale = LenientJson::text(object, QStringLiteral("rationale"));
    return action;
}

QJsonObject AISuggestedAction::toJson() const
{
    // All three keys are always written, and the id is not.
    return {{QStringLiteral("title"), title},
            {QStringLiteral("section"), section},
            {QStringLiteral("rationale"), rationale}};
}

} // namespace Nimbral
