/*
 * Checks the prompts and the tool schema that AIPromptBuilder produces for the report and chat
 * flows. Both the report and the agent prompt come as two blocks: a cacheable first block that is
 * the same for every locale, and a non-cacheable second block carrying the locale. The report's
 * first block extends the agent's first block with an output contract. The tests compare exact
 * texts, the order of key phrases, and the full JSON schema of the report_findings tool.
 */
#include "AI/AIPromptBuilder.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Nimbral;

// Exact text: one "  - id: title" line per section in a fixed order, joined by newlines with no
// trailing newline. The list has eighteen entries, and settings is not among them.
TEST(AIPromptBuilder, SectionCatalogueListsEverySectionButSettings)
{
    const QString expected = QStringLiteral("  - dashboard: Dashboard\n"
                                            "  - aiAdvisor: AI Advisor\n"
                                            "  - cleanup: Smart Cleanup\n"
                                            "  - browser: Browser\n"
                                            "  - mail: Mail & Messages\n"
                                            "  - photos: Photo Junk\n"
                                            "  - privacy: Privacy\n"
                                            "  - duplicates: Duplicates\n"
                                            "  - largeFiles: Large Files\n"
                                            "  - diskMap: Disk Map\n"
                                            "  - adware: Malware & Adware\n"
                                            "  - uninstaller: Uninstaller\n"
                                            "  - startup: Startup Items\n"
                                            "  - performance: Performance\n"
                                            "  - diagnostics: Diagnostics\n"
                                            "  - maintenance: Maintenance\n"
                                            "  - shredder: Shredder\n"
                                            "  - help: Help");
    EXPECT_EQ(AIPromptBuilder::sectionCatalog(), expected);
}

// Splitting the prompt lets the locale-free first block be marked cacheable, while the locale sits
// in the second block, which changes per user.
TEST(AIPromptBuilder, ReportAndChatPromptsShareTheirFirstPart)
{
    const QList<SystemBlock> report = AIPromptBuilder::reportSystem(QStringLiteral("es"));
    const QList<SystemBlock> agent = AIPromptBuilder::agentSystem(QStringLiteral("en"));
    ASSERT_EQ(report.size(), 2);
    ASSERT_EQ(agent.size(), 2);

    EXPECT_TRUE(report[0].cacheable);
    EXPECT_FALSE(report[1].cacheable);
    EXPECT_TRUE(agent[0].cacheable);
    EXPECT_FALSE(agent[1].cacheable);

    EXPECT_EQ(report[1].text, QStringLiteral("User locale: es. Respond with human-readable text in this locale."));
    // First blocks built for "en" and "es" are equal, so the locale never leaks into the cached
    // prefix.
    EXPECT_EQ(AIPromptBuilder::reportSystem(QStringLiteral("en"))[0], report[0]);
    EXPECT_EQ(AIPromptBuilder::agentSystem(QStringLiteral("es"))[0], agent[0]);

    // The report's first block is the chat's first block plus the output contract.
    EXPECT_TRUE(report[0].text.startsWith(agent[0].text + QStringLiteral("\n\nOUTPUT CONTRACT")));
    EXPECT_TRUE(agent[0].text.endsWith(QStringLiteral("Valid section ids for actionSection / suggestedActions.section:\n") +
                                       AIPromptBuilder::sectionCatalog()));
    // In the chat flow the locale line comes last in the second block, after other text, unlike
    // the report, where it is the whole block.
    EXPECT_TRUE(agent[1].text.endsWith(QStringLiteral("\n\nUser locale: en.")));
    EXPECT_FALSE(agent[1].text.startsWith(QStringLiteral("User locale")));
}

// Each search starts where the previous piece was found, so the pieces must appear in this order.
// A missing piece leaves the cursor in place so that later pieces are still checked.
TEST(AIPromptBuilder, PromptsCarryTheirInstructionsInOrder)
{
    const QString report = AIPromptBuilder::reportSystem(QStringLiteral("en"))[0].text;
    const QStringList inOrder{"ANOMALIES", "`localFindings`", "SAFETY & SCOPE RULES (non-negotiable):",
                              "`cleanup.scanned == false`", "Valid section ids", "OUTPUT CONTRACT",
                              "\"summary\"", "\"anomalies\"", "\"info|warning|critical\"", "\"evidence\"",
                              "\"metric\"", "\"recommendations\"", "\"detail\"", "\"actionSection\"",
                              "\"suggestedActions\"", "\"section\"", "\"rationale\""};
    qsizetype at = 0;
    for (const QString &piece : inOrder) {
        const qsizetype found = report.indexOf(piece, at);
        EXPECT_GE(found, 0) << piece.toStdString();
        if (found >= 0)
            at = found;
    }
    // Counts "\n- " occurrences in the report's first block: exactly four. Any extra bullet
    // written in that form anywhere in the block would break this.
    EXPECT_EQ(report.count(QStringLiteral("\n- ")), 4); // the four rules

    const QString chat = AIPromptBuilder::agentSystem(QStringLiteral("en"))[1].text;
    for (const char *piece : {"`propose_cleanup`", "`navigate_to_section`", "not JSON"})
        EXPECT_TRUE(chat.contains(QLatin1String(piece))) << piece;
    // Exactly two blank-line breaks in the chat's second block: one between its two paragraphs and
    // one before the locale line.
    EXPECT_EQ(chat.count(QStringLiteral("\n\n")), 2); // two paragraphs, then the locale line
}

// The schema is compared as a whole. metric and actionSection are the only optional properties,
// while all three suggestedActions fields and all four top-level keys are required.
TEST(AIPromptBuilder, ReportFindingsSchema)
{
    const ToolSpec tool = AIPromptBuilder::reportFindingsTool();
    EXPECT_EQ(tool.name, QStringLiteral("report_findings"));
    EXPECT_EQ(tool.description, QStringLiteral("Report your structured analysis of the computer: summary, anomalies, "
                                               "recommendations and suggested actions."));

    const JSONValue string = JSONValue::object({{"type", "string"}});
    const JSONValue severity =
        JSONValue::object({{"type", "string"}, {"enum", JSONValue::array({"info", "warning", "critical"})}});
    // Builds the schema of an array whose items are objects with the given properties and required
    // list, shared by the three lists.
    const auto item = [](const JSONValue &properties, const JSONValue &required) {
        return JSONValue::object({{"type", "array"},
                                  {"items", JSONValue::object({{"type", "object"},
                                                               {"properties", properties},
                                                               {"required", required}})}});
    };
    const JSONValue expected = JSONValue::object({
        {"type", "object"},
        {"properties",
         JSONValue::object({
             {"summary", string},
             {"anomalies", item(JSONValue::object({{"severity", severity}, {"title", string}, {"evidence", string},
                                                   {"metric", string}}),
                                JSONValue::array({"severity", "title", "evidence"}))},
             {"recommendations", item(JSONValue::object({{"severity", severity}, {"title", string},
                                                         {"detail", string}, {"actionSection", string}}),
                                      JSONValue::array({"severity", "title", "detail"}))},
             {"suggestedActions",
              item(JSONValue::object({{"title", string}, {"section", string}, {"rationale", string}}),
                   JSONValue::array({"title", "section", "rationale"}))},
         })},
        {"required", JSONValue::array({"summary", "anomalies", "recommendations", "suggestedActions"})},
    });
    EXPECT_EQ(tool.inputSchema, expected);
}
