/*
 * Tests AIAgent's report and chat runs against a loopback HTTP server that plays back canned
 * replies in the Anthropic message form, and in one test the OpenAI-compatible form. Fixture
 * builds a provider aimed at that server and a tool registry fed by fixed advisor sources. Each
 * test enqueues replies in the order the agent's requests will use them, runs the agent, then
 * checks three things: the future's value or exception, the message list the agent extended in
 * place, and the JSON bodies the server recorded. The helpers failure, aiError and isTaskCancelled
 * turn a settled future into its exception and sort that exception by type.
 */
#include "AI/AIAgent.h"
#include "AI/AnthropicProvider.h"
#include "AI/OpenAICompatibleProvider.h"
#include "AI/TaskCancelled.h"
#include "Support/Localizer.h"

#include "AITestSupport.h"
#include "AdvisorFixtures.h"
#include "AwaitFuture.h"
#include "LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// A provider that talks to the same service but offers no tools, as the
// cloud provider does.
class WithoutTools final : public LLMProvider {
public:
    // Holds the wrapped provider by shared ownership, so the fixture's provider and this wrapper
    // can both reach the same server.
    explicit WithoutTools(std::shared_ptr<LLMProvider> inner) : m_inner(std::move(inner)) {}
    // Reporting no tool support is the only change, and it is enough to make the agent leave
    // "tools" and "tool_choice" out of its request, as the cases below check.
    bool supportsTools() const override { return false; }
    // Passes the request and cancel token through untouched, so replies still come from the same
    // canned queue.
    QFuture<LLMResponse> send(const LLMRequest &request, const CancelToken &cancel) override
    {
        return m_inner->send(request, cancel);
    }

private:
    std::shared_ptr<LLMProvider> m_inner;
};

// One Anthropic content block of type "text".
QJsonObject textBlock(const QString &text) { return {{"type", "text"}, {"text", text}}; }

// An Anthropic tool_use block; leaving input out gives an empty object, which stands for a call
// with no arguments.
QJsonObject toolUse(const QString &id, const QString &name, const QJsonObject &input = {})
{
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
}

// Wraps the content in a complete assistant message with fixed usage counts, so a test only picks
// the blocks and the stop reason.
CannedReply reply(const QJsonArray &content, const char *stopReason)
{
    const QJsonObject body{{"id", "msg"},
                           {"type", "message"},
                           {"role", "assistant"},
                           {"content", content},
                           {"stop_reason", stopReason},
                           {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}};
    // Only the body is set; status and hang keep CannedReply's defaults, unlike the error replies
    // built later.
    CannedReply canned;
    canned.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return canned;
}

// A reply whose stop reason says the model is waiting on tool results.
CannedReply toolTurn(const QJsonArray &uses) { return reply(uses, "tool_use"); }

// Each test builds its own Fixture, so the reply queue and the recorded requests start empty every
// time.
struct Fixture {
    LoopbackHttpServer server;
    // This is declared after server on purpose: members initialise in declaration order, and
    // baseURL() needs the server to exist already.
    std::shared_ptr<LLMProvider> provider =
        std::make_shared<AnthropicProvider>(QStringLiteral("test-key"), QStringLiteral("claude-test"), server.baseURL());
    // Shared with every agent the fixture makes, so a test can set pending navigation or a
    // proposal before a run and read it afterwards.
    std::shared_ptr<AIToolRegistry> registry;
    // Holds the step labels in the order onStep was called.
    QStringList steps;

    // Every source returns fixed, quiet data. The single process (Safari, 40 % CPU, one MiB) is
    // what list_top_processes reports later, and with redact on the test there expects it back as
    // proc#1 with memoryMB 1.
    Fixture()
    {
        AdvisorSources sources;
        sources.snapshot = [] { return quietSnapshot(); };
        sources.processes = [] { return QList<ProcessSample>{process("Safari", 40, MiB)}; };
        sources.lastReclaimable = [] { return std::optional<qint64>(); };
        sources.readDisks = [] { return QList<DiskHealth>{}; };
        sources.scanCleanup = [](const QList<CleanupKind> &) { return QList<CleanupCategory>{}; };
        sources.scanAdware = [] { return QList<ThreatFinding>{}; };
        sources.listStartupItems = [] { return QList<StartupEntry>{}; };
        sources.redact = true;
        registry = std::make_shared<AIToolRegistry>(sources);
    }

    // A null argument selects the fixture's own Anthropic provider; the language is always "en".
    std::unique_ptr<AIAgent> agent(std::shared_ptr<LLMProvider> other = {})
    {
        return std::make_unique<AIAgent>(other ? other : provider, registry, QStringLiteral("en"));
    }
    // The callback captures this, so the Fixture must outlive any run that reports steps.
    AIAgent::StepCallback onStep()
    {
        return [this](const QString &label) { steps.append(label); };
    }
    // Body of the i-th request the server received, parsed as a JSON object; i counts from 0 in
    // arrival order.
    QJsonObject request(qsizetype i) const { return server.requests().at(i).jsonBody().toObject(); }
};

// Returns null if the future succeeded, otherwise the stored exception. waitForFinished rethrows
// that exception, and it is caught here.
template <typename T>
std::exception_ptr failure(QFuture<T> future)
{
    settle(future);
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Returns nullopt for no exception and also for an exception that is not an AIError, so comparing
// the result with an AIError checks the type as well as the value.
std::optional<AIError> aiError(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AIError &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Only a TaskCancelled counts; an AIError such as AIError::cancelled() gives false.
bool isTaskCancelled(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TaskCancelled &) {
        return true;
    } catch (...) {
    }
    return false;
}

// A minimal context. Its json() text is compared word for word with the prompt the report run
// sends.
SystemContext sampleContext()
{
    SystemContext context;
    context.locale = QStringLiteral("en");
    context.uptime = QStringLiteral("4m");
    context.thermalState = QStringLiteral("Normal");
    return context;
}

} // namespace

TEST(AIAgentReport, readsTheForcedReportToolAndIgnoresTheText)
{
    Fixture f;
    const QJsonObject findings{{"summary", "All good"},
                               {"anomalies", QJsonArray{QJsonObject{{"severity", "warning"}, {"title", "Hot"}, {"evidence", "91%"}}}},
                               {"recommendations", QJsonArray{}},
                               {"suggestedActions", QJsonArray{}}};
    // The reply carries a text block with its own JSON summary, then two report_findings calls.
    // Getting "All good" back proves the first report_findings input wins, over both the text and
    // the second call.
    f.server.enqueue(reply(QJsonArray{textBlock("{\"summary\":\"from text\"}"),
                                      toolUse("t1", "report_findings", findings),
                                      toolUse("t2", "report_findings", QJsonObject{{"summary", "second"}})},
                           "tool_use"));
    auto agent = f.agent();
    const AIAnalysis analysis = await(agent->runReport(sampleContext()));
    EXPECT_EQ(analysis.summary, QStringLiteral("All good"));
    ASSERT_EQ(analysis.anomalies.size(), 1);
    EXPECT_EQ(analysis.anomalies[0].severity, AISeverity::warning);

    ASSERT_EQ(f.server.requests().size(), 1);
    const QJsonObject body = f.request(0);
    // A report request has a 2048-token budget, forces the report_findings tool, offers only that
    // tool and sends no temperature.
    EXPECT_EQ(body.value("max_tokens").toInt(), 2048);
    EXPECT_EQ(body.value("tool_choice").toObject().value("type").toString(), QStringLiteral("tool"));
    EXPECT_EQ(body.value("tool_choice").toObject().value("name").toString(), QStringLiteral("report_findings"));
    ASSERT_EQ(body.value("tools").toArray().size(), 1);
    EXPECT_EQ(body.value("tools").toArray()[0].toObject().value("name").toString(), QStringLiteral("report_findings"));
    EXPECT_FALSE(body.contains("temperature"));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), QStringLiteral("user"));
    // The single user message is a fixed English instruction, a blank line, and then the context
    // JSON.
    EXPECT_EQ(messages[0].toObject().value("content").toArray()[0].toObject().value("text").toString(),
              QStringLiteral("Here is the current system context as JSON. Analyze it.\n\n") + sampleContext().json());
}

TEST(AIAgentReport, fallsBackToTheReplyTextAndFailsWithoutAReport)
{
    struct Case {
        const char *name;
        bool tools;
        QJsonArray content;
        std::optional<QString> summary;
        QString error;
    };
    // With tools offered, a reply that has no report_findings call falls back to JSON found in its
    // text. A report_findings call whose input is malformed is still read, giving an empty summary
    // instead of the text's "text". The two failure messages differ depending on whether tools
    // were offered.
    const QList<Case> cases{
        {"fenced text", true, QJsonArray{textBlock("Here you go:\n```json\n{\"summary\":\"from text\"}\n```")},
         QStringLiteral("from text"), {}},
        {"unreadable tool input", true,
         QJsonArray{toolUse("t1", "report_findings", QJsonObject{{"anomalies", 3}}), textBlock("{\"summary\":\"text\"}")},
         // An object always reads leniently: wrong types fall back to defaults.
         QStringLiteral(""), {}},
        {"no braces", true, QJsonArray{textBlock("I cannot help with that.")}, std::nullopt,
         QStringLiteral("model did not return structured findings")},
        {"other tool only", true, QJsonArray{toolUse("t1", "get_system_metrics")}, std::nullopt,
         QStringLiteral("model did not return structured findings")},
        {"without tools, JSON", false, QJsonArray{textBlock("{\"summary\":\"plain\"}")}, QStringLiteral("plain"), {}},
        {"without tools, prose", false, QJsonArray{textBlock("no json")}, std::nullopt,
         QStringLiteral("model did not return parseable JSON")},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.server.enqueue(reply(c.content, "end_turn"));
        // WithoutTools wraps the same provider, so the same server answers, but the request goes
        // out without tools.
        auto agent = f.agent(c.tools ? nullptr : std::make_shared<WithoutTools>(f.provider));
        QFuture<AIAnalysis> future = agent->runReport(sampleContext());
        const std::exception_ptr error = failure(future);
        if (c.summary) {
            ASSERT_FALSE(error) << c.name;
            EXPECT_EQ(future.result().summary, *c.summary) << c.name;
        } else {
            // For failures, both the error kind (decoding) and its exact message must match.
            EXPECT_EQ(aiError(error), AIError::decoding(c.error)) << c.name;
        }
        // Whether decoding works or fails, the agent never retries or asks a second time.
        ASSERT_EQ(f.server.requests().size(), 1) << c.name << ": never a second request";
        const QJsonObject body = f.request(0);
        EXPECT_EQ(body.contains("tools"), c.tools) << c.name;
        EXPECT_EQ(body.contains("tool_choice"), c.tools) << c.name;
    }
}

TEST(AIAgentReport, passesServiceErrorsOnUnchanged)
{
    Fixture f;
    CannedReply denied;
    denied.status = 401;
    // The service's error.message is what shows up in AIError::http next to the status code.
    denied.body = R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
    f.server.enqueue(denied);
    auto agent = f.agent();
    EXPECT_EQ(aiError(failure(agent->runReport(sampleContext()))), AIError::http(401, "invalid x-api-key"));
}

TEST(AIAgentChat, answersDirectlyWithoutTools)
{
    Fixture f;
    f.server.enqueue(reply(QJsonArray{textBlock("Your machine is fine.")}, "end_turn"));
    QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("How is it?")}}};
    // Set before the run so the test can check that runChat clears it at the start.
    f.registry->setPendingNavigation(AppSection::help);
    auto agent = f.agent();
    // The run appends the assistant's reply to messages, which is passed by reference: one user
    // message becomes two.
    EXPECT_EQ(await(agent->runChat(messages, f.onStep(), 8)), QStringLiteral("Your machine is fine."));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].role, LLMRole::assistant);
    EXPECT_FALSE(f.registry->pendingNavigation()) << "a chat run starts with no pending suggestion";
    EXPECT_TRUE(f.steps.isEmpty());

    const QJsonObject body = f.request(0);
    // A chat request allows 1536 tokens, lets the model choose (tool_choice "auto") and offers all
    // nine registry tools.
    EXPECT_EQ(body.value("max_tokens").toInt(), 1536);
    EXPECT_EQ(body.value("tool_choice").toObject().value("type").toString(), QStringLiteral("auto"));
    EXPECT_EQ(body.value("tools").toArray().size(), 9);
}

TEST(AIAgentChat, runsTwoToolsOfOneTurnAndAnswersThemInOneMessage)
{
    Fixture f;
    f.server.enqueue(toolTurn(QJsonArray{toolUse("a", "list_top_processes"),
                                         toolUse("b", "navigate_to_section", QJsonObject{{"section", "performance"}})}));
    f.server.enqueue(reply(QJsonArray{textBlock("Safari is busy; see Performance.")}, "end_turn"));
    QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("Why is it slow?")}}};
    auto agent = f.agent();
    EXPECT_EQ(await(agent->runChat(messages, f.onStep(), 8)), QStringLiteral("Safari is busy; see Performance."));

    // One step per tool call, in call order; a reply without tool calls reports no steps.
    EXPECT_EQ(f.steps, (QStringList{AIAgent::stepLabel("list_top_processes"), AIAgent::stepLabel("navigate_to_section")}));
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[1].role, LLMRole::assistant);
    ASSERT_EQ(messages[1].content.size(), 2);
    EXPECT_EQ(messages[2].role, LLMRole::user);
    ASSERT_EQ(messages[2].content.size(), 2);
    // Both results come in a single user message, in the same order as the calls in the assistant
    // message before it.
    const ToolResult *first = messages[2].content[0].asToolResult();
    const ToolResult *second = messages[2].content[1].asToolResult();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->toolUseID, QStringLiteral("a"));
    EXPECT_EQ(first->content, QStringLiteral(R"({"processes":[{"cpuPercent":40,"memoryMB":1,"name":"proc#1"}]})"));
    EXPECT_FALSE(first->isError);
    EXPECT_EQ(second->toolUseID, QStringLiteral("b"));
    EXPECT_EQ(second->content, QStringLiteral(R"({"ok":true,"section":"performance"})"));
    // The navigation tool's only lasting effect is the pending navigation in the shared registry.
    EXPECT_EQ(f.registry->pendingNavigation(), AppSection::performance);

    ASSERT_EQ(f.server.requests().size(), 2);
    // The second request carries the whole exchange so far: the user question, the assistant's
    // calls and the results.
    const QJsonArray sent = f.request(1).value("messages").toArray();
    ASSERT_EQ(sent.size(), 3);
    const QJsonArray results = sent[2].toObject().value("content").toArray();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].toObject().value("tool_use_id").toString(), QStringLiteral("a"));
    EXPECT_EQ(results[1].toObject().value("tool_use_id").toString(), QStringLiteral("b"));
}

TEST(AIAgentChat, answersAnUnknownToolAndGoesOn)
{
    Fixture f;
    f.server.enqueue(toolTurn(QJsonArray{toolUse("x", "delete_everything")}));
    f.server.enqueue(reply(QJsonArray{textBlock("ok")}, "end_turn"));
    QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("go")}}};
    auto agent = f.agent();
    EXPECT_EQ(await(agent->runChat(messages, f.onStep(), 8)), QStringLiteral("ok"));
    ASSERT_EQ(messages.size(), 4);
    const ToolResult *result = messages[2].content[0].asToolResult();
    ASSERT_TRUE(result);
    // An unknown tool gets an ordinary result carrying an error field, not an isError result, and
    // the run continues to a second request.
    EXPECT_EQ(result->content, QStringLiteral(R"({"error":"unknown tool: delete_everything"})"));
    EXPECT_FALSE(result->isError);
    // A tool with no step label of its own is shown with the generic localized "investigating"
    // label.
    EXPECT_EQ(f.steps, QStringList{L("ai.step.investigating")});
    EXPECT_EQ(f.server.requests().size(), 2);
}

TEST(AIAgentChat, aReplyWithToolCallsIsAnsweredWhateverItsStopReason)
{
    // Some services stop with "end_turn" (or run out of tokens) while still
    // asking for a tool; an unanswered call would poison the conversation.
    for (const char *stop : {"end_turn", "max_tokens"}) {
        Fixture f;
        // Text plus a tool call under a stop reason other than tool_use still counts as a tool
        // turn.
        f.server.enqueue(reply(QJsonArray{textBlock("Checking."), toolUse("m", "get_system_metrics")}, stop));
        f.server.enqueue(reply(QJsonArray{textBlock("CPU is at 12%.")}, "end_turn"));
        QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("cpu?")}}};
        auto agent = f.agent();
        EXPECT_EQ(await(agent->runChat(messages, f.onStep(), 8)), QStringLiteral("CPU is at 12%.")) << stop;
        ASSERT_EQ(messages.size(), 4) << stop;
        ASSERT_EQ(messages[2].content.size(), 1) << stop;
        EXPECT_EQ(messages[2].content[0].asToolResult()->toolUseID, QStringLiteral("m")) << stop;
        EXPECT_EQ(f.server.requests().size(), 2) << stop;
    }
}

TEST(AIAgentChat, exhaustedTurnsAskOnceMoreWithoutToolsAndKeepTheAnswer)
{
    // maxTurns 0 covers the edge case where the very first request is already the final one,
    // without tools.
    for (int maxTurns : {0, 2, 8}) {
        Fixture f;
        for (int i = 0; i < maxTurns; ++i)
            f.server.enqueue(toolTurn(QJsonArray{toolUse(QStringLiteral("t%1").arg(i), "get_system_metrics")}));
        f.server.enqueue(reply(QJsonArray{textBlock("Final answer.")}, "end_turn"));
        QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("investigate")}}};
        auto agent = f.agent();
        EXPECT_EQ(await(agent->runChat(messages, f.onStep(), maxTurns)), QStringLiteral("Final answer.")) << maxTurns;

        // Each tool turn uses one request and one step, and then one more request follows; for
        // maxTurns 2 that is 3 requests and 2 steps.
        ASSERT_EQ(f.server.requests().size(), maxTurns + 1) << maxTurns;
        EXPECT_EQ(f.steps.size(), maxTurns);
        const QJsonObject last = f.request(maxTurns);
        EXPECT_FALSE(last.contains("tools")) << maxTurns;
        EXPECT_FALSE(last.contains("tool_choice")) << maxTurns;
        // The final request drops tools and tool_choice and shrinks the budget to 1024 tokens.
        EXPECT_EQ(last.value("max_tokens").toInt(), 1024) << maxTurns;
        const QJsonArray sent = last.value("messages").toArray();
        // The original question, a call-and-results pair per turn, and the localized finalize
        // prompt: for maxTurns 2 that is 1 + 4 + 1 = 6 messages.
        ASSERT_EQ(sent.size(), 1 + 2 * maxTurns + 1) << maxTurns;
        EXPECT_EQ(sent.last().toObject().value("content").toArray()[0].toObject().value("text").toString(),
                  L("ai.step.finalize"));

        // The answer is kept so the model sees it next time; the request for it is not.
        ASSERT_EQ(messages.size(), 1 + 2 * maxTurns + 1) << maxTurns;
        EXPECT_EQ(messages.last().role, LLMRole::assistant);
        EXPECT_EQ(messages.last().content, QList<ContentBlock>{ContentBlock::text("Final answer.")});
        // The finalize prompt sent on the wire must not be left anywhere in the kept history.
        for (const LLMMessage &message : messages)
            for (const ContentBlock &block : message.content)
                EXPECT_FALSE(block.asText() && *block.asText() == L("ai.step.finalize"));
    }
}

TEST(AIAgentChat, cancellationBetweenTurnsStopsBeforeTheNextRequest)
{
    Fixture f;
    f.server.enqueue(toolTurn(QJsonArray{toolUse("a", "get_system_metrics")}));
    f.server.enqueue(reply(QJsonArray{textBlock("never sent")}, "end_turn"));
    QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("go")}}};
    CancelToken cancel;
    auto agent = f.agent();
    // The step callback cancels its copy of the token while the first tool runs, so cancellation
    // falls between the first reply and the second request.
    QFuture<QString> future = agent->runChat(messages, [cancel](const QString &) { cancel.cancel(); }, 8, cancel);
    // Stopping between turns fails with TaskCancelled, not with an AIError.
    EXPECT_TRUE(isTaskCancelled(failure(future)));
    EXPECT_EQ(f.server.requests().size(), 1);
    // Three messages: the question, the assistant's calls, and the results for those calls.
    ASSERT_EQ(messages.size(), 3) << "the finished turn stays, with its results";
    EXPECT_EQ(messages[2].content[0].asToolResult()->toolUseID, QStringLiteral("a"));
}

TEST(AIAgentChat, cancellationDuringARequestAbortsIt)
{
    Fixture f;
    CannedReply hang;
    // The server takes this request and never answers, so the run stays waiting for the reply
    // until cancelled.
    hang.hang = true;
    f.server.enqueue(hang);
    QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("go")}}};
    CancelToken cancel;
    auto agent = f.agent();
    QFuture<QString> future = agent->runChat(messages, f.onStep(), 8, cancel);
    // Pumps the event loop in passes of at most 50 ms until the request has reached the server, so
    // the cancel lands mid-request.
    while (f.server.requests().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    cancel.cancel();
    // An aborted request fails with AIError::cancelled() and adds nothing to messages.
    EXPECT_EQ(aiError(failure(future)), AIError::cancelled());
    EXPECT_EQ(messages.size(), 1);
}

TEST(AIAgentChat, aFailedRequestKeepsTheEarlierTurns)
{
    Fixture f;
    f.server.enqueue(toolTurn(QJsonArray{toolUse("a", "get_system_metrics")}));
    CannedReply busy;
    // The second request fails with the service's overload status.
    busy.status = 529;
    busy.body = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
    f.server.enqueue(busy);
    QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("go")}}};
    auto agent = f.agent();
    EXPECT_TRUE(aiError(failure(agent->runChat(messages, f.onStep(), 8))));
    // The first tool turn is kept: the question, the calls and their results.
    EXPECT_EQ(messages.size(), 3);
}

namespace {

// One reply asking for `count` tool calls, in each provider's wire form.
CannedReply manyCalls(bool openAI, int count, const QString &name)
{
    // The body is built as raw bytes, joined by hand, so that a reply with tens of thousands of
    // calls can be produced.
    QByteArray body;
    if (openAI) {
        // OpenAI form: the calls sit under choices[0].message.tool_calls, content is null, and
        // finish_reason is "tool_calls".
        body = R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[)";
        for (int i = 0; i < count; ++i) {
            // A comma goes before every call except the first, so the array stays valid JSON.
            if (i)
                body += ',';
            // Call ids run c0, c1, …, which is what the flood test checks each result's toolUseID
            // against.
            body += R"({"id":"c)" + QByteArray::number(i) + R"(","function":{"name":")" + name.toUtf8() + R"("}})";
        }
        body += R"(]},"finish_reason":"tool_calls"}]})";
    } else {
        // Anthropic form: one tool_use block per call, each with an empty input.
        body = R"({"id":"m","type":"message","role":"assistant","stop_reason":"tool_use","content":[)";
        for (int i = 0; i < count; ++i) {
            if (i)
                body += ',';
            body += R"({"type":"tool_use","id":"c)" + QByteArray::number(i) + R"(","name":")" + name.toUtf8()
                + R"(","input":{}})";
        }
        body += "]}";
    }
    CannedReply canned;
    canned.body = body;
    return canned;
}

CannedReply finalText(bool openAI, const QString &text)
{
    CannedReply canned;
    // A plain final answer in whichever form the provider reads; the Anthropic form reuses
    // reply().
    canned.body = openAI ? QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{
                                                          {"message", QJsonObject{{"role", "assistant"}, {"content", text}}},
                                                          {"finish_reason", "stop"}}}}})
                               .toJson(QJsonDocument::Compact)
                         : reply(QJsonArray{textBlock(text)}, "end_turn").body;
    return canned;
}

} // namespace

TEST(AIAgentChat, aFloodOfToolCallsIsAnsweredWithoutRunningThemAll)
{
    // Megabytes of calls in one reply: every call gets a result, only
    // the first few run, and the stack does not grow with their number (a
    // frame per call would take far more than a thread's stack here).
    struct Case {
        const char *name;
        bool openAI;
        int calls;
        QString tool;
    };
    const QList<Case> cases{
        {"anthropic, unknown tools", false, 50'000, QStringLiteral("x")},
        {"openai, unknown tools", true, 50'000, QStringLiteral("x")},
        {"anthropic, a real tool", false, 5'000, QStringLiteral("get_system_metrics")},
        {"just under the cap", false, int(AIAgent::maxToolCallsPerTurn), QStringLiteral("get_system_metrics")},
    };
    for (const Case &c : cases) {
        Fixture f;
        std::shared_ptr<LLMProvider> provider = f.provider;
        // The OpenAI-compatible provider uses the same server under a /v1/ path.
        if (c.openAI)
            provider = std::make_shared<OpenAICompatibleProvider>(QStringLiteral("k"), QStringLiteral("m"),
                                                                  f.server.baseURL() + QStringLiteral("/v1/"));
        f.server.enqueue(manyCalls(c.openAI, c.calls, c.tool));
        f.server.enqueue(finalText(c.openAI, QStringLiteral("done")));
        QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("go")}}};
        auto agent = f.agent(provider);
        EXPECT_EQ(await(agent->runChat(messages, f.onStep(), 8)), QStringLiteral("done")) << c.name;

        // Calls past the cap are answered without running. With 50,000 calls, only
        // maxToolCallsPerTurn run and the rest get the refusal result.
        const qsizetype ran = std::min<qsizetype>(c.calls, AIAgent::maxToolCallsPerTurn);
        EXPECT_EQ(f.steps.size(), ran) << c.name << ": only the calls that run show a step";
        ASSERT_EQ(messages.size(), 4) << c.name;
        const QList<ContentBlock> &results = messages[2].content;
        ASSERT_EQ(results.size(), c.calls) << c.name << ": every call is answered";
        const QString refused = AIAgent::tooManyToolCallsResult().compactText();
        // Spot-checks about 64 results with a stride of results.size()/64, at least 1. For 50,000
        // results the stride is 781.
        for (qsizetype i = 0; i < results.size(); i += std::max<qsizetype>(1, results.size() / 64)) {
            const ToolResult *result = results[i].asToolResult();
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(result->toolUseID, QStringLiteral("c%1").arg(i)) << c.name;
            EXPECT_EQ(result->content == refused, i >= ran) << c.name << " call " << i;
        }
        // Checked separately because the stride can skip the last result. It is refused only when
        // the calls outnumber the cap.
        EXPECT_EQ(results.last().asToolResult()->content == refused, c.calls > ran) << c.name;
        EXPECT_EQ(f.server.requests().size(), 2) << c.name;
    }
}

TEST(AIAgentChat, anEmptyReplyIsNotStoredAsAMessage)
{
    // The service rejects an assistant message with no content (or an empty
    // text block), which would break every later message of the chat.
    const QList<QJsonArray> empties{QJsonArray{}, QJsonArray{textBlock("")}};
    for (const QJsonArray &content : empties) {
        Fixture f;
        f.server.enqueue(reply(content, "end_turn"));
        f.server.enqueue(reply(QJsonArray{textBlock("second answer")}, "end_turn"));
        QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("first")}}};
        auto agent = f.agent();
        // An empty reply yields an empty answer and is not stored, so the list still holds only
        // the question.
        EXPECT_EQ(await(agent->runChat(messages, f.onStep(), 8)), QString());
        EXPECT_EQ(messages.size(), 1) << content.size();

        // A second run over the same list, now holding two user messages in a row, with a fresh
        // agent.
        LLMMessage again;
        again.role = LLMRole::user;
        again.content.append(ContentBlock::text("again"));
        messages.append(again);
        auto next = f.agent();
        EXPECT_EQ(await(next->runChat(messages, f.onStep(), 8)), QStringLiteral("second answer"));
        // Request 1 is the second run's only request; none of its messages may be empty or carry
        // an empty text block.
        for (const QJsonValue &sent : f.request(1).value("messages").toArray()) {
            const QJsonArray blocks = sent.toObject().value("content").toArray();
            EXPECT_FALSE(blocks.isEmpty()) << "no message without content goes out";
            for (const QJsonValue &block : blocks)
                EXPECT_FALSE(block.toObject().value("type") == QStringLiteral("text")
                             && block.toObject().value("text").toString().isEmpty());
        }
    }

    // A reply with tool calls and an empty text keeps its calls.
    Fixture f;
    // An empty text block next to a tool call: the stored assistant message keeps only the
    // tool_use block.
    f.server.enqueue(toolTurn(QJsonArray{textBlock(""), toolUse("a", "get_system_metrics")}));
    f.server.enqueue(reply(QJsonArray{textBlock("ok")}, "end_turn"));
    QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("go")}}};
    auto agent = f.agent();
    EXPECT_EQ(await(agent->runChat(messages, f.onStep(), 8)), QStringLiteral("ok"));
    ASSERT_EQ(messages.size(), 4);
    ASSERT_EQ(messages[1].content.size(), 1);
    EXPECT_TRUE(messages[1].content[0].asToolUse());
}

TEST(AIAgentChat, aTurnClearsAProposalLeftFromAnEarlierTurn)
{
    Fixture f;
    // Both are left over from an earlier run. The metrics tool called in this run sets neither, so
    // clearing them at the start is the only way they end up empty.
    f.registry->setPendingProposal(CleanupProposal{});
    f.registry->setPendingNavigation(AppSection::cleanup);
    f.server.enqueue(toolTurn(QJsonArray{toolUse("a", "get_system_metrics")}));
    f.server.enqueue(reply(QJsonArray{textBlock("nothing to clean")}, "end_turn"));
    QList<LLMMessage> messages{LLMMessage{LLMRole::user, {ContentBlock::text("anything?")}}};
    auto agent = f.agent();
    EXPECT_EQ(await(agent->runChat(messages, f.onStep(), 8)), QStringLiteral("nothing to clean"));
    EXPECT_FALSE(f.registry->pendingProposal()) << "an earlier turn's proposal must not reappear";
    EXPECT_FALSE(f.registry->pendingNavigation());
}
