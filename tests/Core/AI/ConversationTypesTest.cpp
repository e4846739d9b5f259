/*
 * Checks the small value types of the AI conversation model. It covers how an LLMResponse joins
 * text blocks and counts tool uses, how StopReason and LLMRole compare and parse, and how AIError
 * renders a fixed developer description and a localised user message. User messages go through a
 * lookup function that maps a key to text, so tests pass either a Localizer for each language or a
 * lookup that returns the key itself.
 */
#include "AI/AIError.h"
#include "AI/LLMResponse.h"
#include "AI/LLMRole.h"

#include "Support/Localizer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace Nimbral;

TEST(LLMResponse, TextJoinsTextBlocksAndSkipsToolUses)
{
    const ContentBlock use = ContentBlock::toolUse("id", "tool", JSONValue::object({}));
    struct Case {
        const char *what;
        QList<ContentBlock> content;
        QString text;
        qsizetype toolUses;
    };
    // Text blocks are joined with a newline and tool uses are skipped. An empty text block still
    // adds its separator, so "" followed by "b" gives "\nb".
    const Case cases[] = {
        {"text, tool use, text", {ContentBlock::text("a"), use, ContentBlock::text("b")}, "a\nb", 1},
        {"empty text keeps its place", {ContentBlock::text(""), ContentBlock::text("b")}, "\nb", 0},
        {"no text blocks", {use, use}, "", 2},
        {"nothing", {}, "", 0},
    };
    for (const Case &c : cases) {
        LLMResponse response;
        response.content = c.content;
        EXPECT_EQ(response.text(), c.text) << c.what;
        EXPECT_EQ(response.toolUses().size(), c.toolUses) << c.what;
    }
}

TEST(StopReason, OtherComparesByItsText)
{
    EXPECT_EQ(StopReason::other("x"), StopReason::other("x"));
    EXPECT_NE(StopReason::other("x"), StopReason::other("y"));
    // other compares only by its text and never equals a named case, even when its text is empty
    // or spells a case's name.
    EXPECT_NE(StopReason::other(""), StopReason::endTurn());
    EXPECT_NE(StopReason::other("endTurn"), StopReason::endTurn());
    EXPECT_EQ(StopReason::toolUse(), StopReason::toolUse());
}

TEST(LLMRole, ReadsOnlyItsTwoTexts)
{
    // Parsing is case-sensitive and accepts only "user" and "assistant"; anything else, "system"
    // included, gives no value.
    EXPECT_EQ(llmRoleFromString("user"), LLMRole::user);
    EXPECT_EQ(llmRoleFromString("assistant"), LLMRole::assistant);
    EXPECT_FALSE(llmRoleFromString("system").has_value());
    EXPECT_FALSE(llmRoleFromString("User").has_value());
}

TEST(AIError, DeveloperDescriptions)
{
    struct Case {
        AIError error;
        const char *text;
    };
    // HTTP errors read "HTTP <status>: <message>", errors with a detail read "<kind>: <detail>",
    // and the rest show only their kind. what() returns the same text as a C string.
    const Case cases[] = {
        {AIError::http(429, "M"), "HTTP 429: M"},
        {AIError::decoding("response not an object"), "decoding: response not an object"},
        {AIError::network("no response"), "network: no response"},
        {AIError::noAPIKey(), "noAPIKey"},
        {AIError::overloaded(), "overloaded"},
        {AIError::cancelled(), "cancelled"},
        {AIError::notConfigured(), "notConfigured"},
        {AIError::toolUseUnsupported(), "toolUseUnsupported"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.text));
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

TEST(AIError, UserMessagesComeFromTheStringTables)
{
    // Each language gets its own Localizer, which keeps its settings file under the test temp
    // directory.
    const QString settings = Nimbral::Test::TestEnvironment::tmp() + QStringLiteral("/localizer.conf");
    for (const char *language : {"en-US", "es-ES"}) {
        const Localizer localizer({QString::fromLatin1(language)}, settings);
        const auto lookup = [&](const QString &key) { return localizer.L(key); };
        struct Case {
            AIError error;
            QString expected;
        };
        // 401 and 403 both map to the auth text whatever the message. Other HTTP codes fill the
        // generic text with the status, a space and the message, so 500 with an empty message
        // gives "500 ". notConfigured shares the noKey text.
        const Case cases[] = {
            {AIError::http(401, "whatever"), localizer.L("ai.error.auth")},
            {AIError::http(403, "M"), localizer.L("ai.error.auth")},
            {AIError::http(404, "Not Found"), localizer.format("ai.error.generic", QList<FormatArg>{"404 Not Found"})},
            {AIError::http(500, ""), localizer.format("ai.error.generic", QList<FormatArg>{"500 "})},
            {AIError::decoding("x"), localizer.L("ai.error.parse")},
            {AIError::network("offline"), localizer.format("ai.error.network", QList<FormatArg>{"offline"})},
            {AIError::noAPIKey(), localizer.L("ai.error.noKey")},
            {AIError::notConfigured(), localizer.L("ai.error.noKey")},
            {AIError::overloaded(), localizer.L("ai.error.overloaded")},
            {AIError::cancelled(), localizer.L("ai.error.cancelled")},
            {AIError::toolUseUnsupported(), localizer.L("ai.error.noTools")},
        };
        for (const Case &c : cases) {
            const QString message = c.error.userMessage(lookup);
            EXPECT_EQ(message, c.expected) << language << " " << c.error.what();
            // Every case has its own text in both tables.
            EXPECT_FALSE(message.startsWith(QLatin1String("ai.error."))) << language << " " << c.error.what();
        }
        EXPECT_TRUE(AIError::http(404, "Not Found").userMessage(lookup).contains(QLatin1String("404 Not Found")));
        EXPECT_TRUE(AIError::network("offline").userMessage(lookup).contains(QLatin1String("offline")));
    }
}

TEST(AIError, MissingTextShowsTheKey)
{
    const auto keysOnly = [](const QString &key) { return key; };
    // With a lookup that echoes keys, a missing text shows the bare key, with no arguments filled
    // in even for formatted messages.
    EXPECT_EQ(AIError::network("offline").userMessage(keysOnly), QStringLiteral("ai.error.network"));
    EXPECT_EQ(AIError::http(500, "x").userMessage(keysOnly), QStringLiteral("ai.error.generic"));
    // The shared localiser is the default lookup.
    EXPECT_EQ(AIError::overloaded().userMessage(), Localizer::shared().L("ai.error.overloaded"));
}
