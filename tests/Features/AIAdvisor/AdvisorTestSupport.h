/*
 * Test doubles and helpers for the advisor tests. ScriptedProvider answers each request from a
 * queue of steps through the event loop, and records requests and cancels. AdvisorRig wires a view
 * model to a settings file of its own, that provider and closures that count disk reads and
 * cleans. Hold flags and release methods let a test pause those futures and finish them later. The
 * closures read the rig's fields when called, so a test sets configured, providerError, scanResult
 * or the hold flags before triggering the action that uses them.
 */
#pragma once

#include "AIAdvisorViewModel.h"
#include "AI/AIError.h"
#include "AI/LLMProvider.h"
#include "AppState.h"
#include "Metrics/ProcessSampler.h"
#include "Metrics/SystemMetricsSampler.h"
#include "MetricsCenter.h"
#include "Support/SettingsStore.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QJsonDocument>
#include <QPromise>
#include <QUuid>

#include <memory>
#include <optional>

namespace Nimbral::Test {

// A model service played from a script, one step per request. Replies come
// back through the event loop like a network reply; a hanging step answers
// only our own cancel, a held step only `release()`.
class ScriptedProvider final : public LLMProvider {
public:
    // A reply or an error; with neither, the future finishes with no result. hang waits for a
    // cancel, hold waits for release().
    struct Step {
        std::optional<LLMResponse> reply;
        std::optional<AIError> error;
        bool hang = false;
        bool hold = false;
    };

    QList<Step> script;
    // Each request is recorded before its step is taken, so the count includes requests that hang
    // or are held.
    QList<LLMRequest> requests;
    bool tools = true;
    // Counts only cancels seen by hanging steps.
    int cancelsSeen = 0;

    bool supportsTools() const override { return tools; }

    QFuture<LLMResponse> send(const LLMRequest &request, const CancelToken &cancel) override
    {
        requests.append(request);
        // An exhausted script answers with an empty end-turn text, so an unscripted extra request
        // does not hang.
        const Step step = script.isEmpty() ? Step{text(QString()), {}, false, false} : script.takeFirst();
        // Shared so the promise outlives send while a queued lambda or one of the lists still
        // holds it.
        auto promise = std::make_shared<QPromise<LLMResponse>>();
        promise->start();
        QFuture<LLMResponse> future = promise->future();
        // A held step ignores the cancel token entirely.
        if (step.hold) {
            m_held.append({promise, step});
            return future;
        }
        if (step.hang) {
            // Queued, so the cancellation reply reaches the model on a later pass of the event
            // loop, as a network abort would.
            QObject::connect(cancel.notifier(), &CancelNotifier::cancelled, QCoreApplication::instance(),
                             [this, promise] {
                                 ++cancelsSeen;
                                 finish(*promise, Step{{}, AIError::cancelled(), false, false});
                             },
                             Qt::QueuedConnection);
            m_hanging.append(promise);
            return future;
        }
        // An ordinary step also finishes on a later pass, so no caller ever sees a reply inside
        // send.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [promise, step] { finish(*promise, step); },
                                  Qt::QueuedConnection);
        return future;
    }

    // Answers the held requests now, whatever was cancelled meanwhile.
    void release()
    {
        for (auto &[promise, step] : m_held) {
            Step answer = step;
            // hold is cleared only on the copy that is finished.
            answer.hold = false;
            finish(*promise, answer);
        }
        m_held.clear();
    }

    // An end-turn reply holding one text block.
    static LLMResponse text(const QString &text)
    {
        LLMResponse response;
        response.stopReason = StopReason::endTurn();
        response.content.append(ContentBlock::text(text));
        return response;
    }
    static LLMResponse toolCalls(const QStringList &names)
    {
        LLMResponse response;
        response.stopReason = StopReason::toolUse();
        // Each call gets a fresh id and empty input.
        for (const QString &name : names)
            response.content.append(ContentBlock::toolUse(QUuid::createUuid().toString(QUuid::WithoutBraces), name,
                                                          JSONValue::object({})));
        return response;
    }
    static LLMResponse navigate(const QString &section)
    {
        LLMResponse response;
        response.stopReason = StopReason::toolUse();
        response.content.append(ContentBlock::toolUse(QStringLiteral("nav"), QStringLiteral("navigate_to_section"),
                                                      JSONValue::object({{QStringLiteral("section"), section}})));
        return response;
    }
    // The structured report as the report tool's input.
    static LLMResponse report(const char *json)
    {
        LLMResponse response;
        response.stopReason = StopReason::toolUse();
        // The tool's input is the parsed JSON object, the shape the model hands over through the
        // report tool.
        response.content.append(ContentBlock::toolUse(QStringLiteral("r"), QStringLiteral("report_findings"),
                                                      *JSONValue::parse(QByteArray(json))));
        return response;
    }

private:
    static void finish(QPromise<LLMResponse> &promise, const Step &step)
    {
        // Skips a promise that is already finished, such as a hanging one answered once already.
        if (promise.future().isFinished())
            return;
        if (step.error)
            promise.setException(std::make_exception_ptr(*step.error));
        else if (step.reply)
            promise.addResult(*step.reply);
        promise.finish();
    }

    // Keeps hanging promises alive until a cancel or the provider's end.
    QList<std::shared_ptr<QPromise<LLMResponse>>> m_hanging;
    QList<std::pair<std::shared_ptr<QPromise<LLMResponse>>, Step>> m_held;
};

class FixedSampler final : public SystemMetricsSampler {
public:
    SystemSnapshot snapshot() override { return value; }
    SystemSnapshot value;
};

class FixedProcesses final : public ProcessSampler {
public:
    // Ignores the requested count and reports no processes.
    QList<ProcessSample> topProcesses(int) override { return {}; }
};

inline MetricsCenter *fixedMetrics()
{
    // Fixed samplers and a no-op snapshot callback, so the application state reads no real
    // metrics.
    return new MetricsCenter(std::make_unique<FixedSampler>(), std::make_shared<FixedProcesses>(),
                             [](const SystemSnapshot &) {});
}

// Runs the event loop until `done` holds. The guard is a real clock: with a
// time limit, processEvents does not wait for events, so a count of passes
// ran out in an instant on a slow (sanitized) build.
template <typename Predicate>
bool spinUntil(Predicate done)
{
    // The limit is 60,000 ms of wall-clock time.
    return waitUntil(std::move(done), 60'000);
}

// Lets queued replies and continuations run.
inline void drain()
{
    // Twenty passes of up to 5 ms each; enough for the chains of queued replies these tests set
    // up.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline CleanableItem cacheItem(const QString &name, qint64 size)
{
    // A path under the test home's cache folder.
    const QString path = TestEnvironment::home() + QStringLiteral("/.cache/") + name;
    return CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(path), name, size, true};
}

// A view model over a fixture settings file, a scripted provider and fixed
// readers; what it asked for is recorded.
struct AdvisorRig {
    // A fresh file per rig, so rigs never share switches or totals.
    SettingsStore settings{TestEnvironment::tmp() + QStringLiteral("/settings-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json")};
    AppState appState{std::nullopt, fixedMetrics()};
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    bool configured = true;
    int configuredCalls = 0;
    std::optional<AIError> providerError;
    QList<CleanupCategory> scanResult;
    std::optional<QPromise<QList<DiskHealth>>> heldDisks;
    bool holdDisks = false;
    int diskReads = 0;
    QList<QList<CleanableItem>> cleaned;
    CleanResult cleanResult;
    bool holdClean = false;
    std::shared_ptr<QPromise<CleanResult>> heldClean;
    std::unique_ptr<AIAdvisorViewModel> vm;

    // ready sets both the enabled and consent switches before the model is built.
    explicit AdvisorRig(bool ready = true)
    {
        settings.setAiEnabled(ready);
        settings.setAiConsent(ready);
        vm = std::make_unique<AIAdvisorViewModel>(services());
    }

    AIAdvisorViewModel::Services services()
    {
        AIAdvisorViewModel::Services s;
        s.settings = &settings;
        // Counts every keyring query and answers with configured as it stands at that moment.
        s.isConfigured = [this] {
            ++configuredCalls;
            return configured;
        };
        s.makeProvider = [this]() -> std::shared_ptr<LLMProvider> {
            // Thrown as the AIError itself, as a real provider factory may fail.
            if (providerError)
                throw *providerError;
            return provider;
        };
        s.sources = [this](AppState *) {
            AdvisorSources sources;
            sources.snapshot = [] { return SystemSnapshot(); };
            sources.processes = [] { return QList<ProcessSample>{}; };
            sources.lastReclaimable = [] { return std::optional<qint64>(); };
            sources.readDisks = [] { return QList<DiskHealth>{}; };
            // scanResult is copied each time the sources are built, so the scan returns the list
            // as it was then.
            const QList<CleanupCategory> result = scanResult;
            sources.scanCleanup = [result](const QList<CleanupKind> &) { return result; };
            sources.scanAdware = [] { return QList<ThreatFinding>{}; };
            sources.listStartupItems = [] { return QList<StartupEntry>{}; };
            return sources;
        };
        s.readDisks = [this] {
            ++diskReads;
            // When held, a new pending promise replaces any earlier one, and releaseDisks answers
            // it.
            if (!holdDisks)
                return QtFuture::makeReadyFuture(QList<DiskHealth>{});
            heldDisks.emplace();
            heldDisks->start();
            return heldDisks->future();
        };
        s.clean = [this](const QList<CleanableItem> &items) {
            cleaned.append(items);
            // Every clean's items are recorded, held or not; the held result is filled in by
            // releaseClean.
            if (!holdClean)
                return QtFuture::makeReadyFuture(cleanResult);
            heldClean = std::make_shared<QPromise<CleanResult>>();
            heldClean->start();
            return heldClean->future();
        };
        return s;
    }

    void releaseDisks()
    {
        // Needs a disk read made while holdDisks was set.
        heldDisks->addResult(QList<DiskHealth>{});
        heldDisks->finish();
    }
    void releaseClean()
    {
        heldClean->addResult(cleanResult);
        heldClean->finish();
    }

    // One chat turn in which the model stages a clean-up of these kinds,
    // each with the given items; true once the proposal is published.
    bool stageProposal(const QList<std::pair<CleanupKind, QList<CleanableItem>>> &kinds,
                       const QString &reply = QStringLiteral("Confirm?"))
    {
        // Builds the scan result the propose_cleanup tool will find, one category per kind.
        scanResult.clear();
        for (const auto &[kind, items] : kinds) {
            CleanupCategory category;
            category.kind = kind;
            category.items = items;
            scanResult.append(category);
        }
        // The model first calls propose_cleanup, then answers with reply after the tool result.
        provider->script = {{ScriptedProvider::toolCalls({QStringLiteral("propose_cleanup")}), {}, false, false},
                            {ScriptedProvider::text(reply), {}, false, false}};
        vm->setInput(QStringLiteral("Free some space"));
        vm->send();
        // False if no proposal is published before the time limit.
        return spinUntil([&] { return vm->hasProposal(); });
    }

    QStringList transcript() const
    {
        QStringList lines;
        // One line per bubble, "user: " or "assistant: " followed by the text.
        for (const auto &message : vm->messages()->messages())
            lines.append((message.role == AIAdvisorChatModel::ChatRole::user ? QStringLiteral("user: ")
                                                                              : QStringLiteral("assistant: ")) +
                         message.text);
        return lines;
    }
};

inline QString firstText(const LLMMessage &message)
{
    // Returns the first text block, or an empty string if the message has none.
    for (const ContentBlock &block : message.content) {
        if (const QString *text = block.asText())
            return *text;
    }
    return {};
}

} // namespace Nimbral::Test
