/*
 * Runs the advisor view model end to end against a loopback HTTP server that replays queued
 * chat-completion replies, with the real provider factory reading its key from an in-memory secret
 * store. The server answers in the order the replies were queued: the report's tool call, a tool
 * call asking for the process list, then a plain answer. So analyze must run before send, and
 * exactly three requests are expected. The recorded requests are then read back for the path, the
 * bearer key, what redaction kept out and where the context sits.
 */
#include "AdvisorTestSupport.h"
#include "InMemorySecretBackend.h"
#include "LoopbackHttpServer.h"
#include "QtPrinters.h"

#include "AI/KeychainStore.h"
#include "AI/ProviderFactory.h"
#include "Support/Localizer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace Nimbral::Test {
namespace {

// Always reports one fixed process whose name must never reach the server; the count argument is
// ignored.
class BusyProcesses final : public ProcessSampler {
public:
    QList<ProcessSample> topProcesses(int) override
    {
        return {ProcessSample{4242, QStringLiteral("SecretDiary Helper"), 97.0, 300'000'000}};
    }
};

// Builds a chat-completions body with one choice holding the message and its finish_reason,
// serialised compactly.
CannedReply completion(const QJsonObject &message, const char *finish)
{
    CannedReply reply;
    reply.body = QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}, {"finish_reason", finish}}}}})
                     .toJson(QJsonDocument::Compact);
    return reply;
}

// The arguments object is serialised to a string and then embedded in the outer JSON, the way the
// completion format carries tool arguments, so it is encoded twice. The call's id is derived from
// the tool name.
CannedReply toolCall(const QString &name, const QJsonObject &arguments)
{
    const QJsonObject call{{"id", "call-" + name},
                           {"type", "function"},
                           {"function", QJsonObject{{"name", name},
                                                    {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}};
    return completion(QJsonObject{{"role", "assistant"}, {"content", QJsonValue::Null}, {"tool_calls", QJsonArray{call}}},
                      "tool_calls");
}

QString wire(const RecordedRequest &request) { return QString::fromUtf8(request.body); }

// The whole road: the app's own provider factory and agent against an
// OpenAI-compatible server on 127.0.0.1, one report and one chat turn with a
// tool call, with redaction on.
TEST(AIAdvisorEndToEndTest, ReportAndChatAgainstALocalServerSendOnlyTheRedactedContext)
{
    LoopbackHttpServer server;
    // Replies are served in queue order: the first answers analyze, and the next two answer the
    // chat turn's request and its follow-up after the tool runs.
    server.enqueue(toolCall(QStringLiteral("report_findings"),
                            QJsonObject{{"summary", "One process is busy."},
                                        {"anomalies", QJsonArray{QJsonObject{{"severity", "warning"},
                                                                             {"title", "Busy process"},
                                                                             {"evidence", "proc#1 at 97%"}}}}}));
    server.enqueue(toolCall(QStringLiteral("list_top_processes"), {}));
    server.enqueue(completion(QJsonObject{{"role", "assistant"}, {"content", "Quit the busy helper."}}, "stop"));

    AdvisorRig rig;
    rig.settings.setAiProviderRaw(QStringLiteral("openAICompatible"));
    rig.settings.setAiBaseURL(server.baseURL());
    rig.settings.setAiRedactSensitive(true);
    auto secrets = std::make_shared<InMemorySecretBackend>();
    const KeychainStore keychain(QStringLiteral("apiKey"), secrets);
    // Stored under the compatible provider's service name, where ProviderFactory looks for the
    // key.
    ASSERT_TRUE(keychain.save(QStringLiteral("sk-local-test-key"), keychainService(AIProvider::openAICompatible)));

    AIAdvisorViewModel::Services services = rig.services();
    SettingsStore *settings = &rig.settings;
    // These replace the rig's stubs so that configuration and the provider come from the settings
    // and keychain set up above.
    services.isConfigured = [settings, keychain] { return ProviderFactory::isConfigured(*settings, keychain); };
    services.makeProvider = [settings, keychain] { return ProviderFactory::make(*settings, keychain); };
    // Only the process list has content; every other reader returns empty, and redaction follows
    // the setting turned on above.
    services.sources = [settings](AppState *) {
        AdvisorSources sources;
        sources.snapshot = [] { return SystemSnapshot(); };
        sources.processes = [] { return BusyProcesses().topProcesses(8); };
        sources.lastReclaimable = [] { return std::optional<qint64>(); };
        sources.readDisks = [] { return QList<DiskHealth>{}; };
        sources.scanCleanup = [](const QList<CleanupKind> &) { return QList<CleanupCategory>{}; };
        sources.scanAdware = [] { return QList<ThreatFinding>{}; };
        sources.listStartupItems = [] { return QList<StartupEntry>{}; };
        sources.redact = settings->aiRedactSensitive();
        return sources;
    };
    AppState appState(std::nullopt,
                      new MetricsCenter(std::make_unique<FixedSampler>(), std::make_shared<BusyProcesses>(),
                                        [](const SystemSnapshot &) {}));
    appState.metrics()->refreshNow();
    appState.metrics()->refreshNow();
    // Waits until the metrics center lists a process, so the advisor has one in its context when
    // it appears.
    ASSERT_TRUE(spinUntil([&] { return !appState.metrics()->processes().isEmpty(); }));

    AIAdvisorViewModel vm(services);
    vm.onAppear(&appState);
    ASSERT_TRUE(vm.isReady());

    vm.analyze();
    ASSERT_TRUE(spinUntil([&] { return vm.phase() == AIAdvisorViewModel::Phase::results; })) << vm.errorText().toStdString();
    EXPECT_EQ(vm.summary(), QStringLiteral("One process is busy."));

    QStringList steps;
    // Steps are recorded as they change, because later steps replace the one shown and a read at
    // the end would miss the tool's step.
    QObject::connect(&vm, &AIAdvisorViewModel::chatStepChanged, &vm, [&] { steps.append(vm.chatStep()); });
    vm.setInput(QStringLiteral("Why is it slow?"));
    vm.send();
    ASSERT_TRUE(spinUntil([&] { return !vm.isResponding(); }));
    ASSERT_EQ(vm.messages()->count(), 2);
    EXPECT_EQ(vm.messages()->messages().last().text, QStringLiteral("Quit the busy helper."));
    EXPECT_TRUE(steps.contains(L("ai.step.list_top_processes")));

    // Three requests: the report, the first chat turn, and the follow-up carrying the tool's
    // answer.
    ASSERT_EQ(server.requests().size(), 3);
    for (const RecordedRequest &request : server.requests()) {
        EXPECT_EQ(request.target, QByteArray("/chat/completions"));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer sk-local-test-key"));
        // The process name and the home folder never leave the machine.
        EXPECT_FALSE(wire(request).contains(QStringLiteral("SecretDiary"))) << request.body.toStdString();
        EXPECT_FALSE(wire(request).contains(TestEnvironment::home())) << request.body.toStdString();
    }
    // Report and first chat turn carry the context; the second chat request
    // carries the tool's answer after the model's call.
    EXPECT_TRUE(wire(server.requests().at(0)).contains(QStringLiteral("proc#1")));
    // The first turn is the last message of the second request: the context preamble, a blank line
    // and the JSON context, ending with the user prefix and the question.
    const QJsonArray chat = server.requests().at(1).jsonBody().toObject().value("messages").toArray();
    const QString firstTurn = chat.last().toObject().value("content").toString();
    EXPECT_TRUE(firstTurn.startsWith(AIAdvisorViewModel::contextPreamble() + "\n\n{")) << firstTurn.toStdString();
    EXPECT_TRUE(firstTurn.endsWith(L("ai.chat.userPrefix") + " Why is it slow?")) << firstTurn.toStdString();
    EXPECT_TRUE(firstTurn.contains(QStringLiteral("proc#1")));
    const QJsonArray followUp = server.requests().at(2).jsonBody().toObject().value("messages").toArray();
    EXPECT_EQ(followUp.last().toObject().value("role").toString(), QStringLiteral("tool"));
}

} // namespace
} // namespace Nimbral::Test
