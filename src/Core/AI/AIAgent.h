#pragma once

#include "AI/AIAnalysis.h"
#include "AI/AIToolRegistry.h"
#include "AI/CancelToken.h"
#include "AI/LLMMessage.h"
#include "AI/LLMProvider.h"
#include "AI/SystemContext.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Nimbral {

// Talks to the model for the advisor: one structured report, or one chat
// message with a bounded loop of tool calls. Made per request; keeps no state
// between calls and never changes anything on the machine itself. Runs on the
// main thread; the futures finish there.
class AIAgent final : public QObject
{
    Q_OBJECT

public:
    using StepCallback = std::function<void(const QString &label)>;

    AIAgent(std::shared_ptr<LLMProvider> provider, std::shared_ptr<AIToolRegistry> registry, QString locale,
            QObject *parent = nullptr);

    // One request. Fails with AIError (the provider's, or decoding when the
    // reply holds no usable findings).
    QFuture<AIAnalysis> runReport(const SystemContext &context, const CancelToken &cancel = CancelToken());

    // Extends `messages` in place with each turn's assistant reply and tool
    // results, and returns the answer text. `messages` must outlive the
    // returned future. Fails with the provider's AIError, or with
    // TaskCancelled when `cancel` is set before a turn.
    QFuture<QString> runChat(QList<LLMMessage> &messages, StepCallback onStep, int maxTurns,
                             const CancelToken &cancel = CancelToken());

    // The progress label shown before a tool runs.
    static QString stepLabel(const QString &toolName);

    // Tool calls run per turn; later calls of the same reply are answered
    // with tooManyToolCallsResult() and run nothing, so a broken or hostile
    // service cannot start scans by the thousand.
    static constexpr qsizetype maxToolCallsPerTurn = 16;
    static JSONValue tooManyToolCallsResult();

private:
    struct ChatRun;

    void startTurn(const std::shared_ptr<ChatRun> &run);
    void handleReply(const std::shared_ptr<ChatRun> &run, const LLMResponse &reply);
    void runTools(const std::shared_ptr<ChatRun> &run);
    void finalRequest(const std::shared_ptr<ChatRun> &run);

    std::shared_ptr<LLMProvider> m_provider;
    std::shared_ptr<AIToolRegistry> m_registry;
    QString m_locale;
};

} // namespace Nimbral
