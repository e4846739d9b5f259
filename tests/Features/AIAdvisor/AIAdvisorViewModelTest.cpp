/*
 * Tests the AI advisor view model against an AdvisorRig: a fixture settings file, a scripted model
 * service and fixed readers whose calls are counted. The tests cover readiness gating, a keyring
 * that answers late, the report's phase sequence and failure messages, cancelling, chat turns with
 * tool steps, clean-up proposals, and resolving section names. Each case builds a fresh rig, links
 * the application state with onAppear and scripts the provider's replies. It then drives the model
 * through its public slots and spins the event loop until the awaited phase or responding flag
 * settles. Replies and continuations arrive as queued events, so an assertion made before
 * spinUntil or drain sees the state from before any reply.
 */
#include "AdvisorTestSupport.h"
#include "QtPrinters.h"

#include "AI/SystemContext.h"
#include "Support/Localizer.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <QScopeGuard>

namespace Nimbral::Test {
namespace {

using Phase = AIAdvisorViewModel::Phase;
using Mode = AIAdvisorViewModel::Mode;

// A report with one anomaly, two recommendations and one suggested action. The first
// recommendation's actionSection "large-files" is expected to resolve to "largeFiles", and the
// second's "trash" to an empty section, matching the sectionFor cases further down.
constexpr const char *kReport = R"({"summary":"All **calm**.",
  "anomalies":[{"severity":"critical","title":"Disk nearly full","evidence":"97% used","metric":"97%"}],
  "recommendations":[{"severity":"warning","title":"Clean caches","detail":"2 GB of caches","actionSection":"large-files"},
                     {"severity":"info","title":"Empty the bin","detail":"","actionSection":"trash"}],
  "suggestedActions":[{"title":"Open cleanup","section":"cleanup","rationale":"Frees space"}]})";

// Every phase the model passes through, in order.
struct PhaseRecorder {
    // Phase names in the order phaseChanged fired, each read from phaseName at the moment it
    // fired.
    QStringList phases;
    QMetaObject::Connection connection;
    explicit PhaseRecorder(AIAdvisorViewModel &vm)
    {
        // The model is the context object, so the connection dies with the model. The destructor's
        // disconnect covers the other order, where the recorder goes first and the lambda's `this`
        // would dangle.
        connection = QObject::connect(&vm, &AIAdvisorViewModel::phaseChanged, &vm,
                                      [this, &vm] { phases.append(vm.phaseName()); });
    }
    ~PhaseRecorder() { QObject::disconnect(connection); }
};

TEST(AIAdvisorViewModelTest, ReadinessNeedsBothSwitchesBeforeTheKeyringIsAsked)
{
    // Each row is one switch combination. keyringCalls counts isConfigured calls, so the zeros
    // show that isReady returns before asking the keyring whenever either switch is off.
    const struct {
        bool enabled, consent, configured, ready;
        int keyringCalls;
    } cases[] = {
        {false, false, true, false, 0},
        {false, true, true, false, 0},
        {true, false, true, false, 0},
        {true, true, false, false, 1},
        {true, true, true, true, 1},
    };
    for (const auto &c : cases) {
        AdvisorRig rig;
        rig.settings.setAiEnabled(c.enabled);
        rig.settings.setAiConsent(c.consent);
        rig.configured = c.configured;
        // Zeroed so that only the calls made by isReady below are counted, not any made while the
        // rig and its model were built.
        rig.configuredCalls = 0;
        EXPECT_EQ(rig.vm->isReady(), c.ready) << c.enabled << c.consent << c.configured;
        EXPECT_EQ(rig.configuredCalls, c.keyringCalls) << c.enabled << c.consent << c.configured;
    }
}

// The view model over the rig, with a keyring that answers only when told.
struct LateKeyringRig {
    // The rig also owns a view model of its own; the cases below drive only the one built here
    // over the same settings and readers.
    AdvisorRig rig;
    // Keyring answers still owed. Each closure reads rig.configured when it runs, not when it was
    // asked, so a test can change the answer in between.
    QList<std::function<void()>> held;
    std::unique_ptr<AIAdvisorViewModel> vm;

    LateKeyringRig()
    {
        AIAdvisorViewModel::Services services = rig.services();
        // The asynchronous keyring query parks every answer in held instead of replying. The
        // QPointer turns the answer into nothing if the asking object is destroyed first, which
        // the case with the dropped model relies on.
        services.isConfiguredLater = [this](QObject *context, std::function<void(bool)> done) {
            held.append([this, context = QPointer<QObject>(context), done] {
                if (context)
                    done(rig.configured);
            });
        };
        vm = std::make_unique<AIAdvisorViewModel>(services);
    }
    void answer()
    {
        // held is emptied before anything is sent. A query the model makes while being answered
        // therefore waits for the next answer() instead of being answered in this same loop.
        const QList<std::function<void()>> answers = std::exchange(held, {});
        for (const std::function<void()> &send : answers)
            send();
        // Lets the continuations queued by the answers run before the test looks at the model.
        drain();
    }
};

TEST(AIAdvisorViewModelTest, ALateKeyringNeitherLosesNorRepeatsNorRevivesRequests)
{
    {
        // Appearing: not shown as set up until the keyring says so.
        LateKeyringRig late;
        // Appearing asks the keyring, and until it answers, the model shows the set-up screen even
        // though the rig is configured.
        late.vm->onAppear(&late.rig.appState);
        EXPECT_EQ(late.vm->phase(), Phase::needsSetup);
        EXPECT_FALSE(late.vm->configuredShown());
        late.answer();
        EXPECT_EQ(late.vm->phase(), Phase::idle);
        EXPECT_TRUE(late.vm->configuredShown());
        EXPECT_TRUE(late.vm->readyShown());
    }
    {
        // A report cancelled before the answer never starts.
        LateKeyringRig late;
        late.vm->onAppear(&late.rig.appState);
        late.answer();
        // Even with an answered keyring, analyze asks again and stays idle until that second
        // answer arrives.
        late.vm->analyze();
        EXPECT_EQ(late.vm->phase(), Phase::idle);
        late.vm->cancelReport();
        // This answer comes after the cancel, so it must start neither the disk read nor a
        // request.
        late.answer();
        EXPECT_EQ(late.vm->phase(), Phase::idle);
        EXPECT_EQ(late.rig.diskReads, 0);
        EXPECT_TRUE(late.rig.provider->requests.isEmpty());
    }
    {
        // Two clicks while the keyring is asked make one report.
        LateKeyringRig late;
        late.rig.provider->script = {{ScriptedProvider::text(QString::fromUtf8(kReport)), {}, false, false}};
        late.vm->onAppear(&late.rig.appState);
        // Both clicks fall before the answer. Exactly one disk read and one request show the
        // second click is merged into the first, not queued behind it.
        late.vm->analyze();
        late.vm->analyze();
        late.answer();
        ASSERT_TRUE(spinUntil([&] { return late.vm->phase() == Phase::results; }));
        EXPECT_EQ(late.rig.diskReads, 1);
        EXPECT_EQ(late.rig.provider->requests.size(), 1);
    }
    {
        // Two sends while the keyring is asked post the question once.
        LateKeyringRig late;
        late.rig.provider->script = {{ScriptedProvider::text(QStringLiteral("Fine.")), {}, false, false}};
        late.vm->onAppear(&late.rig.appState);
        late.vm->setInput(QStringLiteral("Why is it slow?"));
        late.vm->send();
        late.vm->send();
        // No bubble appears while the keyring is asked; the question is posted only once the
        // answer arrives.
        EXPECT_EQ(late.vm->messages()->count(), 0);
        late.answer();
        ASSERT_TRUE(spinUntil([&] { return !late.vm->isResponding(); }));
        EXPECT_EQ(late.rig.provider->requests.size(), 1);
        EXPECT_EQ(late.vm->messages()->count(), 2); // the question and the reply
        EXPECT_TRUE(late.vm->input().isEmpty());
    }
    {
        // The key went meanwhile: the set-up screen, not a request.
        LateKeyringRig late;
        late.vm->onAppear(&late.rig.appState);
        late.answer();
        // The keyring now answers false to the query analyze makes next, so the model must fall
        // back to set-up instead of sending.
        late.rig.configured = false;
        late.vm->analyze();
        late.answer();
        EXPECT_EQ(late.vm->phase(), Phase::needsSetup);
        EXPECT_TRUE(late.rig.provider->requests.isEmpty());
    }
    {
        // The model went before the answer: nothing is told.
        LateKeyringRig late;
        late.vm->onAppear(&late.rig.appState);
        late.vm->analyze();
        // The model is destroyed while its query is held. The QPointer in the held closure is then
        // null, so done never runs.
        late.vm.reset();
        late.answer();
        EXPECT_EQ(late.rig.diskReads, 0);
        EXPECT_TRUE(late.rig.provider->requests.isEmpty());
    }
}

TEST(AIAdvisorViewModelTest, AppearingSettlesOnlyARestingReport)
{
    // Both switches off. The phase stays idle until onAppear looks at readiness.
    AdvisorRig rig(false);
    EXPECT_EQ(rig.vm->phase(), Phase::idle);
    rig.vm->onAppear(&rig.appState);
    EXPECT_EQ(rig.vm->phase(), Phase::needsSetup);
    EXPECT_FALSE(rig.vm->readyShown());
    EXPECT_FALSE(rig.vm->aiEnabledShown());

    // readyShown follows the switches at once, but the phase only moves on the next onAppear.
    rig.settings.setAiEnabled(true);
    rig.settings.setAiConsent(true);
    EXPECT_TRUE(rig.vm->readyShown()) << "the set-up rows follow the switches";
    rig.vm->onAppear(&rig.appState);
    EXPECT_EQ(rig.vm->phase(), Phase::idle);

    // A failed report stays failed whatever the settings say.
    rig.providerError = AIError::noAPIKey();
    rig.vm->analyze();
    ASSERT_EQ(rig.vm->phase(), Phase::error);
    // Appearing again with AI switched off must leave a finished error in place instead of turning
    // it into set-up.
    rig.settings.setAiEnabled(false);
    rig.vm->onAppear(&rig.appState);
    EXPECT_EQ(rig.vm->phase(), Phase::error);
}

TEST(AIAdvisorViewModelTest, ReportRunsThroughGatheringAndAnalyzingToResults)
{
    AdvisorRig rig;
    rig.appState.setLastReclaimable(3'000'000'000);
    rig.vm->onAppear(&rig.appState);
    rig.provider->script = {{ScriptedProvider::report(kReport), {}, false, false}};
    // Attached after onAppear so only the phases analyze goes through are recorded.
    PhaseRecorder recorder(*rig.vm);
    QStringList statuses;
    QObject::connect(rig.vm.get(), &AIAdvisorViewModel::statusTextChanged, rig.vm.get(),
                     [&] { statuses.append(rig.vm->statusText()); });

    rig.vm->analyze();
    ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == Phase::results; }));

    EXPECT_EQ(recorder.phases, (QStringList{"gathering", "analyzing", "results"}));
    // Exactly two status changes: entering results emits no further statusTextChanged.
    EXPECT_EQ(statuses, (QStringList{L("ai.gathering"), L("ai.analyzing")}));
    EXPECT_EQ(rig.vm->summary(), QStringLiteral("All **calm**."));
    ASSERT_EQ(rig.vm->anomalies().size(), 1);
    const QVariantMap anomaly = rig.vm->anomalies().at(0).toMap();
    EXPECT_EQ(anomaly.value("severity").toString(), QStringLiteral("critical"));
    EXPECT_EQ(anomaly.value("metric").toString(), QStringLiteral("97%"));
    ASSERT_EQ(rig.vm->recommendations().size(), 2);
    // "large-files" in the report resolves to the id "largeFiles"; "trash" resolves to no section,
    // so the field is empty.
    EXPECT_EQ(rig.vm->recommendations().at(0).toMap().value("section").toString(), QStringLiteral("largeFiles"));
    EXPECT_EQ(rig.vm->recommendations().at(1).toMap().value("section").toString(), QString());
    EXPECT_EQ(rig.vm->suggestedActions().at(0).toMap().value("section").toString(), QStringLiteral("cleanup"));
    // One request, carrying the context the application already knew.
    ASSERT_EQ(rig.provider->requests.size(), 1);
    // The only request's first message opens with the preamble, so the context is sent with the
    // report request itself.
    const QString sent = firstText(rig.provider->requests.at(0).messages.at(0));
    EXPECT_TRUE(sent.startsWith(AIAdvisorViewModel::contextPreamble())) << sent.toStdString();
    // One disk read per report.
    EXPECT_EQ(rig.diskReads, 1);
}

TEST(AIAdvisorViewModelTest, ReportFailuresShowTheirOwnMessage)
{
    // providerError is thrown when the provider is built, replyError fails the reply future, and
    // reply is a plain answer that is not a report.
    const struct {
        const char *name;
        std::optional<AIError> providerError; // thrown while building the provider
        std::optional<AIError> replyError;
        std::optional<LLMResponse> reply;
        QString expected;
    } cases[] = {
        {"no key", AIError::noAPIKey(), {}, {}, L("ai.error.noKey")},
        {"refused key", {}, AIError::http(401, "bad key"), {}, L("ai.error.auth")},
        {"server error", {}, AIError::http(500, "boom"), {}, AIError::http(500, "boom").userMessage()},
        {"network", {}, AIError::network("refused"), {}, AIError::network("refused").userMessage()},
        {"time-out", {}, AIError::timedOut(), {}, L("ai.error.timeout")},
        {"not a report", {}, {}, ScriptedProvider::text("I cannot help with that."), L("ai.error.parse")},
    };
    for (const auto &c : cases) {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        rig.providerError = c.providerError;
        // Every case runs with a provider that reports no tool support.
        rig.provider->tools = false;
        rig.provider->script = {{c.reply, c.replyError, false, false}};
        rig.vm->analyze();
        ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == Phase::error; })) << c.name;
        EXPECT_EQ(rig.vm->errorText(), c.expected) << c.name;
        // None of the failures may be shown as a cancellation.
        EXPECT_NE(rig.vm->errorText(), L("ai.error.cancelled")) << c.name;
    }
    // The time-out and network messages must differ, or the time-out case could pass while showing
    // the network message.
    EXPECT_NE(L("ai.error.timeout"), AIError::network("x").userMessage());
}

TEST(AIAdvisorViewModelTest, CancellingAReportIsNotAnError)
{
    // With whileGathering, the held disk read keeps the model in gathering; otherwise the hanging
    // step keeps it in analyzing until its request is cancelled.
    for (const bool whileGathering : {true, false}) {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        rig.holdDisks = whileGathering;
        // A hanging step with no reply: only the model's cancel ends it.
        rig.provider->script = {{{}, {}, true, false}};
        rig.vm->analyze();
        const Phase running = whileGathering ? Phase::gathering : Phase::analyzing;
        ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == running; }));
        // Lets the step that reached the running phase finish its queued work, so the cancel hits
        // a settled state.
        drain();

        // Cancelling returns to idle synchronously, without waiting for the aborted work.
        rig.vm->cancelReport();
        EXPECT_EQ(rig.vm->phase(), Phase::idle);
        if (whileGathering)
            rig.releaseDisks();
        drain();
        EXPECT_EQ(rig.vm->phase(), Phase::idle) << whileGathering;
        EXPECT_TRUE(rig.vm->errorText().isEmpty());
        if (whileGathering) {
            EXPECT_TRUE(rig.provider->requests.isEmpty()) << "a cancelled report sends nothing";
        } else {
            // The hanging step counts each cancel it receives, so 1 shows the model cancelled the
            // request exactly once.
            EXPECT_EQ(rig.provider->cancelsSeen, 1) << "the request in flight is aborted";
        }
    }
}

TEST(AIAdvisorViewModelTest, ANewerReportIsNeverOverwrittenByAnOlderOne)
{
    AdvisorRig rig;
    rig.vm->onAppear(&rig.appState);
    // The first service ignores our cancel and answers late.
    rig.provider->script = {{ScriptedProvider::report(R"({"summary":"old"})"), {}, false, true},
                            {ScriptedProvider::report(R"({"summary":"new"})"), {}, false, false}};
    rig.vm->analyze();
    // Waiting for the first request makes the second analyze replace a report that is already in
    // flight.
    ASSERT_TRUE(spinUntil([&] { return rig.provider->requests.size() == 1; }));
    rig.vm->analyze();
    ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == Phase::results; }));
    EXPECT_EQ(rig.vm->summary(), QStringLiteral("new"));

    // The old reply now arrives; the newer summary and the results phase must survive it.
    rig.provider->release();
    drain();
    EXPECT_EQ(rig.vm->summary(), QStringLiteral("new"));
    EXPECT_EQ(rig.vm->phase(), Phase::results);
}

TEST(AIAdvisorViewModelTest, AChatMessageDoesNotStopOrResetARunningReport)
{
    AdvisorRig rig;
    rig.vm->onAppear(&rig.appState);
    // The report's step is held, so it stays in analyzing while the chat turn is answered by the
    // second step.
    rig.provider->script = {{ScriptedProvider::report(R"({"summary":"done"})"), {}, false, true},
                            {ScriptedProvider::text("Hello"), {}, false, false}};
    rig.vm->analyze();
    ASSERT_TRUE(spinUntil([&] { return rig.provider->requests.size() == 1; }));
    rig.vm->setInput(QStringLiteral("hi"));
    rig.vm->send();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    // cancelChat after the turn has ended must not reach the report's request.
    rig.vm->cancelChat(); // the chat's stop leaves the report alone
    EXPECT_EQ(rig.vm->phase(), Phase::analyzing);
    rig.provider->release();
    ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == Phase::results; }));
    EXPECT_EQ(rig.vm->summary(), QStringLiteral("done"));
}

TEST(AIAdvisorViewModelTest, ResetAfterAIWasSwitchedOffLeadsToSetup)
{
    AdvisorRig rig;
    rig.vm->onAppear(&rig.appState);
    rig.provider->script = {{ScriptedProvider::report(R"({"summary":"s"})"), {}, false, false}};
    rig.vm->analyze();
    ASSERT_TRUE(spinUntil([&] { return rig.vm->phase() == Phase::results; }));
    // Switching AI off after results means the reset must go to set-up, not to idle.
    rig.settings.setAiEnabled(false);
    rig.vm->resetReport();
    EXPECT_FALSE(rig.vm->hasAnalysis());
    EXPECT_EQ(rig.vm->phase(), Phase::needsSetup);
}

TEST(AIAdvisorViewModelTest, SendIgnoresBlankInputAndNotReadyGoesToSetup)
{
    AdvisorRig rig;
    rig.vm->onAppear(&rig.appState);
    rig.vm->setMode(Mode::chat);
    // Whitespace-only input, including newlines, is ignored by send, and the input is left as
    // typed.
    for (const char *blank : {"", "   ", " \n\t\n "}) {
        rig.vm->setInput(QString::fromUtf8(blank));
        rig.vm->send();
        EXPECT_EQ(rig.vm->input(), QString::fromUtf8(blank));
        EXPECT_EQ(rig.vm->messages()->count(), 0);
    }
    // Without consent, a real question switches to report mode and shows set-up, keeping the text
    // and sending nothing.
    rig.settings.setAiConsent(false);
    rig.vm->setInput(QStringLiteral("help"));
    rig.vm->send();
    EXPECT_EQ(rig.vm->mode(), Mode::report);
    EXPECT_EQ(rig.vm->phase(), Phase::needsSetup);
    EXPECT_EQ(rig.vm->input(), QStringLiteral("help"));
    EXPECT_EQ(rig.vm->messages()->count(), 0);
    EXPECT_TRUE(rig.provider->requests.isEmpty());
}

TEST(AIAdvisorViewModelTest, SendButtonFollowsSpacesAndTabsOnly)
{
    AdvisorRig rig;
    // canSend is checked here without onAppear, so in these cases it depends on the input alone.
    // Only spaces and tabs count as blank, so a lone newline enables the button.
    const struct {
        const char *input;
        bool enabled;
    } cases[] = {{"", false}, {" \t ", false}, {"\n", true}, {" a ", true}};
    for (const auto &c : cases) {
        rig.vm->setInput(QString::fromUtf8(c.input));
        EXPECT_EQ(rig.vm->canSend(), c.enabled) << c.input;
    }
}

TEST(AIAdvisorViewModelTest, FirstTurnCarriesTheContextAndLaterTurnsTheTextAlone)
{
    AdvisorRig rig;
    rig.vm->onAppear(&rig.appState);
    rig.provider->script = {{ScriptedProvider::text("First answer"), {}, false, false},
                            {ScriptedProvider::text("Second answer"), {}, false, false},
                            {ScriptedProvider::text("After clearing"), {}, false, false}};
    // Leading spaces and the trailing newline are trimmed from what is sent, as the suffix check
    // below shows.
    rig.vm->setInput(QStringLiteral("  Why is it slow?\n"));
    rig.vm->send();
    // Clearing the input, marking responding and showing the first step all happen synchronously
    // inside send.
    EXPECT_TRUE(rig.vm->input().isEmpty());
    EXPECT_TRUE(rig.vm->isResponding());
    EXPECT_EQ(rig.vm->chatStep(), L("ai.step.investigating"));
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));

    const QString first = firstText(rig.provider->requests.at(0).messages.last());
    // The first turn is the preamble, a blank line, a JSON object of context, a blank line, then
    // the user prefix and the trimmed question.
    const QString prefix = AIAdvisorViewModel::contextPreamble() + QStringLiteral("\n\n");
    const QString suffix = QStringLiteral("\n\n") + L("ai.chat.userPrefix") + QStringLiteral(" Why is it slow?");
    ASSERT_TRUE(first.startsWith(prefix)) << first.toStdString();
    ASSERT_TRUE(first.endsWith(suffix)) << first.toStdString();
    // Cuts the prefix and suffix off so the middle can be checked as a JSON object on its own.
    const QString json = first.mid(prefix.size(), first.size() - prefix.size() - suffix.size());
    EXPECT_TRUE(QJsonDocument::fromJson(json.toUtf8()).isObject()) << json.toStdString();

    rig.vm->setInput(QStringLiteral("And now?"));
    rig.vm->send();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    // Later turns carry the typed text alone, with no context around it.
    EXPECT_EQ(firstText(rig.provider->requests.at(1).messages.last()), QStringLiteral("And now?"));
    // Two user and two assistant turns.
    EXPECT_EQ(rig.vm->conversation().size(), 4);
    EXPECT_EQ(rig.transcript(), (QStringList{"user: Why is it slow?", "assistant: First answer", "user: And now?",
                                             "assistant: Second answer"}));
    EXPECT_EQ(rig.vm->chatStep(), QString());

    // Clearing starts over, so the next turn is a first turn again and carries the context.
    rig.vm->clearChat();
    EXPECT_EQ(rig.vm->messages()->count(), 0);
    rig.vm->setInput(QStringLiteral("Again"));
    rig.vm->send();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    EXPECT_TRUE(firstText(rig.provider->requests.at(2).messages.last()).startsWith(prefix));
}

TEST(AIAdvisorViewModelTest, ToolStepsAreShownAsTheyRun)
{
    AdvisorRig rig;
    rig.vm->onAppear(&rig.appState);
    // Three requests: one tool call, then two tool calls including an unknown name, then a plain
    // answer.
    rig.provider->script = {{ScriptedProvider::toolCalls({"get_system_metrics"}), {}, false, false},
                            {ScriptedProvider::toolCalls({"get_health_report", "no_such_tool"}), {}, false, false},
                            {ScriptedProvider::text("Looks fine."), {}, false, false}};
    QStringList steps;
    QObject::connect(rig.vm.get(), &AIAdvisorViewModel::chatStepChanged, rig.vm.get(),
                     [&] { steps.append(rig.vm->chatStep()); });
    rig.vm->setInput(QStringLiteral("check"));
    rig.vm->send();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    // The expected steps include none named for no_such_tool. The last step is empty, once the
    // turn has ended.
    EXPECT_EQ(steps, (QStringList{L("ai.step.investigating"), L("ai.step.get_system_metrics"),
                                  L("ai.step.get_health_report"), L("ai.step.investigating"), QString()}));
    EXPECT_EQ(rig.transcript().last(), QStringLiteral("assistant: Looks fine."));
}

TEST(AIAdvisorViewModelTest, ReplyThenProposalThenNavigationHint)
{
    const struct {
        qint64 itemSize;
        bool proposed;
    } cases[] = {{1, true}, {0, false}};
    for (const auto &c : cases) {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        // Set to the advisor's own section so the test can show the navigation hint leaves it
        // unchanged.
        rig.appState.setSectionId(QStringLiteral("aiAdvisor"));
        CleanupCategory caches;
        caches.kind = CleanupKind::userCaches;
        caches.items = {cacheItem(QStringLiteral("a"), c.itemSize)};
        rig.scanResult = {caches};
        // One response carries both a propose_cleanup call and a navigate call, so their ordering
        // in the chat is what is tested.
        LLMResponse both = ScriptedProvider::toolCalls({"propose_cleanup"});
        both.content.append(ScriptedProvider::navigate(QStringLiteral("Large-Files")).content);
        rig.provider->script = {{both, {}, false, false}, {ScriptedProvider::text("Here is a plan."), {}, false, false}};
        QStringList order;
        QObject::connect(rig.vm.get(), &AIAdvisorViewModel::proposalChanged, rig.vm.get(),
                         [&] { order.append(QStringLiteral("sheet")); });
        QObject::connect(rig.vm->messages(), &AIAdvisorChatModel::countChanged, rig.vm.get(),
                         [&] { order.append(rig.transcript().last()); });

        rig.vm->setInput(QStringLiteral("clean up"));
        rig.vm->send();
        ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));

        // "Large-Files" resolves to the section whose sidebar name the hint shows, "Large Files"
        // in English.
        const QString hint = Localizer::shared().format(QStringLiteral("ai.chat.openHint"), QList<FormatArg>{"Large Files"});
        // Order: the question, the model's reply, then the sheet if proposed, then the hint as a
        // separate bubble.
        QStringList expected{"user: clean up", "assistant: Here is a plan."};
        if (c.proposed)
            expected.append("sheet");
        expected.append("assistant: " + hint);
        EXPECT_EQ(order, expected) << c.itemSize;
        EXPECT_EQ(rig.vm->hasProposal(), c.proposed);
        EXPECT_EQ(rig.appState.sectionId(), QStringLiteral("aiAdvisor")) << "a hint never navigates";
        if (c.proposed) {
            EXPECT_EQ(rig.vm->proposalKinds(), QStringList{"userCaches"});
            EXPECT_EQ(rig.vm->proposalItemCount(), 1);
            EXPECT_EQ(rig.vm->proposalItems()->rowCount(), 1);
        }
    }
}

// The hint to open a section names it as its sidebar row does, in both
// languages, for every section.
TEST(AIAdvisorViewModelTest, TheOpenHintNamesEverySectionAsTheSidebarDoes)
{
    // Puts English back even if an assertion leaves the loop early, so later tests see the default
    // language.
    const auto restore = qScopeGuard([] { Localizer::shared().set(AppLanguage::en); });
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        Localizer::shared().set(language);
        for (const AppSection section : allAppSections()) {
            SCOPED_TRACE(toString(section).toStdString() + " in " + toString(language).toStdString());
            AdvisorRig rig;
            rig.vm->onAppear(&rig.appState);
            rig.provider->script = {{ScriptedProvider::navigate(toString(section)), {}, false, false},
                                    {ScriptedProvider::text("Have a look."), {}, false, false}};
            rig.vm->setInput(QStringLiteral("where"));
            rig.vm->send();
            ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
            // The sidebar name is the localized "section." key plus the section's id.
            const QString sidebarName = Localizer::shared().L(QStringLiteral("section.") + toString(section));
            EXPECT_EQ(rig.transcript().last(),
                      "assistant: " + Localizer::shared().format(QStringLiteral("ai.chat.openHint"), QList<FormatArg>{sidebarName}));
        }
    }
}

TEST(AIAdvisorViewModelTest, AFailedTurnKeepsItsUserTurnAndShowsTheError)
{
    AdvisorRig rig;
    rig.vm->onAppear(&rig.appState);
    // The first turn fails with an overloaded error; the second step answers the retry.
    rig.provider->script = {{{}, AIError::overloaded(), false, false}, {ScriptedProvider::text("ok"), {}, false, false}};
    rig.vm->setInput(QStringLiteral("one"));
    rig.vm->send();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    EXPECT_EQ(rig.transcript(), (QStringList{"user: one", "assistant: " + L("ai.error.overloaded")}));
    // The error shows as an assistant bubble but is not kept in the conversation; only the user
    // turn remains.
    ASSERT_EQ(rig.vm->conversation().size(), 1);

    rig.vm->setInput(QStringLiteral("two"));
    rig.vm->send();
    ASSERT_TRUE(spinUntil([&] { return !rig.vm->isResponding(); }));
    const QList<LLMMessage> sent = rig.provider->requests.at(1).messages;
    // The failed turn's question is still sent, followed by the new one, with no assistant turn
    // between them.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).role, LLMRole::user);
    EXPECT_EQ(firstText(sent.at(1)), QStringLiteral("two"));
}

TEST(AIAdvisorViewModelTest, StoppingOrClearingAChatAddsNoBubble)
{
    for (const bool clear : {false, true}) {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        // A hanging step keeps the turn open until the model cancels it.
        rig.provider->script = {{{}, {}, true, false}};
        rig.vm->setInput(QStringLiteral("slow question"));
        rig.vm->send();
        ASSERT_TRUE(spinUntil([&] { return rig.provider->requests.size() == 1; }));
        if (clear)
            rig.vm->clearChat();
        else
            rig.vm->cancelChat();
        // Stopping and clearing reset the responding flag and the step at once; the provider's
        // cancel arrives on a later pass.
        EXPECT_FALSE(rig.vm->isResponding());
        EXPECT_TRUE(rig.vm->chatStep().isEmpty());
        ASSERT_TRUE(spinUntil([&] { return rig.provider->cancelsSeen == 1; })) << "the request is aborted";
        drain();
        // Clearing also removes the question; stopping keeps it but adds no reply or cancellation
        // bubble.
        EXPECT_EQ(rig.transcript(), clear ? QStringList{} : QStringList{"user: slow question"}) << clear;
    }
}

TEST(AIAdvisorViewModelTest, ConfirmingCleansExactlyTheProposalAndBooksIt)
{
    const struct {
        std::optional<qint64> lastReclaimable;
        qint64 freed;
        // Of `freed`, what only moved to the Trash: still on the disk, so
        // not booked as reclaimed.
        qint64 trashed;
        int failed;
        std::optional<qint64> expectedReclaimable;
    } cases[] = {
        {5000, 1500, 1500, 0, 3500},
        {1000, 1500, 0, 0, 0},
        {std::nullopt, 1500, 500, 0, std::nullopt},
        {5000, 0, 0, 2, 5000},
    };
    for (const auto &c : cases) {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        rig.appState.setLastReclaimable(c.lastReclaimable);
        ASSERT_TRUE(rig.stageProposal({{CleanupKind::tempFiles, {cacheItem(QStringLiteral("x"), 1000), cacheItem(QStringLiteral("y"), 500)}}}));
        const QList<CleanableItem> staged = rig.vm->proposal()->items;

        rig.cleanResult.freedBytes = c.freed;
        rig.cleanResult.trashedBytes = c.trashed;
        for (int i = 0; i < c.failed; ++i)
            rig.cleanResult.failed.append(staged.at(i).url);
        // The clean is held to show the sheet closing before the clean finishes.
        rig.holdClean = true;
        const qint64 before = rig.settings.totalFreedAllTime();
        rig.vm->confirmProposal();
        EXPECT_FALSE(rig.vm->hasProposal()) << "the sheet closes before the clean ends";
        ASSERT_EQ(rig.cleaned.size(), 1);
        // The clean receives exactly the staged items, in their staged order.
        EXPECT_EQ(rig.cleaned.at(0), staged);

        rig.releaseClean();
        // The question, the model's reply, and the clean's result.
        ASSERT_TRUE(spinUntil([&] { return rig.transcript().size() == 3; }));
        EXPECT_EQ(rig.settings.totalFreedAllTime(), before + c.freed - c.trashed);
        EXPECT_EQ(rig.appState.lastReclaimable(), c.expectedReclaimable);
        // A clean that removed nothing does not claim to have moved 0 bytes.
        QString expected = c.freed == 0 && c.failed
                               ? L(QStringLiteral("ai.cleaned.nothingMoved"))
                               : Localizer::shared().format(QStringLiteral("ai.cleaned"), QList<FormatArg>{formatBytes(c.freed)});
        if (c.failed)
            expected += " " + Localizer::shared().format(QStringLiteral("ai.cleaned.why.failed"), QList<FormatArg>{qint64(c.failed)});
        EXPECT_EQ(rig.transcript().last(), "assistant: " + expected);
    }
}

TEST(AIAdvisorViewModelTest, CancellingOrDismissingAProposalCleansNothing)
{
    for (const bool dismiss : {false, true}) {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        ASSERT_TRUE(rig.stageProposal({{CleanupKind::trash, {cacheItem(QStringLiteral("x"), 10)}}}));
        const int before = rig.vm->messages()->count();
        if (dismiss)
            rig.vm->dismissProposal();
        else
            rig.vm->cancelProposal();
        EXPECT_FALSE(rig.vm->hasProposal());
        EXPECT_TRUE(rig.cleaned.isEmpty());
        // Cancelling posts a cancellation bubble; dismissing closes the sheet silently.
        EXPECT_EQ(rig.vm->messages()->count(), before + (dismiss ? 0 : 1));
        if (!dismiss) {
            EXPECT_EQ(rig.transcript().last(), "assistant: " + L("ai.cleanCancelled"));
        }
    }
}

TEST(AIAdvisorViewModelTest, AModelDroppedMidRequestAbortsItAndStillBooksItsClean)
{
    // Report and chat in flight.
    {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        // Both steps hang, so the report and the chat each hold a request that only a cancel ends.
        rig.provider->script = {{{}, {}, true, false}, {{}, {}, true, false}};
        rig.vm->analyze();
        ASSERT_TRUE(spinUntil([&] { return rig.provider->requests.size() == 1; }));
        rig.vm->setInput(QStringLiteral("q"));
        rig.vm->send();
        ASSERT_TRUE(spinUntil([&] { return rig.provider->requests.size() == 2; }));
        rig.vm.reset();
        // Destroying the model cancels both requests in flight.
        EXPECT_TRUE(spinUntil([&] { return rig.provider->cancelsSeen == 2; }));
        drain();
    }
    // Context still being gathered.
    {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        rig.holdDisks = true;
        rig.vm->analyze();
        rig.vm.reset();
        // The disk read finishes after the model is gone and must lead to no request.
        rig.releaseDisks();
        drain();
        EXPECT_TRUE(rig.provider->requests.isEmpty());
    }
    // A confirmed clean outlives the screen.
    {
        AdvisorRig rig;
        rig.vm->onAppear(&rig.appState);
        // 10,000 reclaimable minus 4000 freed gives the 6000 expected below, booked even though
        // the model was destroyed before the clean ended.
        rig.appState.setLastReclaimable(10'000);
        ASSERT_TRUE(rig.stageProposal({{CleanupKind::userCaches, {cacheItem(QStringLiteral("x"), 4000)}}}));
        rig.holdClean = true;
        rig.cleanResult.freedBytes = 4000;
        rig.vm->confirmProposal();
        rig.vm.reset();
        rig.releaseClean();
        ASSERT_TRUE(spinUntil([&] { return rig.settings.totalFreedAllTime() == 4000; }));
        EXPECT_EQ(rig.appState.lastReclaimable(), std::optional<qint64>(6000));
    }
}

TEST(AIAdvisorViewModelTest, SectionNamesResolveByAliasThenId)
{
    // Names match aliases and ids case-insensitively after trimming. "trash", empty and path-like
    // names resolve to nothing.
    const struct {
        const char *name;
        const char *section;
    } cases[] = {
        {"largeFiles", "largeFiles"}, {"large-files", "largeFiles"}, {"LARGE-FILES", "largeFiles"},
        {" settings ", "settings"},   {"cleanup", "cleanup"},        {"trash", ""},
        {"", ""},                     {"../settings", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AIAdvisorViewModel::sectionFor(QString::fromUtf8(c.name)), QString::fromUtf8(c.section)) << c.name;

    AdvisorRig rig;
    rig.appState.setSectionId(QStringLiteral("aiAdvisor"));
    // Before onAppear no application state is linked, so opening a section changes nothing.
    rig.vm->openSection(QStringLiteral("large-files"));
    EXPECT_EQ(rig.appState.sectionId(), QStringLiteral("aiAdvisor")) << "no application state linked yet";
    rig.vm->onAppear(&rig.appState);
    // An unknown name leaves the current section as it is.
    rig.vm->openSection(QStringLiteral("nowhere"));
    EXPECT_EQ(rig.appState.sectionId(), QStringLiteral("aiAdvisor"));
    rig.vm->openSection(QStringLiteral("large-files"));
    EXPECT_EQ(rig.appState.sectionId(), QStringLiteral("largeFiles"));
}


// The provider's set-up step asks for a key, except where no key would help:
// a custom server whose address was refused (plain http to another
// computer) is named as the reason, in the interface language.
TEST(AIAdvisorProviderStepTest, ARefusedServerAddressIsSaidInsteadOfAskingForAKey)
{
    // Plain http is refused except to this computer, and a scheme other than http or https is
    // refused. An empty address is not refused. Only the custom choice looks at the address at
    // all.
    struct Case {
        const char *provider;
        const char *baseURL;
        bool refused;
    };
    const Case cases[] = {
        {"openAICompatible", "http://192.168.1.20:11434/v1", true},
        {"openAICompatible", "ftp://localhost/v1", true},
        {"openAICompatible", "http://localhost:11434/v1", false},
        {"openAICompatible", "https://llm.example.org/v1", false},
        {"openAICompatible", "", false},
        {"anthropic", "http://192.168.1.20:11434/v1", false}, // the address is the custom choice's only
    };
    for (AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        Localizer::shared().set(language);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.provider) + " " + c.baseURL);
            AdvisorRig rig(false);
            rig.configured = false;
            rig.settings.setAiProviderRaw(QString::fromLatin1(c.provider));
            // The spy exists before the address is set, so it counts the readinessChanged caused
            // by the address change.
            QSignalSpy told(rig.vm.get(), &AIAdvisorViewModel::readinessChanged);
            rig.settings.setAiBaseURL(QString::fromLatin1(c.baseURL));
            const QString expected = Localizer::shared().L(c.refused ? QStringLiteral("ai.setup.addressRefused")
                                                                     : QStringLiteral("ai.setup.key"));
            EXPECT_EQ(rig.vm->providerStep(), expected);
            // Only the rows that set an address are checked for the signal.
            if (c.baseURL[0] != '\0') {
                EXPECT_GE(told.count(), 1) << "the step follows the address";
            }
        }
    }
    Localizer::shared().set(AppLanguage::en);
    // Pins the English wording of the refusal message.
    EXPECT_EQ(Localizer::shared().L(QStringLiteral("ai.setup.addressRefused")),
              QStringLiteral("Your server address was refused: plain http is allowed only to this computer. Use "
                             "https, or a server on this computer."));
}

} // namespace
} // namespace Nimbral::Test
