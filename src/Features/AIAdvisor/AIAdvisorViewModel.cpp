/*
 * Drives the AI advisor screen through two flows: a one-shot report and a chat. Each flow first
 * checks readiness (AI switched on, consent given, provider configured), possibly asynchronously.
 * It then has a provider made and wraps it in an Engine (provider, tool registry, agent), gathers
 * the system context, and runs the agent. Continuations are attached to the application object and
 * reach the view model through a guarded pointer. Per-flow generation counters make stale
 * callbacks return early, and cancel tokens abort running requests. A chat reply can stage a
 * clean-up proposal, which confirmProposal hands to the cleaner; it books the freed totals even if
 * the view model is gone by then.
 */
#include "AIAdvisorViewModel.h"

#include "AI/AIAgent.h"
#include "AI/AIError.h"
#include "AI/AIToolRegistry.h"
#include "AI/AnomalyHeuristics.h"
#include "AI/KeychainStore.h"
#include "AI/ProviderFactory.h"
#include "AI/SystemContextBuilder.h"
#include "AI/TaskCancelled.h"
#include "Advisor/RecommendationEngine.h"
#include "AppState.h"
#include "Metrics/DiagnosticsReader.h"
#include "MetricsCenter.h"
#include "Models/AppSection.h"
#include "Scanning/FileCleaner.h"
#include "Support/LocalizedNames.h"
#include "Support/Localizer.h"
#include "Support/SettingsStore.h"
#include "Support/MainThreadFuture.h"

#include <QCoreApplication>
#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace Nimbral {

namespace {

// Handed to every chat run of the agent as its turn limit.
constexpr int maxChatTurns = 8;

// Engine objects are QObjects whose own continuations may be on the stack
// when the last owner lets go, so they are deleted through the event loop.
template <typename T>
std::shared_ptr<T> laterDeleted(T *object)
{
    // The custom deleter calls deleteLater instead of delete, so the object dies only once control
    // is back in its thread's event loop.
    return std::shared_ptr<T>(object, [](T *o) { o->deleteLater(); });
}

// The context object of every continuation here. Qt 6.4 requires a
// continuation's context to outlive the future, which a screen's view model
// does not; the model itself is reached through a guarded pointer.
QObject *longLived() { return QCoreApplication::instance(); }

// Inspects the error by rethrowing it. A TaskCancelled, or an AIError whose kind is cancelled,
// counts as a cancellation; every other exception, standard or not, does not.
bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TaskCancelled &) {
        return true;
    } catch (const AIError &e) {
        return e.kind() == AIError::Kind::cancelled;
    } catch (...) {
    }
    return false;
}

// AIError is caught first so its user message is preferred to a generic what() text. Any exception
// of another kind falls back to the localized parse-error text.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AIError &e) {
        return e.userMessage();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return L(QStringLiteral("ai.error.parse"));
}

QString severityName(AISeverity severity) { return toString(severity); }

} // namespace

// One request's bundle: the agent is built on the same provider and registry, and the registry is
// read again after a chat for a staged proposal or a navigation request.
struct AIAdvisorViewModel::Engine {
    std::shared_ptr<LLMProvider> provider;
    std::shared_ptr<AIToolRegistry> registry;
    std::shared_ptr<AIAgent> agent;
    // The chat's working copy of the conversation; the agent extends it.
    QList<LLMMessage> working;
};

namespace {

// Keeps a request's engine alive until the event loop is back on a clean
// stack, so nothing is destroyed inside its own callback.
void releaseLater(std::shared_ptr<void> engine)
{
    // The lambda only holds the pointer. Because it is queued, the last reference can drop no
    // earlier than the next event-loop pass, after the calling callback has unwound.
    QMetaObject::invokeMethod(longLived(), [engine = std::move(engine)] { (void)engine; }, Qt::QueuedConnection);
}

} // namespace

// Production wiring: every hook reads the shared settings, and the key is looked up in the
// keychain entry "apiKey" anew on each call rather than cached.
AIAdvisorViewModel::Services AIAdvisorViewModel::Services::system()
{
    Services services;
    SettingsStore *settings = &SettingsStore::shared();
    services.settings = settings;
    services.isConfiguredLater = [settings](QObject *context, std::function<void(bool)> done) {
        ProviderFactory::isConfiguredLater(*settings, KeychainStore(QStringLiteral("apiKey")), context, std::move(done));
    };
    services.makeProviderLater = [settings](QObject *context, ProviderFactory::MadeProvider done) {
        ProviderFactory::makeLater(*settings, KeychainStore(QStringLiteral("apiKey")), context, std::move(done));
    };
    services.sources = [settings](AppState *state) {
        // A guarded pointer, so once the application state is destroyed the registry's readers
        // return empty values instead of touching freed memory.
        const QPointer<AppState> weak(state);
        AdvisorSources sources = AdvisorSources::system(
            [weak] { return weak ? weak->metrics()->snapshot() : SystemSnapshot(); },
            [weak] { return weak ? weak->metrics()->processes() : QList<ProcessSample>(); },
            [weak] { return weak ? weak->lastReclaimable() : std::optional<qint64>(); });
        // The redact switch is copied when the sources are made, so changing it affects only
        // engines built afterwards.
        sources.redact = settings->aiRedactSensitive();
        return sources;
    };
    services.readDisks = [] { return DiagnosticsReader().readDisks(); };
    services.clean = [](const QList<CleanableItem> &items) {
        // Every item is sent with the Trash method; items that already lie in the Trash are the
        // ones deleted for good.
        return FileCleaner().clean(items, DeletionMethod::trash, FileCleaner::defaultGate);
    };
    return services;
}

AIAdvisorViewModel::AIAdvisorViewModel(QObject *parent) : AIAdvisorViewModel(Services::system(), parent) {}

AIAdvisorViewModel::AIAdvisorViewModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // A test set of services may leave settings empty; the shared store is used then.
    if (!m_services.settings)
        m_services.settings = &SettingsStore::shared();
    // Wraps a synchronous check into the callback form. It answers before returning, which
    // settleResting detects as an answer received while it is still on the stack.
    if (!m_services.isConfiguredLater && m_services.isConfigured) {
        m_services.isConfiguredLater = [check = m_services.isConfigured](QObject *, std::function<void(bool)> done) {
            done(check());
        };
    }
    // Wraps a synchronous factory. A throw turns into a null provider plus the caught exception,
    // the same shape the asynchronous path delivers to analyze and send.
    if (!m_services.makeProviderLater && m_services.makeProvider) {
        m_services.makeProviderLater = [make = m_services.makeProvider](QObject *, ProviderFactory::MadeProvider done) {
            std::shared_ptr<LLMProvider> provider;
            try {
                provider = make();
            } catch (...) {
                done(nullptr, std::current_exception());
                return;
            }
            done(std::move(provider), nullptr);
        };
    }
    // The set-up rows follow the switches; the key is looked at again on the
    // next appearance or operation.
    for (auto signal : {&SettingsStore::aiEnabledChanged, &SettingsStore::aiConsentChanged,
                        &SettingsStore::aiProviderRawChanged, &SettingsStore::aiBaseURLChanged})
        connect(m_services.settings, signal, this, [this] { refreshReadiness(); });
    // The provider step's text follows the address even when readiness stays.
    connect(m_services.settings, &SettingsStore::aiBaseURLChanged, this, &AIAdvisorViewModel::readinessChanged);
}

AIAdvisorViewModel::~AIAdvisorViewModel()
{
    // Nobody is left to see a report or a reply: abort their requests. A
    // confirmed clean-up carries on and is booked by its owners.
    m_reportCancel.cancel();
    m_chatCancel.cancel();
}

// --- readiness ---------------------------------------------------------------

bool AIAdvisorViewModel::isReady() const
{
    // Synchronous. When only the asynchronous check exists, it falls back to the last configured
    // value that was published, which can lag behind the keyring.
    return m_services.settings->aiEnabled() && m_services.settings->aiConsent()
        && (m_services.isConfigured ? m_services.isConfigured() : m_configuredShown);
}

// Reads the two switches now and learns "configured" possibly later. publish emits
// readinessChanged only when one of the four shown values differs, then passes ready to then. For
// example, on, consented and unconfigured gives ready false.
void AIAdvisorViewModel::refreshReadiness(std::function<void(bool)> then)
{
    const bool enabled = m_services.settings->aiEnabled();
    const bool consent = m_services.settings->aiConsent();
    // enabled and consent are captured at call time, so a late keyring answer is combined with the
    // switches as they were when asked.
    const auto publish = [this, enabled, consent, then = std::move(then)](bool configured) {
        const bool ready = enabled && consent && configured;
        if (enabled != m_enabledShown || consent != m_consentShown || configured != m_configuredShown ||
            ready != m_readyShown) {
            m_enabledShown = enabled;
            m_consentShown = consent;
            m_configuredShown = configured;
            m_readyShown = ready;
            emit readinessChanged();
        }
        if (then)
            then(ready);
    };
    // The keyring is asked only once AI is switched on.
    if (!enabled || !m_services.isConfiguredLater) {
        // Publishing false also sets the shown configured value to false, so after AI is switched
        // back on the step reads unconfigured until a check answers.
        publish(false);
        return;
    }
    // The view model is the callback's context; depending on the service, publish may run inside
    // this call or later.
    m_services.isConfiguredLater(this, publish);
}

// Picks idle or needsSetup. A synchronous answer is always applied. A late one is applied only
// while the phase still rests, so it cannot undo a report that started meanwhile. Without an
// answer yet, it guesses from the switches and the last configured value.
void AIAdvisorViewModel::settleResting()
{
    // Whether this call is still on the stack, and whether the answer came.
    auto here = std::make_shared<bool>(true);
    auto answered = std::make_shared<bool>(false);
    refreshReadiness([this, here, answered](bool ready) {
        *answered = true;
        // *here still true means the answer arrived before refreshReadiness returned.
        if (*here || m_phase == Phase::idle || m_phase == Phase::needsSetup)
            setPhase(ready ? Phase::idle : Phase::needsSetup);
    });
    *here = false;
    if (!*answered) {
        // A provisional phase; the late answer above corrects it if the phase is still resting.
        const bool guess = m_services.settings->aiEnabled() && m_services.settings->aiConsent() && m_configuredShown;
        setPhase(guess ? Phase::idle : Phase::needsSetup);
    }
}

QString AIAdvisorViewModel::providerStep() const
{
    const SettingsStore &settings = *m_services.settings;
    // No key helps a custom server whose address is refused: say why instead.
    if (ProviderFactory::choice(settings) == AIProvider::openAICompatible
        && !ProviderFactory::isAcceptableBaseURL(settings.aiBaseURL()))
        return L(QStringLiteral("ai.setup.addressRefused"));
    return L(QStringLiteral("ai.setup.key"));
}

// --- properties --------------------------------------------------------------

void AIAdvisorViewModel::setMode(Mode mode)
{
    // Like the setters below, it returns early on an equal value, so the change signal fires only
    // on a real change.
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

QString AIAdvisorViewModel::modeName() const
{
    return m_mode == Mode::chat ? QStringLiteral("chat") : QStringLiteral("report");
}

// Names other than "chat" and "report" are ignored and leave the mode as it is.
void AIAdvisorViewModel::setModeName(const QString &name)
{
    if (name == QStringLiteral("chat"))
        setMode(Mode::chat);
    else if (name == QStringLiteral("report"))
        setMode(Mode::report);
}

QString AIAdvisorViewModel::phaseName() const
{
    switch (m_phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::needsSetup: return QStringLiteral("needsSetup");
    case Phase::gathering: return QStringLiteral("gathering");
    case Phase::analyzing: return QStringLiteral("analyzing");
    case Phase::results: return QStringLiteral("results");
    case Phase::error: return QStringLiteral("error");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

void AIAdvisorViewModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void AIAdvisorViewModel::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void AIAdvisorViewModel::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void AIAdvisorViewModel::setInput(const QString &input)
{
    if (m_input == input)
        return;
    // canSend is sampled before and after the change so canSendChanged fires only when the answer
    // flips.
    const bool couldSend = canSend();
    m_input = input;
    emit inputChanged();
    if (canSend() != couldSend)
        emit canSendChanged();
}

bool AIAdvisorViewModel::canSend() const
{
    // While a reply runs, the button stays enabled whatever the input holds.
    if (m_isResponding)
        return true;
    // Spaces and tabs only: a lone line break still enables the button, and
    // send() then ignores it.
    for (const QChar c : m_input) {
        // For example, input made of two spaces and a line break yields true here, and send()
        // trims it to nothing and returns.
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    }
    return false;
}

void AIAdvisorViewModel::setResponding(bool responding)
{
    if (m_isResponding == responding)
        return;
    const bool couldSend = canSend();
    m_isResponding = responding;
    emit respondingChanged();
    if (canSend() != couldSend)
        emit canSendChanged();
}

void AIAdvisorViewModel::setChatStep(const QString &step)
{
    if (m_chatStep == step)
        return;
    m_chatStep = step;
    emit chatStepChanged();
}

void AIAdvisorViewModel::setProposal(std::optional<CleanupProposal> proposal)
{
    // Returns early only when both the old and the new proposal are absent. Replacing one proposal
    // with another always resets the row model and emits.
    if (!m_proposal && !proposal)
        return;
    m_proposal = std::move(proposal);
    m_proposalItems.reset(m_proposal ? m_proposal->items : QList<CleanableItem>());
    emit proposalChanged();
}

QString AIAdvisorViewModel::summary() const { return m_analysis ? m_analysis->summary : QString(); }

QVariantList AIAdvisorViewModel::anomalies() const
{
    QVariantList list;
    if (!m_analysis)
        return list;
    for (const AIAnomaly &anomaly : m_analysis->anomalies) {
        // QML gets plain maps: ids without braces, severity as text, and an empty string where no
        // metric is given.
        list.append(QVariantMap{{QStringLiteral("id"), anomaly.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("severity"), severityName(anomaly.severity)},
                                {QStringLiteral("title"), anomaly.title},
                                {QStringLiteral("evidence"), anomaly.evidence},
                                {QStringLiteral("metric"), anomaly.metric.value_or(QString())}});
    }
    return list;
}

QVariantList AIAdvisorViewModel::recommendations() const
{
    QVariantList list;
    if (!m_analysis)
        return list;
    for (const AIRecommendationItem &rec : m_analysis->recommendations) {
        // The section goes through sectionFor, so an unknown name becomes an empty string rather
        // than a raw value.
        list.append(QVariantMap{{QStringLiteral("id"), rec.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("severity"), severityName(rec.severity)},
                                {QStringLiteral("title"), rec.title},
                                {QStringLiteral("detail"), rec.detail},
                                {QStringLiteral("section"), rec.actionSection ? sectionFor(*rec.actionSection) : QString()}});
    }
    return list;
}

QVariantList AIAdvisorViewModel::suggestedActions() const
{
    QVariantList list;
    if (!m_analysis)
        return list;
    for (const AISuggestedAction &action : m_analysis->suggestedActions) {
        list.append(QVariantMap{{QStringLiteral("id"), action.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("title"), action.title},
                                {QStringLiteral("rationale"), action.rationale},
                                {QStringLiteral("section"), sectionFor(action.section)}});
    }
    return list;
}

QStringList AIAdvisorViewModel::proposalKinds() const
{
    QStringList kinds;
    if (m_proposal) {
        for (CleanupKind kind : m_proposal->kinds)
            kinds.append(toString(kind));
    }
    return kinds;
}

int AIAdvisorViewModel::proposalItemCount() const { return m_proposal ? int(m_proposal->items.size()) : 0; }

qint64 AIAdvisorViewModel::proposalBytes() const { return m_proposal ? m_proposal->bytes : 0; }

QString AIAdvisorViewModel::proposalMessage() const
{
    if (!m_proposal)
        return {};
    const Localizer &localizer = Localizer::shared();
    // Three wordings. With no permanent items, the plain message is used; with only permanent
    // items, the permanent message. Otherwise, for example 5 items with 2 already in the Trash,
    // the mixed message joins a part for 3 to the Trash and a part for 2 deleted for good, each
    // with its own bytes. countedKey picks the plural form from the count.
    const qint64 count = m_proposal->items.size();
    const qint64 permanent = m_proposalItems.permanentCount();
    const QString bytes = localizer.formatBytes(m_proposal->bytes);
    if (permanent == 0)
        return localizer.format(localizer.countedKey(QStringLiteral("ai.proposal.message"), count), QList<FormatArg>{bytes, count});
    if (permanent == count)
        return localizer.format(localizer.countedKey(QStringLiteral("ai.proposal.message.permanent"), count),
                                QList<FormatArg>{bytes, count});
    const QString toTrash = localizer.format(localizer.countedKey(QStringLiteral("ai.proposal.part.trash"), count - permanent),
                                             QList<FormatArg>{count - permanent, localizer.formatBytes(m_proposalItems.trashBytes())});
    const QString forGood = localizer.format(localizer.countedKey(QStringLiteral("ai.proposal.part.permanent"), permanent),
                                             QList<FormatArg>{permanent, localizer.formatBytes(m_proposalItems.permanentBytes())});
    return localizer.format(QStringLiteral("ai.proposal.message.mixed"), QList<FormatArg>{bytes, toTrash, forGood});
}

QString AIAdvisorViewModel::proposalNote() const
{
    return L(proposalPermanentCount() > 0 ? QStringLiteral("ai.proposal.note.permanent") : QStringLiteral("ai.proposal.note"));
}

QString AIAdvisorViewModel::proposalSpoken() const
{
    if (!m_proposal)
        return {};
    // As many names as a glance at the list takes in.
    constexpr int namesSpoken = 5;
    const Localizer &localizer = Localizer::shared();
    QStringList parts{proposalMessage()};
    for (const bool permanent : {true, false}) {
        qint64 more = 0;
        QStringList names = m_proposalItems.names(permanent, namesSpoken, &more);
        if (names.isEmpty())
            continue;
        QString list = names.join(QStringLiteral(", "));
        if (more > 0)
            list += QLatin1Char(' ') + localizer.format(QStringLiteral("ai.proposal.more"), QList<FormatArg>{more});
        parts.append(localizer.format(permanent ? QStringLiteral("ai.proposal.spoken.permanent")
                                                : QStringLiteral("ai.proposal.spoken.trash"),
                                      QList<FormatArg>{list}));
    }
    QStringList kinds;
    for (CleanupKind kind : m_proposal->kinds)
        kinds.append(localizer.L(QStringLiteral("cat.%1.title").arg(toString(kind))));
    if (!kinds.isEmpty())
        parts.append(localizer.format(QStringLiteral("ai.proposal.spoken.kinds"), QList<FormatArg>{kinds.join(QStringLiteral(", "))}));
    parts.append(proposalNote());
    return parts.join(QLatin1Char(' '));
}

QString AIAdvisorViewModel::proposalConfirmText() const
{
    return L(proposalPermanentCount() > 0 ? QStringLiteral("ai.proposal.confirm.permanent") : QStringLiteral("ai.proposal.confirm"));
}

// --- sections ----------------------------------------------------------------

QString AIAdvisorViewModel::sectionFor(const QString &name)
{
    // Accepts either the environment-style name or the plain string form, and returns the plain
    // form, or an empty string when neither matches.
    std::optional<AppSection> section = appSectionFromEnvName(name);
    if (!section)
        section = appSectionFromString(name);
    return section ? toString(*section) : QString();
}

void AIAdvisorViewModel::openSection(const QString &name)
{
    // Normalized through sectionFor so either spelling works. Nothing happens without an
    // application state or for an unknown name.
    const std::optional<AppSection> section = appSectionFromString(sectionFor(name));
    if (section && m_appState)
        m_appState->go(*section);
}

void AIAdvisorViewModel::openSettings()
{
    if (m_appState)
        m_appState->go(AppSection::settings);
}

// --- engine and context ------------------------------------------------------

QString AIAdvisorViewModel::contextPreamble()
{
    // The fixed instruction that leads the first chat turn, before the context JSON.
    return QStringLiteral("Here is the current system context as JSON. Analyze it.");
}

std::shared_ptr<AIAdvisorViewModel::Engine> AIAdvisorViewModel::makeEngine(AppState *appState,
                                                                          std::shared_ptr<LLMProvider> provider) const
{
    auto engine = std::make_shared<Engine>();
    engine->provider = std::move(provider);
    // The registry reads from the given application state. Registry and agent are both QObjects
    // released through the event loop, and the agent also gets the resolved language code.
    engine->registry = laterDeleted(new AIToolRegistry(m_services.sources(appState)));
    engine->agent = laterDeleted(new AIAgent(engine->provider, engine->registry, Localizer::shared().resolvedCode()));
    return engine;
}

void AIAdvisorViewModel::buildContext(AppState *appState, std::function<void(const SystemContext &)> then)
{
    // Only what the application already knows; no scan is started here.
    const MetricsCenter *metrics = appState->metrics();
    // The metrics are copied now and captured by value, so the context describes the moment of the
    // request even though disks are read later.
    const SystemSnapshot snapshot = metrics->snapshot();
    const QList<double> cpuHistory = metrics->cpuHistory();
    const QList<double> memHistory = metrics->memHistory();
    const QList<ProcessSample> processes = metrics->processes();
    const std::optional<qint64> reclaimable = appState->lastReclaimable();

    const QPointer<AIAdvisorViewModel> self(this);
    // If the view model is gone when the disks arrive, then is never called and the caller's flow
    // simply stops.
    onMainThread(m_services.readDisks()).then(longLived(), [self, snapshot, cpuHistory, memHistory, processes, reclaimable,
                                              then = std::move(then)](const QList<DiskHealth> &disks) {
        if (!self)
            return;
        // A missing reclaimable size counts as zero for the health evaluation. It stays missing
        // for anomaly detection, and it marks the clean-up summary as not scanned.
        const HealthReport health = RecommendationEngine::evaluate(snapshot, reclaimable.value_or(0));
        const QList<AnomalyFlag> findings =
            AnomalyHeuristics::detect(snapshot, cpuHistory, memHistory, processes, reclaimable, disks);
        SystemContextBuilder::CleanupSummary cleanup;
        cleanup.scanned = reclaimable.has_value();
        cleanup.reclaimableBytes = reclaimable;
        const SystemContext context = SystemContextBuilder::build(
            snapshot, cpuHistory, memHistory, processes, disks, cleanup, std::nullopt, std::nullopt, health, findings,
            Localizer::shared().resolvedCode(), self->m_services.settings->aiRedactSensitive());
        then(context);
    });
}

// --- report ------------------------------------------------------------------

void AIAdvisorViewModel::onAppear(AppState *appState)
{
    // Resting phases are settled again. In any other phase only readiness is refreshed, so a
    // running or displayed report is left alone.
    m_appState = appState;
    if (m_phase == Phase::idle || m_phase == Phase::needsSetup)
        settleResting();
    else
        refreshReadiness();
}

void AIAdvisorViewModel::analyze()
{
    // A new request supersedes the running one and any still asking the keyring.
    m_reportCancel.cancel();
    // Every callback of this run compares its generation with this counter. A later analyze,
    // cancelReport or resetReport bumps it, and the stale steps return early.
    const quint64 generation = ++m_reportGeneration;
    refreshReadiness([this, generation](bool ready) {
        if (generation != m_reportGeneration)
            return;
        if (!ready) {
            setPhase(Phase::needsSetup);
            return;
        }
        // Without an application state from onAppear, nothing starts and the phase stays as it
        // was.
        if (!m_appState)
            return;
        // A fresh token replaces the one cancelled above, so the new run does not start out
        // cancelled.
        m_reportCancel = CancelToken();
        setErrorText(QString());
        setPhase(Phase::gathering);
        setStatusText(L(QStringLiteral("ai.gathering")));
        m_services.makeProviderLater(this, [this, generation](std::shared_ptr<LLMProvider> provider,
                                                              std::exception_ptr error) {
            if (generation != m_reportGeneration)
                return;
            std::shared_ptr<Engine> engine;
            try {
                // Rethrowing inside the try lets a provider failure and a makeEngine throw both
                // end in reportFailed.
                if (error)
                    std::rethrow_exception(error);
                if (!m_appState)
                    return;
                engine = makeEngine(m_appState, std::move(provider));
            } catch (...) {
                reportFailed(std::current_exception());
                return;
            }
            // The engine is captured by value, which keeps it alive while the context is built.
            buildContext(m_appState, [this, generation, engine](const SystemContext &context) {
                reportContextReady(generation, engine, context);
            });
        });
    });
}

void AIAdvisorViewModel::reportContextReady(quint64 generation, const std::shared_ptr<Engine> &engine,
                                            const SystemContext &context)
{
    if (generation != m_reportGeneration)
        return;
    setPhase(Phase::analyzing);
    setStatusText(L(QStringLiteral("ai.analyzing")));
    const QPointer<AIAdvisorViewModel> self(this);
    onMainThread(engine->agent->runReport(context, m_reportCancel))
        .then(longLived(), [self, generation, engine](QFuture<AIAnalysis> future) {
            if (self)
                self->reportFinished(generation, future);
            releaseLater(engine);
        });
}

void AIAdvisorViewModel::reportFinished(quint64 generation, QFuture<AIAnalysis> future)
{
    if (generation != m_reportGeneration)
        return;
    try {
        // Rethrows a failure the future carries, so it goes to reportFailed.
        future.waitForFinished();
    } catch (...) {
        reportFailed(std::current_exception());
        return;
    }
    // A cancelled run, or one with no result, returns to a resting phase instead of showing an
    // error.
    if (future.isCanceled() || future.resultCount() == 0) {
        settleResting();
        return;
    }
    m_analysis = future.result();
    emit analysisChanged();
    setPhase(Phase::results);
}

void AIAdvisorViewModel::reportFailed(std::exception_ptr error)
{
    // A cancellation is not an error to the user: the screen goes back to idle or setup.
    if (isCancellation(error)) {
        settleResting();
        return;
    }
    setErrorText(describe(error));
    setPhase(Phase::error);
}

void AIAdvisorViewModel::cancelReport()
{
    m_reportCancel.cancel();
    ++m_reportGeneration;
    // Only a running report is settled; results or an error already on screen stay.
    if (m_phase == Phase::gathering || m_phase == Phase::analyzing)
        settleResting();
}

void AIAdvisorViewModel::resetReport()
{
    m_reportCancel.cancel();
    ++m_reportGeneration;
    // Unlike cancelReport, this clears the analysis and settles whatever the phase.
    if (m_analysis) {
        m_analysis.reset();
        emit analysisChanged();
    }
    settleResting();
}

// --- chat --------------------------------------------------------------------

void AIAdvisorViewModel::send()
{
    // Trimming catches input that canSend still allowed, such as a lone line break.
    const QString text = m_input.trimmed();
    if (text.isEmpty() || m_isResponding)
        return;
    // A second send while the keyring is asked replaces the first.
    const quint64 generation = ++m_chatGeneration;
    refreshReadiness([this, generation, text](bool ready) {
        if (generation != m_chatGeneration)
            return;
        if (!ready) {
            // Falls back to report mode so the setup rows are shown.
            setPhase(Phase::needsSetup);
            setMode(Mode::report);
            return;
        }
        if (!m_appState)
            return;
        // The input is cleared and the user's message listed only once ready, so a refused send
        // keeps the typed text.
        setInput(QString());
        m_messages.append(ChatRole::user, text);
        setResponding(true);
        setChatStep(L(QStringLiteral("ai.step.investigating")));
        m_chatCancel = CancelToken();
        m_services.makeProviderLater(this, [this, generation, text](std::shared_ptr<LLMProvider> provider,
                                                                    std::exception_ptr error) {
            if (generation != m_chatGeneration)
                return;
            std::shared_ptr<Engine> engine;
            try {
                if (error)
                    std::rethrow_exception(error);
                // Responding was already switched on above, so it has to be ended here too.
                if (!m_appState) {
                    endResponding();
                    return;
                }
                engine = makeEngine(m_appState, std::move(provider));
            } catch (...) {
                chatFailed(std::current_exception());
                return;
            }
            startChat(generation, engine, text);
        });
    });
}

void AIAdvisorViewModel::startChat(quint64 generation, const std::shared_ptr<Engine> &engine, const QString &text)
{
    // Only the first turn of a conversation carries the context. Later turns send the user's text
    // alone.
    if (!m_conversation.isEmpty()) {
        chatTurn(generation, engine, text);
        return;
    }
    buildContext(m_appState, [this, generation, engine, text](const SystemContext &context) {
        if (generation != m_chatGeneration)
            return;
        // The first turn reads: preamble, blank line, context JSON, blank line, the localized user
        // prefix, a space, and the text.
        chatTurn(generation, engine,
                 contextPreamble() + QStringLiteral("\n\n") + context.json() + QStringLiteral("\n\n") +
                     L(QStringLiteral("ai.chat.userPrefix")) + QLatin1Char(' ') + text);
    });
}

void AIAdvisorViewModel::chatTurn(quint64 generation, const std::shared_ptr<Engine> &engine, const QString &turnText)
{
    // The turn is added to m_conversation whatever the run's outcome. Only a finished run replaces
    // the conversation with the agent's extended copy.
    LLMMessage turn;
    turn.role = LLMRole::user;
    turn.content.append(ContentBlock::text(turnText));
    m_conversation.append(turn);
    engine->working = m_conversation;
    const QPointer<AIAdvisorViewModel> self(this);
    // Step labels pass the generation check, so a superseded run cannot overwrite the current step
    // text.
    const auto onStep = [self, generation](const QString &label) {
        if (self && generation == self->m_chatGeneration)
            self->setChatStep(label);
    };
    onMainThread(engine->agent->runChat(engine->working, onStep, maxChatTurns, m_chatCancel))
        .then(longLived(), [self, generation, engine](QFuture<QString> future) {
            if (self)
                self->chatFinished(generation, engine, future);
            releaseLater(engine);
        });
}

void AIAdvisorViewModel::chatFinished(quint64 generation, const std::shared_ptr<Engine> &engine,
                                      QFuture<QString> future)
{
    // Stale runs are dropped before anything is appended or staged.
    if (generation != m_chatGeneration)
        return;
    try {
        future.waitForFinished();
    } catch (...) {
        chatFailed(std::current_exception());
        return;
    }
    if (future.isCanceled() || future.resultCount() == 0) {
        endResponding();
        return;
    }
    const QString reply = future.result();
    // The agent's working copy holds the tool calls and replies of this turn, and becomes the
    // conversation for the next one.
    m_conversation = engine->working;
    if (!reply.trimmed().isEmpty())
        appendAssistant(reply);
    const std::optional<CleanupProposal> &staged = engine->registry->pendingProposal();
    // A staged proposal of zero bytes is ignored, and any earlier proposal stays on screen.
    if (staged && staged->bytes >= 1)
        setProposal(*staged);
    if (const std::optional<AppSection> section = engine->registry->pendingNavigation()) {
        // A hint only: the section changes when the user opens it. Named as
        // its sidebar row names it.
        appendAssistant(Localizer::shared().format(QStringLiteral("ai.chat.openHint"),
                                                   QList<FormatArg>{L(localizationKey(*section))}));
    }
    endResponding();
}

void AIAdvisorViewModel::chatFailed(std::exception_ptr error)
{
    // A cancellation ends the reply silently; any other error is shown as an assistant message.
    if (!isCancellation(error))
        appendAssistant(describe(error));
    endResponding();
}

void AIAdvisorViewModel::endResponding()
{
    setResponding(false);
    setChatStep(QString());
}

void AIAdvisorViewModel::appendAssistant(const QString &text) { m_messages.append(ChatRole::assistant, text); }

void AIAdvisorViewModel::cancelChat()
{
    // Responding ends at once; a late reply is dropped by the bumped generation.
    m_chatCancel.cancel();
    ++m_chatGeneration;
    endResponding();
}

void AIAdvisorViewModel::cancel()
{
    // Stops both flows; each applies its own rules for which phase it leaves.
    cancelReport();
    cancelChat();
}

void AIAdvisorViewModel::clearChat()
{
    // Cancelled first, so no running reply writes into the cleared conversation.
    cancelChat();
    m_conversation.clear();
    m_messages.clear();
    setProposal(std::nullopt);
}

// --- proposal ----------------------------------------------------------------

namespace {
// The items that lie in the Trash now, so are deleted for good by a clean.
QList<CleanableItem> permanentOnes(const QList<CleanableItem> &items)
{
    // Used by confirmProposal before the clean, because afterwards the items are no longer where
    // isPermanent looks.
    QList<CleanableItem> found;
    for (const CleanableItem &item : items)
        if (AIAdvisorProposalModel::isPermanent(item))
            found.append(item);
    return found;
}

// Bytes of those that are gone after the clean.
qint64 goneBytes(const QList<CleanableItem> &permanent, const CleanResult &result)
{
    // Counts the permanent items that neither failed nor were rejected, and caps their size at
    // what the clean freed. For example, 3 GB of such items with 2 GB freed in total gives 2 GB.
    QList<CleanableItem> gone;
    for (const CleanableItem &item : permanent)
        if (!result.failed.contains(item.url) && !result.rejected.contains(item.url))
            gone.append(item);
    return std::min(FS::freedTogether(gone), result.freedBytes);
}
} // namespace

QString AIAdvisorViewModel::cleanedText(const CleanResult &result, const QList<CleanableItem> &permanent) const
{
    const Localizer &localizer = Localizer::shared();
    // Freed bytes split into permanent and trashed parts. For example, 5 GB freed with 2 GB gone
    // for good reports 3 GB moved and 2 GB deleted.
    const qint64 permanentBytes = goneBytes(permanent, result);
    const qint64 trashed = std::max<qint64>(0, result.freedBytes - permanentBytes);
    QSet<QUrl> inTrash;
    for (const CleanableItem &item : permanent)
        inTrash.insert(item.url);
    const QSet<QUrl> changed(result.changed.cbegin(), result.changed.cend());
    const QSet<QUrl> partly(result.partlyRemoved.cbegin(), result.partlyRemoved.cend());
    const QSet<QUrl> noTrash(result.noTrash.cbegin(), result.noTrash.cend());

    // Why each item stayed, counted by reason in a fixed order.
    const QStringList reasonKeys{QStringLiteral("ai.cleaned.why.notDeleted"), QStringLiteral("ai.cleaned.why.failed"),
                                 QStringLiteral("ai.cleaned.why.partly"),     QStringLiteral("ai.cleaned.why.noTrash"),
                                 QStringLiteral("ai.cleaned.why.changed"),    QStringLiteral("ai.cleaned.why.refused")};
    QList<qint64> counts(reasonKeys.size(), 0);
    int stayedInTrash = 0;
    for (const QUrl &url : result.failed) {
        stayedInTrash += inTrash.contains(url) ? 1 : 0;
        // Reasons are checked in order: partly removed, then no Trash, then already in the Trash
        // (not deleted), and otherwise a plain failure. So an item both partly removed and without
        // Trash counts only as partly removed.
        ++counts[partly.contains(url) ? 2 : noTrash.contains(url) ? 3 : inTrash.contains(url) ? 0 : 1];
    }
    for (const QUrl &url : result.rejected) {
        stayedInTrash += inTrash.contains(url) ? 1 : 0;
        // A rejected item counts as changed if it changed since it was staged, otherwise as
        // refused.
        ++counts[changed.contains(url) ? 4 : 5];
    }
    const qint64 notRemoved = result.failed.size() + result.rejected.size();

    QStringList lines;
    // When nothing was freed and something stayed: all of it in the Trash gives "nothing deleted",
    // none of it gives "nothing moved", and a mix gives "nothing removed".
    if (result.freedBytes < 1 && notRemoved > 0) {
        // Nothing left the disk: no "moved 0 bytes" for a clean that failed.
        lines.append(localizer.L(stayedInTrash == notRemoved ? QStringLiteral("ai.cleaned.nothingDeleted")
                                 : stayedInTrash == 0        ? QStringLiteral("ai.cleaned.nothingMoved")
                                                             : QStringLiteral("ai.cleaned.nothingRemoved")));
    } else {
        // The trash line also appears when both amounts are zero, so an empty result still reports
        // moving zero bytes.
        if (trashed > 0 || permanentBytes == 0)
            lines.append(localizer.format(QStringLiteral("ai.cleaned"), QList<FormatArg>{localizer.formatBytes(trashed)}));
        if (permanentBytes > 0)
            lines.append(localizer.format(QStringLiteral("ai.cleaned.permanent"),
                                          QList<FormatArg>{localizer.formatBytes(permanentBytes)}));
    }
    // One counted line per reason with a non-zero count, in the fixed order of reasonKeys.
    for (qsizetype i = 0; i < reasonKeys.size(); ++i) {
        if (counts.at(i) > 0)
            lines.append(localizer.format(localizer.countedKey(reasonKeys.at(i), counts.at(i)), QList<FormatArg>{counts.at(i)}));
    }
    return lines.join(QLatin1Char(' '));
}

void AIAdvisorViewModel::confirmProposal()
{
    if (!m_proposal)
        return;
    // The proposal is copied and cleared before the clean, so the sheet closes and a second
    // confirm returns early.
    const CleanupProposal proposal = *m_proposal;
    setProposal(std::nullopt);

    const QPointer<SettingsStore> settings(m_services.settings);
    const QPointer<AppState> state(m_appState);
    const QPointer<AIAdvisorViewModel> self(this);
    // Told apart before the clean: afterwards they are gone.
    const QList<CleanableItem> permanent = permanentOnes(proposal.items);
    // The continuation captures only guarded pointers and the item lists, so it never touches a
    // destroyed settings store, application state or view model.
    onMainThread(m_services.clean(proposal.items)).then(longLived(), [settings, state, self, permanent](const CleanResult &result) {
        // The totals belong to the settings and the application state, so
        // they are booked even when the advisor screen has gone meanwhile.
        if (settings)
            settings->recordFreed(result.freedFromDisk());
        // Reduced by what the clean freed, floored at zero, and left unset if no scan has run yet.
        // For example, 500 MB reclaimable with 800 MB freed gives 0.
        if (state && state->lastReclaimable())
            state->setLastReclaimable(std::max<qint64>(*state->lastReclaimable() - result.freedBytes, 0));
        if (self) {
            // Cancelled while it waited: nothing was touched.
            self->appendAssistant(result.cancelled ? L(QStringLiteral("ai.cleanCancelled"))
                                                   : self->cleanedText(result, permanent));
            emit self->proposalCleaned();
        }
    });
}

void AIAdvisorViewModel::cancelProposal()
{
    // Unlike dismissProposal, this also lists a cancellation message in the chat.
    if (!m_proposal)
        return;
    setProposal(std::nullopt);
    appendAssistant(L(QStringLiteral("ai.cleanCancelled")));
}

// Closes the sheet silently, without a chat message.
void AIAdvisorViewModel::dismissProposal() { setProposal(std::nullopt); }

} // namespace Nimbral
