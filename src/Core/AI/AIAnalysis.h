#pragma once

#include "AI/AIAnomaly.h"
#include "AI/AIRecommendationItem.h"
#include "AI/AISuggestedAction.h"
#include "AI/JSONValue.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The advisor's structured report. Models answer loosely, so reading is
// lenient: every key is optional and a wrong value takes its default.
struct AIAnalysis {
    QString summary;
    QList<AIAnomaly> anomalies;
    QList<AIRecommendationItem> recommendations;
    QList<AISuggestedAction> suggestedActions;

    // From the input of a "report_findings" tool call; absent when it is not
    // an object or cannot be written as JSON.
    static std::optional<AIAnalysis> from(const JSONValue &toolInput);
    // From a reply text: the whole text as JSON, else the part from its
    // first "{" to its last "}".
    static std::optional<AIAnalysis> parse(const QString &text);

    static std::optional<AIAnalysis> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace Nimbral
