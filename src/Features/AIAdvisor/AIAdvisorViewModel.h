#pragma once

#include "AIAdvisorChatModel.h"
#include "AIAdvisorProposalModel.h"
#include "AI/AIAnalysis.h"
#include "AI/AdvisorSources.h"
#include "AI/CancelToken.h"
#include "AI/CleanupProposal.h"
#include "AI/LLMMessage.h"
#include "AI/LLMProvider.h"
#include "AI/SystemContext.h"
#include "Models/CleanResult.h"
#include "Models/CleanableItem.h"
#include "Models/DiskHealth.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Nimbral {

class AppState;
class SettingsStore;

// Behind the AI advisor screen: the structured report, the chat with the
// model and its tools, and the one change the model may propose, a clean-up
// that runs only after the user confirms it. Builds the engine's objects
// anew for every request and keeps none of them. The report and the chat
// each have their own cancel token and generation: a request that was
// cancelled or superseded writes nothing, and a cancel is never shown as an
// error. Everything happens on the main thread; the screen may drop the
// model while a request runs.
class AIAdvisorViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "report" or "chat"; the screen's mode picker writes it.
    Q_PROPERTY(QString mode READ modeName WRITE setModeName NOTIFY modeChanged)
    // "idle", "needsSetup", "gathering", "analyzing", "results" or "error".
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(bool hasAnalysis READ hasAnalysis NOTIFY analysisChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY analysisChanged)
    // Maps: id, severity, title, evidence, metric ("" when absent).
    Q_PROPERTY(QVariantList anomalies READ anomalies NOTIFY analysisChanged)
    // Maps: id, severity, title, detail, section (resolved id, "" when none).
    Q_PROPERTY(QVariantList recommendations READ recommendations NOTIFY analysisChanged)
    // Maps: id, title, rationale, section (resolved id, "" when none).
    Q_PROPERTY(QVariantList suggestedActions READ suggestedActions NOTIFY analysisChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(Nimbral::AIAdvisorChatModel *messages READ messages CONSTANT)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    // The send button's state: a reply is pending (it stops), or the input
    // holds more than spaces and tabs.
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(bool isResponding READ isResponding NOTIFY respondingChanged)
    Q_PROPERTY(QString chatStep READ chatStep NOTIFY chatStepChanged)
    Q_PROPERTY(bool hasProposal READ hasProposal NOTIFY proposalChanged)
    Q_PROPERTY(QStringList proposalKinds READ proposalKinds NOTIFY proposalChanged)
    Q_PROPERTY(int proposalItemCount READ proposalItemCount NOTIFY proposalChanged)
    Q_PROPERTY(qint64 proposalBytes READ proposalBytes NOTIFY proposalChanged)
    // "Frees <bytes> across <n> items", in the current language.
    Q_PROPERTY(QString proposalMessage READ proposalMessage NOTIFY proposalChanged)
    // Of them, the items already in the Trash: a confirmation deletes them for good.
    Q_PROPERTY(int proposalPermanentCount READ proposalPermanentCount NOTIFY proposalChanged)
    // The sheet's closing note and button, which say whether all can be restored.
    Q_PROPERTY(QString proposalNote READ proposalNote NOTIFY proposalChanged)
    Q_PROPERTY(QString proposalConfirmText READ proposalConfirmText NOTIFY proposalChanged)
    // What the sheet says as a screen reader hears it when it opens: the
    // proposal, the names of what is deleted for good and of what goes to
    // the Trash (the first few, then how many more), the kinds and the note.
    Q_PROPERTY(QString proposalSpoken READ proposalSpoken NOTIFY proposalChanged)
    // Exactly the items a confirmation would remove.
    Q_PROPERTY(Nimbral::AIAdvisorProposalModel *proposalItems READ proposalItems CONSTANT)
    // Readiness as last evaluated (on appearing, on every operation and when
    // an AI switch changes); the operations themselves test it afresh.
    Q_PROPERTY(bool isReady READ readyShown NOTIFY readinessChanged)
    Q_PROPERTY(bool aiEnabled READ aiEnabledShown NOTIFY readinessChanged)
    Q_PROPERTY(bool providerConfigured READ configuredShown NOTIFY readinessChanged)
    // The set-up step for the provider: a key to add, or why the server
    // address of the custom choice was refused.
    Q_PROPERTY(QString providerStep READ providerStep NOTIFY readinessChanged)
    Q_PROPERTY(bool aiConsent READ aiConsentShown NOTIFY readinessChanged)

public:
    enum class Mode { report, chat };
    Q_ENUM(Mode)
    enum class Phase { idle, needsSetup, gathering, analyzing, results, error };
    Q_ENUM(Phase)
    using ChatRole = AIAdvisorChatModel::ChatRole;

    // What the model reaches the machine and the model services through.
    struct Services {
        SettingsStore *settings = nullptr;
        // Whether the chosen provider has what it needs, answered at once;
        // used when the later form below is not given.
        std::function<bool()> isConfigured;
        // The provider of the current settings, built at once; throws AIError.
        std::function<std::shared_ptr<LLMProvider>()> makeProvider;
        // The same two without waiting for the keyring: the answer comes on
        // the event loop while the context lives (or at once).
        std::function<void(QObject *context, std::function<void(bool)>)> isConfiguredLater;
        std::function<void(QObject *context,
                           std::function<void(std::shared_ptr<LLMProvider>, std::exception_ptr)>)>
            makeProviderLater;
        // Where the tools of one request read the machine from.
        std::function<AdvisorSources(AppState *)> sources;
        std::function<QFuture<QList<DiskHealth>>()> readDisks;
        // Moves the items to the Trash through the gate; runs off the main thread.
        std::function<QFuture<CleanResult>(const QList<CleanableItem> &)> clean;

        // The shared settings, the keyring's "apiKey" account, the machine's
        // readers and the file cleaner with the smart-cleanup gate.
        static Services system();
    };

    explicit AIAdvisorViewModel(QObject *parent = nullptr);
    explicit AIAdvisorViewModel(Services services, QObject *parent = nullptr);
    ~AIAdvisorViewModel() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString modeName() const;
    void setModeName(const QString &name);
    Phase phase() const { return m_phase; }
    QString phaseName() const;
    const std::optional<AIAnalysis> &analysis() const { return m_analysis; }
    bool hasAnalysis() const { return m_analysis.has_value(); }
    QString summary() const;
    QVariantList anomalies() const;
    QVariantList recommendations() const;
    QVariantList suggestedActions() const;
    QString statusText() const { return m_statusText; }
    QString errorText() const { return m_errorText; }
    AIAdvisorChatModel *messages() { return &m_messages; }
    QString input() const { return m_input; }
    void setInput(const QString &input);
    bool canSend() const;
    bool isResponding() const { return m_isResponding; }
    QString chatStep() const { return m_chatStep; }
    const std::optional<CleanupProposal> &proposal() const { return m_proposal; }
    bool hasProposal() const { return m_proposal.has_value(); }
    QStringList proposalKinds() const;
    int proposalItemCount() const;
    qint64 proposalBytes() const;
    QString proposalMessage() const;
    int proposalPermanentCount() const { return m_proposal ? m_proposalItems.permanentCount() : 0; }
    QString proposalNote() const;
    QString proposalConfirmText() const;
    QString proposalSpoken() const;
    AIAdvisorProposalModel *proposalItems() { return &m_proposalItems; }
    // The model-side history sent with every chat turn.
    const QList<LLMMessage> &conversation() const { return m_conversation; }
    AppState *appState() const { return m_appState; }

    // AI on, consented to and the provider configured, tested in that order
    // and afresh on every call (the keyring as last answered when only the
    // later check is given).
    bool isReady() const;
    bool readyShown() const { return m_readyShown; }
    bool aiEnabledShown() const { return m_enabledShown; }
    bool configuredShown() const { return m_configuredShown; }
    QString providerStep() const;
    bool aiConsentShown() const { return m_consentShown; }

    // Links the application state (weakly) and re-evaluates a resting report.
    Q_INVOKABLE void onAppear(Nimbral::AppState *appState);
    Q_INVOKABLE void analyze();
    Q_INVOKABLE void send();
    // Stops the running report and the running chat turn.
    Q_INVOKABLE void cancel();
    // Stops only the report (the progress screen's button).
    Q_INVOKABLE void cancelReport();
    // Stops only the chat turn (the chat's stop button).
    Q_INVOKABLE void cancelChat();
    Q_INVOKABLE void clearChat();
    Q_INVOKABLE void resetReport();
    Q_INVOKABLE void confirmProposal();
    Q_INVOKABLE void cancelProposal();
    // The sheet was closed some other way: the proposal goes, silently.
    Q_INVOKABLE void dismissProposal();

    // The section a model's name stands for: its aliases first, then the
    // exact id; "" when it names none.
    static QString sectionFor(const QString &name);
    Q_INVOKABLE QString resolveSection(const QString &name) const { return sectionFor(name); }
    // Opens the section a name stands for, when it names one and the
    // application state is still there.
    Q_INVOKABLE void openSection(const QString &name);
    Q_INVOKABLE void openSettings();

    // The preamble of the first chat turn.
    static QString contextPreamble();

signals:
    void modeChanged();
    void phaseChanged();
    void analysisChanged();
    void statusTextChanged();
    void errorTextChanged();
    void inputChanged();
    void canSendChanged();
    void respondingChanged();
    void chatStepChanged();
    void proposalChanged();
    void readinessChanged();
    // A confirmed clean-up finished; its outcome is the last message.
    void proposalCleaned();

private:
    struct Engine;

    std::shared_ptr<Engine> makeEngine(AppState *appState, std::shared_ptr<LLMProvider> provider) const;
    void buildContext(AppState *appState, std::function<void(const SystemContext &)> then);
    void reportContextReady(quint64 generation, const std::shared_ptr<Engine> &engine, const SystemContext &context);
    void reportFinished(quint64 generation, QFuture<AIAnalysis> future);
    void reportFailed(std::exception_ptr error);
    void startChat(quint64 generation, const std::shared_ptr<Engine> &engine, const QString &text);
    void chatTurn(quint64 generation, const std::shared_ptr<Engine> &engine, const QString &turnText);
    void chatFinished(quint64 generation, const std::shared_ptr<Engine> &engine, QFuture<QString> future);
    void chatFailed(std::exception_ptr error);
    void endResponding();
    void appendAssistant(const QString &text);

    void setPhase(Phase phase);
    void setStatusText(const QString &text);
    void setErrorText(const QString &text);
    void setResponding(bool responding);
    void setChatStep(const QString &step);
    void setProposal(std::optional<CleanupProposal> proposal);
    // Back to idle or needsSetup: at once as last known, then as the
    // keyring answers, unless a request has started meanwhile.
    void settleResting();
    // What a confirmed clean did, with the bytes deleted for good (items
    // that already lay in the Trash) told apart from those moved there, and
    // why any item stayed.
    QString cleanedText(const CleanResult &result, const QList<CleanableItem> &permanent) const;
    // Evaluates readiness afresh, publishes what the set-up rows show when
    // the answer comes, then tells `then` whether the advisor is ready.
    void refreshReadiness(std::function<void(bool)> then = {});

    Services m_services;
    QPointer<AppState> m_appState;

    Mode m_mode = Mode::report;
    Phase m_phase = Phase::idle;
    std::optional<AIAnalysis> m_analysis;
    QString m_statusText;
    QString m_errorText;
    AIAdvisorChatModel m_messages;
    QString m_input;
    bool m_isResponding = false;
    QString m_chatStep;
    std::optional<CleanupProposal> m_proposal;
    AIAdvisorProposalModel m_proposalItems;
    QList<LLMMessage> m_conversation;

    quint64 m_reportGeneration = 0;
    CancelToken m_reportCancel;
    quint64 m_chatGeneration = 0;
    CancelToken m_chatCancel;

    bool m_readyShown = false;
    bool m_enabledShown = false;
    bool m_configuredShown = false;
    bool m_consentShown = false;
};

} // namespace Nimbral
