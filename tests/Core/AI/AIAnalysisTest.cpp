/*
 * Checks how AIAnalysis reads a model's report, both as raw text and as already parsed tool input,
 * and how it writes one back to JSON. Reading is lenient: fields of the wrong type fall back to
 * empty or default values, and an unusable element empties only its own list. Whole inputs are
 * rejected only when no single report can be cut from the text. Each reading gives items fresh
 * identifiers, and toJson leaves out unset optional fields and identifiers so that fromJson can
 * read its output again.
 */
#include "AI/AIAnalysis.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <limits>

using namespace Nimbral;

// Table-driven: each case gives the input text, whether parse should succeed, and, on success, the
// expected summary and the size of each of the three lists.
TEST(AIAnalysis, ReadsReportTextLeniently)
{
    struct Case {
        const char *what;
        const char *text;
        bool reads;
        QString summary;
        qsizetype anomalies, recommendations, actions;
    };
    // A null element empties the anomalies list while the other lists keep theirs, and an empty
    // object still counts as one action. The failing cases fit a cut from the first '{' to the
    // last '}': "Note {x} then {...}" yields a slice that starts at "{x}", which is not JSON.
    const Case cases[] = {
        {"summary only", R"({"summary":"ok"})", true, "ok", 0, 0, 0},
        {"empty object", "{}", true, "", 0, 0, 0},
        {"a null element empties its list only",
         R"({"anomalies":[{"title":"a"},null],"recommendations":[{"title":"r"}],"suggestedActions":[{}]})", true, "", 0,
         1, 1},
        {"a list given as text", R"({"summary":"s","recommendations":"none","anomalies":[{}]})", true, "s", 1, 0, 0},
        {"summary of another type", R"({"summary":12})", true, "", 0, 0, 0},
        {"fenced with prose before", "Here you go:\n```json\n{\"summary\":\"fenced\"}\n```", true, "fenced", 0, 0, 0},
        {"a list holding one report", R"([{"summary":"inner"}])", true, "inner", 0, 0, 0},
        {"two objects one after the other", R"({"summary":"a"} {"summary":"b"})", false, "", 0, 0, 0},
        {"braces the wrong way round", "} and {", false, "", 0, 0, 0},
        {"no braces", "all fine", false, "", 0, 0, 0},
        {"brace in prose spoils the cut", "Note {x} then {\"summary\":\"s\"}", false, "", 0, 0, 0},
    };
    for (const Case &c : cases) {
        const std::optional<AIAnalysis> analysis = AIAnalysis::parse(QString::fromUtf8(c.text));
        // ASSERT rather than EXPECT, so a case whose success flag differs stops the test before
        // its fields are compared.
        ASSERT_EQ(analysis.has_value(), c.reads) << c.what;
        if (!analysis)
            continue;
        EXPECT_EQ(analysis->summary, c.summary) << c.what;
        EXPECT_EQ(analysis->anomalies.size(), c.anomalies) << c.what;
        EXPECT_EQ(analysis->recommendations.size(), c.recommendations) << c.what;
        EXPECT_EQ(analysis->suggestedActions.size(), c.actions) << c.what;
    }
}

// Severity falls back to info for "high" and for the capitalised "Warning". A numeric metric or
// rationale is dropped, while an empty-string metric is kept. A null actionSection stays unset,
// and unknown keys such as "extra" are ignored.
TEST(AIAnalysis, FieldsFallBackToTheirDefaults)
{
    const std::optional<AIAnalysis> analysis = AIAnalysis::parse(QStringLiteral(R"({
        "anomalies": [{"severity": "high", "title": "Hot CPU", "metric": 98},
                      {"severity": "critical", "evidence": "e", "metric": ""},
                      {"severity": "Warning"}],
        "recommendations": [{"severity": "warning", "title": "t", "detail": "d", "actionSection": "cleanup"},
                            {"actionSection": null, "extra": 1}],
        "suggestedActions": [{"title": "Open", "section": "diskMap", "rationale": 3}]
    })"));
    ASSERT_TRUE(analysis.has_value());
    ASSERT_EQ(analysis->anomalies.size(), 3);
    const AIAnomaly &hot = analysis->anomalies[0];
    EXPECT_EQ(hot.severity, AISeverity::info);
    EXPECT_EQ(hot.title, QStringLiteral("Hot CPU"));
    EXPECT_TRUE(hot.evidence.isEmpty());
    EXPECT_FALSE(hot.metric.has_value());
    EXPECT_EQ(analysis->anomalies[1].severity, AISeverity::critical);
    // An empty string is kept as a present metric, unlike the number 98 above, which leaves the
    // metric unset.
    EXPECT_EQ(analysis->anomalies[1].metric, QString());
    EXPECT_EQ(analysis->anomalies[2].severity, AISeverity::info);

    ASSERT_EQ(analysis->recommendations.size(), 2);
    EXPECT_EQ(analysis->recommendations[0].severity, AISeverity::warning);
    EXPECT_EQ(analysis->recommendations[0].actionSection, QStringLiteral("cleanup"));
    EXPECT_FALSE(analysis->recommendations[1].actionSection.has_value());

    ASSERT_EQ(analysis->suggestedActions.size(), 1);
    EXPECT_EQ(analysis->suggestedActions[0].section, QStringLiteral("diskMap"));
    EXPECT_TRUE(analysis->suggestedActions[0].rationale.isEmpty());
}

// from() takes an already parsed JSONValue. An empty object is enough, but a bare string or an
// array is rejected.
TEST(AIAnalysis, ReadsToolInput)
{
    const JSONValue input = JSONValue::object({
        {"summary", "Healthy."},
        {"anomalies", JSONValue::array({JSONValue::object({{"severity", "warning"}, {"title", "t"}, {"evidence", "e"}})})},
    });
    const std::optional<AIAnalysis> analysis = AIAnalysis::from(input);
    ASSERT_TRUE(analysis.has_value());
    EXPECT_EQ(analysis->summary, QStringLiteral("Healthy."));
    ASSERT_EQ(analysis->anomalies.size(), 1);
    EXPECT_EQ(analysis->anomalies[0].severity, AISeverity::warning);

    EXPECT_TRUE(AIAnalysis::from(JSONValue::object({})).has_value());
    EXPECT_FALSE(AIAnalysis::from(JSONValue("a report")).has_value());
    EXPECT_FALSE(AIAnalysis::from(JSONValue::array({})).has_value());
    // An infinite number rejects the whole input even though it sits under a key the report does
    // not read.
    EXPECT_FALSE(AIAnalysis::from(JSONValue::object({{"summary", "s"}, {"x", std::numeric_limits<double>::infinity()}}))
                     .has_value());
}

// Two readings of identical text give equal content but different ids, so an id cannot be derived
// from the item's content.
TEST(AIAnalysis, EveryReadingMakesNewIdentifiers)
{
    const QString text = QStringLiteral(
        R"({"anomalies":[{"title":"a"}],"recommendations":[{"title":"r"}],"suggestedActions":[{"title":"s"}]})");
    const AIAnalysis first = *AIAnalysis::parse(text);
    const AIAnalysis second = *AIAnalysis::parse(text);
    EXPECT_NE(first.anomalies[0].id, second.anomalies[0].id);
    EXPECT_NE(first.recommendations[0].id, second.recommendations[0].id);
    EXPECT_NE(first.suggestedActions[0].id, second.suggestedActions[0].id);
    EXPECT_EQ(first.anomalies[0].title, second.anomalies[0].title);
}

// Only summary, one anomaly and one recommendation are set. The untouched suggestedActions list is
// still written, as an empty array.
TEST(AIAnalysis, WritesOptionalFieldsOnlyWhenPresent)
{
    AIAnalysis analysis;
    analysis.summary = QStringLiteral("s");
    AIAnomaly anomaly;
    anomaly.severity = AISeverity::critical;
    anomaly.title = QStringLiteral("t");
    analysis.anomalies = {anomaly};
    AIRecommendationItem item;
    item.actionSection = QStringLiteral("cleanup");
    analysis.recommendations = {item};

    const QJsonObject json = analysis.toJson();
    EXPECT_EQ(json.value("summary").toString(), QStringLiteral("s"));
    EXPECT_TRUE(json.value("suggestedActions").toArray().isEmpty());
    const QJsonObject anomalyJson = json.value("anomalies").toArray()[0].toObject();
    EXPECT_EQ(anomalyJson.value("severity").toString(), QStringLiteral("critical"));
    EXPECT_FALSE(anomalyJson.contains("metric"));
    // Identifiers are never serialised, so after a round trip items get new ids rather than the
    // written ones.
    EXPECT_FALSE(anomalyJson.contains("id"));
    EXPECT_EQ(json.value("recommendations").toArray()[0].toObject().value("actionSection").toString(),
              QStringLiteral("cleanup"));

    // Written and read again, the fields survive.
    const std::optional<AIAnalysis> again = AIAnalysis::fromJson(json);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->anomalies[0].severity, AISeverity::critical);
    EXPECT_EQ(again->recommendations[0].actionSection, QStringLiteral("cleanup"));
}

// Matching is exact: case differences, synonyms, the empty string and leading spaces all give no
// value rather than a fallback.
TEST(AISeverity, ReadsOnlyItsExactRawTexts)
{
    EXPECT_EQ(aiSeverityFromString("info"), AISeverity::info);
    EXPECT_EQ(aiSeverityFromString("warning"), AISeverity::warning);
    EXPECT_EQ(aiSeverityFromString("critical"), AISeverity::critical);
    for (const char *other : {"Critical", "high", "", " info"})
        EXPECT_FALSE(aiSeverityFromString(QString::fromLatin1(other)).has_value()) << other;
}
