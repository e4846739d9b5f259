/*
 * Drives model requests for the advisor through an LLMProvider and answers tool calls through an
 * AIToolRegistry. runReport sends one request and turns the reply into an AIAnalysis. runChat
 * starts a ChatRun shared by every continuation: startTurn sends the conversation, handleReply
 * stores the reply and collects its tool calls, and runTools answers them one by one and hands
 * back to startTurn, until a reply has no tool calls or maxTurns requests are spent and
 * finalRequest asks for an answer without tools. Each path ends by finishing the run's promise,
 * with a result or an exception.
 */
#include "AI/AIAgent.h"

#include "AI/AIError.h"
#include "AI/AIPromptBuilder.h"
#include "AI/TaskCancelled.h"
#include "Support/Localizer.h"

#include <QPromise>

namespace Nimbral {

namespace {

// Output token caps for the report, for each tool turn of a chat, and for the closing request
// without tools.
constexpr qint64 reportTokens = 2048;
constexpr qint64 chatTokens = 1536;
constexpr qint64 finalTokens = 1024;

LLMMessage userText(const QString &text) { return LLMMessage{LLMRole::user, {ContentBlock::text(text)}}; }

// An empty model leaves the choice to the provider; no temperature is set.
LLMRequest request(QList<SystemBlock> system, QList<LLMMessage> messages, QList<ToolSpec> tools,
                   std::optional<ToolChoice> choice, qint64 maxTokens)
{
    LLMRequest result;
    result.model = QString(); // each provider sends its own configured model
    result.system = std::move(system);
    result.messages = std::move(messages);
    result.tools = std::move(tools);
    result.toolChoice = std::move(choice);
    result.maxTokens = maxTokens;
    result.temperature = std::nullopt;
    return result;
}

template <typename T>
void fail(QPromise<T> &promise, std::exception_ptr error)
{
    // The exception is set before finish so the future ends failed rather than with no result.
    promise.setException(error);
    promise.finish();
}

} // namespace

// State of one chat, shared by its continuations through a shared_ptr that keeps it alive until
// the last one runs. messages points at the caller's list; turn counts requests sent against
// maxTurns; toolUses, results and nextTool hold the current reply's calls, their answers so far
// and the index of the next call.
struct AIAgent::ChatRun {
    QPromise<QString> promise;
    QList<LLMMessage> *messages = nullptr;
    StepCallback onStep;
    int maxTurns = 0;
    int turn = 0;
    CancelToken cancel;
    bool supportsTools = false;
    QList<ToolUse> toolUses;
    QList<ContentBlock> results;
    qsizetype nextTool = 0;
};

AIAgent::AIAgent(std::shared_ptr<LLMProvider> provider, std::shared_ptr<AIToolRegistry> registry, QString locale,
                 QObject *parent)
    : QObject(parent), m_provider(std::move(provider)), m_registry(std::move(registry)), m_locale(std::move(locale))
{
}

QString AIAgent::stepLabel(const QString &toolName)
{
    const QString key = QStringLiteral("ai.step.") + toolName;
    // The code takes a result equal to the key as a missing translation and falls back to the
    // generic investigating label.
    const QString label = L(key);
    return label == key ? L(QStringLiteral("ai.step.investigating")) : label;
}

QFuture<AIAnalysis> AIAgent::runReport(const SystemContext &context, const CancelToken &cancel)
{
    // Shared because both continuations below reach the promise after this method has returned.
    auto promise = std::make_shared<QPromise<AIAnalysis>>();
    promise->start();
    QFuture<AIAnalysis> future = promise->future();

    const bool tools = m_provider->supportsTools();
    const QList<LLMMessage> messages{
        userText(QStringLiteral("Here is the current system context as JSON. Analyze it.\n\n") + context.json())};
    // With tools the model is made to call report_findings; without them, the findings are
    // expected as JSON in the reply text.
    const LLMRequest report = tools ? request(AIPromptBuilder::reportSystem(m_locale), messages,
                                              {AIPromptBuilder::reportFindingsTool()},
                                              ToolChoice::tool(QStringLiteral("report_findings")), reportTokens)
                                    : request(AIPromptBuilder::reportSystem(m_locale), messages, {}, std::nullopt,
                                              reportTokens);

    m_provider->send(report, cancel)
        .then(this,
              [promise, tools](QFuture<LLMResponse> sent) {
                  LLMResponse reply;
                  try {
                      // result() rethrows the provider's failure, which then goes on to the future
                      // unchanged.
                      reply = sent.result();
                  } catch (...) {
                      fail(*promise, std::current_exception());
                      return;
                  }
                  std::optional<AIAnalysis> analysis;
                  if (tools) {
                      // Only the first call of the report tool counts; there is
                      // never a second request.
                      for (const ToolUse &use : reply.toolUses()) {
                          if (use.name == QStringLiteral("report_findings")) {
                              analysis = AIAnalysis::from(use.input);
                              break;
                          }
                      }
                  }
                  if (!analysis)
                      analysis = AIAnalysis::parse(reply.text());
                  if (!analysis) {
                      fail(*promise, std::make_exception_ptr(AIError::decoding(
                                         tools ? QStringLiteral("model did not return structured findings")
                                               : QStringLiteral("model did not return parseable JSON"))));
                      return;
                  }
                  promise->addResult(*analysis);
                  promise->finish();
              })
        .onCanceled(this, [promise] { fail(*promise, std::make_exception_ptr(AIError::cancelled())); });
    return future;
}

QFuture<QString> AIAgent::runChat(QList<LLMMessage> &messages, StepCallback onStep, int maxTurns,
                                  const CancelToken &cancel)
{
    auto run = std::make_shared<ChatRun>();
    run->promise.start();
    QFuture<QString> future = run->promise.future();
    run->messages = &messages;
    run->onStep = std::move(onStep);
    run->maxTurns = maxTurns;
    run->cancel = cancel;

    // A proposal or navigation left from an earlier chat is cleared so that only this run's tools
    // can set one.
    m_registry->setPendingProposal(std::nullopt);
    m_registry->setPendingNavigation(std::nullopt);
    run->supportsTools = m_provider->supportsTools();
    startTurn(run);
    return future;
}

void AIAgent::startTurn(const std::shared_ptr<ChatRun> &run)
{
    // The turn limit is checked before cancellation: with maxTurns 3, requests 1 to 3 may call
    // tools and the fourth entry here goes to finalRequest; maxTurns 0 goes there at once.
    if (run->turn >= run->maxTurns) {
        finalRequest(run);
        return;
    }
    // Cancellation is only checked here, between turns; a request in flight gets the token through
    // send.
    if (run->cancel.isCancelled()) {
        fail(run->promise, std::make_exception_ptr(TaskCancelled()));
        return;
    }
    ++run->turn;
    const LLMRequest turn =
        run->supportsTools
            ? request(AIPromptBuilder::agentSystem(m_locale), *run->messages, m_registry->specs(),
                      ToolChoice::automatic(), chatTokens)
            : request(AIPromptBuilder::agentSystem(m_locale), *run->messages, {}, std::nullopt, chatTokens);
    m_provider->send(turn, run->cancel)
        .then(this,
              [this, run](QFuture<LLMResponse> sent) {
                  try {
                      // handleReply runs inside the try, so an exception it throws fails the
                      // future as well.
                      handleReply(run, sent.result());
                  } catch (...) {
                      fail(run->promise, std::current_exception());
                  }
              })
        .onCanceled(this, [run] { fail(run->promise, std::make_exception_ptr(AIError::cancelled())); });
}

void AIAgent::handleReply(const std::shared_ptr<ChatRun> &run, const LLMResponse &reply)
{
    // An empty text block, or a message with no blocks at all, is refused by
    // the services when sent back, which would break every later turn.
    QList<ContentBlock> kept;
    kept.reserve(reply.content.size());
    for (const ContentBlock &block : reply.content) {
        // Only empty text blocks are dropped; tool calls and other blocks stay.
        if (const QString *text = block.asText(); text && text->isEmpty())
            continue;
        kept.append(block);
    }
    // A reply holding nothing but empty text adds no message at all.
    if (!kept.isEmpty())
        run->messages->append(LLMMessage{LLMRole::assistant, kept});
    // Every tool call gets its result, whatever the stop reason: a stored
    // call without a result would make the service reject the next turn.
    run->toolUses = reply.toolUses();
    if (run->toolUses.isEmpty()) {
        // A reply without tool calls ends the chat with its text, empty or not.
        run->promise.addResult(reply.text());
        run->promise.finish();
        return;
    }
    // Reset for this reply's calls; results are filled in call order.
    run->results.clear();
    run->results.reserve(run->toolUses.size());
    run->nextTool = 0;
    runTools(run);
}

void AIAgent::runTools(const std::shared_ptr<ChatRun> &run)
{
    // A loop, not a call per tool: a reply may hold any number of calls, and
    // a tool whose result is already there must not deepen the stack.
    while (run->nextTool < run->toolUses.size()) {
        const ToolUse use = run->toolUses.at(run->nextTool);
        // Captures by reference, so it is only used within this pass of the loop, for answers
        // ready at once.
        const auto answer = [&run, &use](const JSONValue &result) {
            run->results.append(ContentBlock::toolResult(use.id, result.compactText(), false));
            ++run->nextTool;
        };
        // nextTool is both the position and the count handled so far: with 20 calls, calls 0 to 15
        // run and 16 to 19 get the error.
        if (run->nextTool >= maxToolCallsPerTurn) {
            // Still answered, since the service wants a result for every call.
            answer(tooManyToolCallsResult());
            continue;
        }
        if (run->onStep)
            run->onStep(stepLabel(use.name));
        const auto found = m_registry->index().constFind(use.name);
        if (found == m_registry->index().constEnd()) {
            answer(AIToolRegistry::unknownToolResult(use.name));
            continue;
        }
        QFuture<JSONValue> running = found->run(use.input);
        // A tool that finished at once is answered inline and the loop goes on.
        if (running.isFinished()) {
            answer(running.result());
            continue;
        }
        // Otherwise the rest waits for this tool: its continuation records the result and
        // re-enters runTools, and this call returns. The id is copied because use does not outlive
        // this pass.
        running.then(this, [this, run, id = use.id](const JSONValue &result) {
            run->results.append(ContentBlock::toolResult(id, result.compactText(), false));
            ++run->nextTool;
            runTools(run);
        });
        return;
    }
    run->toolUses.clear();
    // All answers go back together as one user message, ahead of the next turn.
    run->messages->append(LLMMessage{LLMRole::user, std::move(run->results)});
    // The moved-from list is reset explicitly before the next reply fills it again.
    run->results = {};
    startTurn(run);
}

JSONValue AIAgent::tooManyToolCallsResult()
{
    return JSONValue::object({{QStringLiteral("error"),
                               QStringLiteral("too many tool calls in one turn: only the first %1 were run")
                                   .arg(maxToolCallsPerTurn)}});
}

void AIAgent::finalRequest(const std::shared_ptr<ChatRun> &run)
{
    // A copy: the finalize prompt goes to the model but never into the caller's conversation.
    QList<LLMMessage> messages = *run->messages;
    messages.append(userText(L(QStringLiteral("ai.step.finalize"))));
    // No tools are offered this time, so the reply can only be text.
    const LLMRequest final = request(AIPromptBuilder::agentSystem(m_locale), messages, {}, std::nullopt, finalTokens);
    m_provider->send(final, run->cancel)
        .then(this,
              [run](QFuture<LLMResponse> sent) {
                  QString text;
                  try {
                      text = sent.result().text();
                  } catch (...) {
                      fail(run->promise, std::current_exception());
                      return;
                  }
                  // The answer joins the conversation so the model sees it
                  // next turn; the request for it does not.
                  if (!text.isEmpty())
                      run->messages->append(LLMMessage{LLMRole::assistant, {ContentBlock::text(text)}});
                  run->promise.addResult(text);
                  run->promise.finish();
              })
        .onCanceled(this, [run] { fail(run->promise, std::make_exception_ptr(AIError::cancelled())); });
}

} // namespace Nimbral
