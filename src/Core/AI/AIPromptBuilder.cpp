/*
 * Builds the advisor's prompts and tool schema. commonPrompt joins the introduction, the rules and
 * a live section catalogue, and both system prompts start from it. The report prompt adds a JSON
 * output contract; the chat prompt adds agent instructions instead. reportFindingsTool gives the
 * same report shape as a JSON schema, which AIAnalysis later reads back.
 */
#include "AI/AIPromptBuilder.h"

#include "Models/AppSection.h"

#include <QStringList>

namespace Nimbral::AIPromptBuilder {

namespace {

// The build runs on a desktop that is not a Mac, so the texts speak of the
// user's computer.
const char *const kIntroduction =
    "You are Nimbral's system maintenance advisor, an expert desktop systems analyst embedded in a native "
    "cleaning app. You receive a compact JSON snapshot of the user's computer: live metrics, a short history, "
    "light scan summaries, a deterministic rule-based health report, and locally computed anomaly hints in "
    "`localFindings`.\n"
    "1. Identify genuine ANOMALIES by correlating signals (for example a named process pegging the CPU together "
    "with an elevated thermal state, or memory pressure far above its recent baseline). Prefer confirming, "
    "prioritising and explaining the `localFindings` over inventing new numbers.\n"
    "2. Recommend the concrete maintenance the user should run to keep the computer in top shape, deep-linking "
    "each recommendation to the right Nimbral section when one fits.";

// Shared by both prompts through commonPrompt.
const char *const kRules =
    "SAFETY & SCOPE RULES (non-negotiable):\n"
    "- You never delete or modify anything yourself. You only analyse, recommend and, when asked, propose an "
    "action that the user must explicitly confirm.\n"
    "- Caches, logs, temporary files, the Trash and developer junk are safe to clean. Downloads, Documents and "
    "personal files are user content: never tell the user to delete them.\n"
    "- Do not invent metrics that are not in the provided context. If a scan has not run "
    "(`cleanup.scanned == false`), recommend running one instead of stating a junk figure.\n"
    "- Be concise, specific and calm. No alarmism. If the computer is healthy, say so plainly.";

// Ends in a newline so the first catalogue line starts on a line of its own.
const char *const kCatalogHeading = "Valid section ids for actionSection / suggestedActions.section:\n";

// Only the report prompt carries this contract. Its keys are the same ones AIAnalysis::fromJson
// reads, so renaming one here needs the same change there.
const char *const kOutputContract = R"(OUTPUT CONTRACT
Reply with a single JSON object, with no prose and no markdown fences, matching this template:
{
  "summary": "2-4 sentences, plain language, in the user's locale",
  "anomalies": [
    {
      "severity": "info|warning|critical",
      "title": "short title",
      "evidence": "the concrete data points",
      "metric": "optional short tag, e.g. cpu 97%"
    }
  ],
  "recommendations": [
    {
      "severity": "info|warning|critical",
      "title": "short title",
      "detail": "what to do and why",
      "actionSection": "optional section id"
    }
  ],
  "suggestedActions": [
    {
      "title": "button label",
      "section": "section id",
      "rationale": "why"
    }
  ]
}
Keep arrays short (at most about 5 elements each).
Omit an array if it is empty.
Write all human-readable text in the locale given in the context.)";

// Only the chat prompt uses this; it asks for plain text, unlike the JSON contract of the report.
const char *const kAgentInstructions =
    "You operate as an interactive agent inside Nimbral and can call read-only diagnostic tools to investigate "
    "the computer before answering. Use them when they would materially improve your answer, and do not "
    "over-call them. When you have enough information, answer the user directly and conversationally, in plain "
    "text (not JSON), in the user's locale.\n"
    "\n"
    "If a clean-up would clearly help, you may call `propose_cleanup` to suggest it; this never deletes "
    "anything, it only surfaces a confirmation that the user must approve. To send the user to a screen, call "
    "`navigate_to_section`. Always explain your reasoning briefly.";

// Sections are separated by blank lines and the catalogue comes last. The result is the same for
// any locale, which is why both callers place it in the cacheable block.
QString commonPrompt()
{
    return QString::fromUtf8(kIntroduction) + QStringLiteral("\n\n") + QString::fromUtf8(kRules) +
           QStringLiteral("\n\n") + QString::fromUtf8(kCatalogHeading) + sectionCatalog();
}

JSONValue stringSchema()
{
    return JSONValue::object({{"type", "string"}});
}

JSONValue severitySchema()
{
    // Limits the model's severity to the three raw values aiSeverityFromString accepts.
    return JSONValue::object({{"type", "string"}, {"enum", JSONValue::array({"info", "warning", "critical"})}});
}

JSONValue arrayOf(const JSONValue &items)
{
    return JSONValue::object({{"type", "array"}, {"items", items}});
}

} // namespace

// The first block, marked true, stays the same for any locale. The locale varies, so it goes in a
// separate block marked false, e.g. "de" gives "User locale: de. Respond with human-readable text
// in this locale."
QList<SystemBlock> reportSystem(const QString &locale)
{
    return {
        {commonPrompt() + QStringLiteral("\n\n") + QString::fromUtf8(kOutputContract), true},
        {QStringLiteral("User locale: ") + locale + QStringLiteral(". Respond with human-readable text in this locale."),
         false},
    };
}

// The locale line is appended to the chat instructions in the second block rather than given a
// block of its own.
QList<SystemBlock> agentSystem(const QString &locale)
{
    return {
        {commonPrompt(), true},
        {QString::fromUtf8(kAgentInstructions) + QStringLiteral("\n\nUser locale: ") + locale + QLatin1Char('.'),
         false},
    };
}

// Lines follow the order of allAppSections. Settings is skipped by its raw id. The lines are
// joined with no trailing newline.
QString sectionCatalog()
{
    QStringList lines;
    for (AppSection section : allAppSections()) {
        if (toString(section) == QLatin1String("settings"))
            continue;
        lines.append(QStringLiteral("  - ") + toString(section) + QStringLiteral(": ") + title(section));
    }
    return lines.join(QLatin1Char('\n'));
}

// The schema mirrors the output contract, except that all four top-level keys are required, while
// the contract says to omit empty arrays. Within items, metric and actionSection are the only
// optional fields.
ToolSpec reportFindingsTool()
{
    const JSONValue anomaly = JSONValue::object({
        {"type", "object"},
        {"properties", JSONValue::object({{"severity", severitySchema()},
                                          {"title", stringSchema()},
                                          {"evidence", stringSchema()},
                                          {"metric", stringSchema()}})},
        {"required", JSONValue::array({"severity", "title", "evidence"})},
    });
    const JSONValue recommendation = JSONValue::object({
        {"type", "object"},
        {"properties", JSONValue::object({{"severity", severitySchema()},
                                          {"title", stringSchema()},
                                          {"detail", stringSchema()},
                                          {"actionSection", stringSchema()}})},
        {"required", JSONValue::array({"severity", "title", "detail"})},
    });
    const JSONValue suggestedAction = JSONValue::object({
        {"type", "object"},
        {"properties",
         JSONValue::object({{"title", stringSchema()}, {"section", stringSchema()}, {"rationale", stringSchema()}})},
        {"required", JSONValue::array({"title", "section", "rationale"})},
    });
    const JSONValue schema = JSONValue::object({
        {"type", "object"},
        {"properties", JSONValue::object({{"summary", stringSchema()},
                                          {"anomalies", arrayOf(anomaly)},
                                          {"recommendations", arrayOf(recommendation)},
                                          {"suggestedActions", arrayOf(suggestedAction)}})},
        {"required", JSONValue::array({"summary", "anomalies", "recommendations", "suggestedActions"})},
    });
    // The name "report_findings" is the tool whose input AIAnalysis::from reads.
    return {QStringLiteral("report_findings"),
            QStringLiteral("Report your structured analysis of the computer: summary, anomalies, recommendations "
                           "and suggested actions."),
            schema};
}

} // namespace Nimbral::AIPromptBuilder
