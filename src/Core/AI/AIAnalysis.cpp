/*
 * Turns the advisor's report between JSON and AIAnalysis. Input can come from a tool call's input
 * or from a reply text, and both paths meet in readBytes. readBytes parses strictly, then hands
 * the object to fromJson, which reads each key leniently through LenientJson.
 */
#include "AI/AIAnalysis.h"

#include "AI/LenientJson.h"

#include <QJsonDocument>

namespace Nimbral {

namespace {

// Returns nothing on a JSON syntax error or when the top level is not an object (for example an
// array). Otherwise it returns fromJson's result.
std::optional<AIAnalysis> readBytes(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return AIAnalysis::fromJson(document.object());
}

} // namespace

std::optional<AIAnalysis> AIAnalysis::from(const JSONValue &toolInput)
{
    const std::optional<QByteArray> bytes = toolInput.toJson();
    if (!bytes)
        return std::nullopt;
    return readBytes(*bytes);
}

std::optional<AIAnalysis> AIAnalysis::parse(const QString &text)
{
    if (std::optional<AIAnalysis> whole = readBytes(text.toUtf8()))
        return whole;
    // Prose or code fences around one object lie outside its outer braces.
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
    // A "}" before the first "{" (for example "} then {") leaves no object to slice. Text holding
    // two objects, such as "{a} {b}", slices to invalid JSON and also gives nothing.
    if (open < 0 || close < 0 || open >= close)
        return std::nullopt;
    return readBytes(text.mid(open, close - open + 1).toUtf8());
}

std::optional<AIAnalysis> AIAnalysis::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AIAnalysis analysis;
    analysis.summary = LenientJson::text(object, QStringLiteral("summary"));
    analysis.anomalies = LenientJson::records<AIAnomaly>(object, QStringLiteral("anomalies"));
    analysis.recommendations = LenientJson::records<AIRecommendationItem>(object, QStringLiteral("recommendations"));
    analysis.suggestedActions = LenientJson::records<AISuggestedAction>(object, QStringLiteral("suggestedActions"));
    return analysis;
}

// All four keys are always written, even empty arrays. Item ids are not part of the output.
QJsonObject AIAnalysis::toJson() const
{
    return {{QStringLiteral("summary"), summary},
            {QStringLiteral("anomalies"), LenientJson::array(anomalies)},
            {QStringLiteral("recommendations"), LenientJson::array(recommendations)},
            {QStringLiteral("suggestedActions"), LenientJson::array(suggestedActions)}};
}

} // namespace Nimbral
