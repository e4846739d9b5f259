/*
 * Backs the settings screen. It turns the settings store's statistics into localized text, and it
 * lists the AI provider choices with their availability and suggested models. It also handles the
 * chosen provider's API key through the keychain. Key loads and saves answer later, and each one
 * bumps m_keyRequest so that a callback from an older request is ignored. A single-shot timer
 * re-emits statisticsChanged at the moment the relative "last clean" text would change. The store,
 * keychain, locale and clock are passed in, and the default constructor wires the shared ones.
 */
#include "SettingsViewModel.h"

#include "AI/AIProvider.h"
#include "AI/ProviderFactory.h"
#include "AppPalette.h"
#include "Support/ByteFormatter.h"
#include "Support/Localizer.h"
#include "Support/SettingsStore.h"


#include <cmath>

namespace Nimbral {

namespace {

// One provider choice as the screen lists it: the enum value, a fixed label, and suggested model
// names shown as chips; an empty chip list suggests none.
struct ProviderRow {
    AIProvider provider;
    const char *label;
    QStringList chips;
};

// Built once on first use and shared; its order is the order the screen lists providers in, and
// providerInfo searches it for the chosen one.
const QList<ProviderRow> &providerRows()
{
    static const QList<ProviderRow> rows{
        {AIProvider::nimbralCloud, "Cloud", {}},
        {AIProvider::anthropic, "Claude",
         {QStringLiteral("claude-sonnet-4-6"), QStringLiteral("claude-opus-4-6"),
          QStringLiteral("claude-haiku-4-5-20251001")}},
        {AIProvider::openai, "OpenAI", {QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o-mini"), QStringLiteral("o4-mini")}},
        {AIProvider::gemini, "Gemini",
         {QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro"), QStringLiteral("gemini-2.0-flash")}},
        {AIProvider::openAICompatible, "Custom",
         {QStringLiteral("llama3.1"), QStringLiteral("qwen2.5"), QStringLiteral("mistral")}},
    };
    return rows;
}

// Builds the map QML reads for one row; availability is judged against cloudAPIBase, so the same
// row can show enabled or disabled.
QVariantMap providerMap(const ProviderRow &row, const QString &cloudAPIBase)
{
    const bool available = ProviderFactory::isAvailable(row.provider, cloudAPIBase);
    return {{QStringLiteral("raw"), toString(row.provider)},
            // A choice this build cannot offer is shown, disabled, with why.
            {QStringLiteral("available"), available},
            {QStringLiteral("unavailableReason"),
             available ? QString() : L(QStringLiteral("settings.ai.cloud.unavailable"))},
            // The compatible endpoint has no brand name: its label is a word.
            {QStringLiteral("label"), row.provider == AIProvider::openAICompatible
                                          ? L(QStringLiteral("settings.ai.custom"))
                                          : QString::fromLatin1(row.label)},
            {QStringLiteral("cloud"), row.provider == AIProvider::nimbralCloud},
            {QStringLiteral("baseURL"), row.provider == AIProvider::openAICompatible},
            {QStringLiteral("baseURLPlaceholder"), ProviderFactory::defaultBaseURL(AIProvider::openAICompatible)},
            {QStringLiteral("modelPlaceholder"), ProviderFactory::defaultModel(row.provider)},
            {QStringLiteral("chips"), row.chips}};
}

// Blanks as the key field's save button sees them: spaces and tabs, not line breaks.
bool isBlankWithoutLineBreaks(const QString &text)
{
    // Example: "" and " \t" are blank (an empty string never enters the loop), but " \n" is not,
    // because a line break returns false at once.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || !c.isSpace())
            return false;
    }
    return true;
}

} // namespace

// Default wiring: the shared store, a default keychain, no fixed locale (so the localizer's
// language decides) and the system clock.
SettingsViewModel::SettingsViewModel(QObject *parent)
    : SettingsViewModel(&SettingsStore::shared(), KeychainStore(), std::nullopt,
                        [] { return QDateTime::currentDateTime(); }, parent)
{
}

SettingsViewModel::SettingsViewModel(SettingsStore *settings, KeychainStore keychain, std::optional<QLocale> locale, Clock now,
                                     QObject *parent)
    : QObject(parent), m_settings(settings), m_keychain(std::move(keychain)), m_locale(std::move(locale)),
      m_now(std::move(now)), m_baseURLText(settings->aiBaseURL())
{
    // Any stored statistic or a language change re-emits statisticsChanged, so every text derived
    // from them is read again.
    connect(settings, &SettingsStore::totalFreedAllTimeChanged, this, &SettingsViewModel::statisticsChanged);
    connect(settings, &SettingsStore::autoCleanCountChanged, this, &SettingsViewModel::statisticsChanged);
    connect(settings, &SettingsStore::lastAutoCleanChanged, this, &SettingsViewModel::statisticsChanged);
    connect(&Localizer::shared(), &Localizer::languageChanged, this, &SettingsViewModel::statisticsChanged);
    connect(settings, &SettingsStore::aiProviderRawChanged, this, &SettingsViewModel::providerChanged);
    // "5 sec. ago" moves on by itself: the text is read again when it would change.
    m_clockTimer.setSingleShot(true);
    // Each tick reschedules, so the timer keeps firing at every boundary of the shown count.
    connect(&m_clockTimer, &QTimer::timeout, this, [this] {
        emit statisticsChanged();
        scheduleClockRefresh();
    });
    // A new last clean restarts the countdown from that clean's own age.
    connect(settings, &SettingsStore::lastAutoCleanChanged, this, &SettingsViewModel::scheduleClockRefresh);
    scheduleClockRefresh();
}

void SettingsViewModel::scheduleClockRefresh()
{
    const std::optional<QDateTime> last = m_settings->lastAutoClean();
    // With no last clean the text is the fixed "never", so there is nothing to refresh.
    if (!last) {
        m_clockTimer.stop();
        return;
    }
    // The unit the relative text counts in, and the time left until its count moves.
    const qint64 age = std::llabs(last->secsTo(m_now()));
    // Example: an age of 125 s gives unit 60, so the timer fires after 60 - 125 % 60 = 55 s, at
    // 180 s, when "2 min. ago" becomes "3 min. ago".
    const qint64 unit = age < 60 ? 1 : age < 3600 ? 60 : age < 86400 ? 3600 : 86400;
    m_clockTimer.start(std::chrono::seconds(unit - age % unit));
}

QLocale SettingsViewModel::locale() const
{
    // Figures read in the language of the texts around them.
    return m_locale.value_or(QLocale(Localizer::shared().resolvedCode()));
}

QString SettingsViewModel::totalFreedText() const
{
    return ByteFormatter::format(m_settings->totalFreedAllTime(), locale());
}

QString SettingsViewModel::autoCleanCountText() const
{
    return QString::number(m_settings->autoCleanCount());
}

QString SettingsViewModel::lastCleanText() const
{
    const std::optional<QDateTime> last = m_settings->lastAutoClean();
    // Without a recorded clean the localized "never" text is shown in place of a date.
    if (!last)
        return Localizer::shared().L(QStringLiteral("settings.stats.never"));
    return relativeDate(*last, m_now(), locale());
}

QVariantMap SettingsViewModel::scheduleNotes() const
{
    const Localizer &l = Localizer::shared();
    const std::optional<QDateTime> last = m_settings->lastAutoClean();
    QVariantMap notes;
    for (const CleanSchedule schedule : allCleanSchedules()) {
        const std::optional<qint64> interval = intervalSeconds(schedule);
        // Schedules without an interval are skipped and get no note in the map.
        if (!interval)
            continue;
        // As the store judges it once this schedule is chosen.
        const bool due = !last || *interval * 1000 <= last->msecsTo(m_now());
        // Example: an interval of 86400 s with the last clean 30 hours ago gives 86 400 000 ≤ 108
        // 000 000 ms, so the note is "due now"; with no last clean every schedule is due.
        notes.insert(toString(schedule), l.L(due ? QStringLiteral("settings.auto.dueNow") : QStringLiteral("settings.auto.forGood")));
    }
    return notes;
}

QVariantList SettingsViewModel::providers() const
{
    QVariantList list;
    // Every row is listed, unavailable ones included; providerMap marks those disabled.
    for (const ProviderRow &row : providerRows())
        list.append(providerMap(row, m_cloudAPIBase));
    return list;
}

QString SettingsViewModel::provider() const
{
    // Read through ProviderFactory::choice with the cloud base, the same call that providerInfo
    // and the key methods use, so all of them name the same provider.
    return toString(ProviderFactory::choice(*m_settings, m_cloudAPIBase));
}

QVariantMap SettingsViewModel::providerInfo() const
{
    const AIProvider chosen = ProviderFactory::choice(*m_settings, m_cloudAPIBase);
    for (const ProviderRow &row : providerRows()) {
        if (row.provider == chosen)
            return providerMap(row, m_cloudAPIBase);
    }
    // An empty map when the chosen provider has no row.
    return {};
}

void SettingsViewModel::chooseProvider(const QString &raw)
{
    const std::optional<AIProvider> provider = aiProviderFromString(raw);
    // Unknown strings and providers this build cannot offer are ignored, leaving the stored choice
    // as it was.
    if (!provider || !ProviderFactory::isAvailable(*provider, m_cloudAPIBase))
        return;
    m_settings->setAiProviderRaw(raw);
    // Key state belongs to a provider, so a switch reloads it for the new one.
    loadKeyState();
}

void SettingsViewModel::setApiKeyDraft(const QString &text)
{
    // An unchanged draft emits nothing.
    if (text == m_apiKeyDraft)
        return;
    m_apiKeyDraft = text;
    emit keyStateChanged();
}

bool SettingsViewModel::canSaveKey() const
{
    // Also false while a save runs, so the button cannot start a second one.
    return !m_savingKey && !isBlankWithoutLineBreaks(m_apiKeyDraft);
}

void SettingsViewModel::loadKeyState()
{
    // Bumping the request number voids any load or save still in flight; their callbacks compare
    // against it and return.
    const quint64 request = ++m_keyRequest;
    // The state is cleared before the answer comes, so the screen shows no stored key until the
    // keychain says there is one.
    m_hasStoredKey = false;
    m_keySaveFailed = false;
    m_savingKey = false;
    m_apiKeyDraft.clear();
    emit keyStateChanged();
    m_keychain.hasKeyLater(keychainService(ProviderFactory::choice(*m_settings, m_cloudAPIBase)), this, [this, request](bool stored) {
        if (request != m_keyRequest)
            return;
        m_hasStoredKey = stored;
        emit keyStateChanged();
    });
}

void SettingsViewModel::saveKey()
{
    // Whitespace at both ends, line breaks included, is dropped before storing; a draft that is
    // empty after trimming or a save already under way does nothing.
    const QString trimmed = m_apiKeyDraft.trimmed();
    if (trimmed.isEmpty() || m_savingKey)
        return;
    const QString service = keychainService(ProviderFactory::choice(*m_settings, m_cloudAPIBase));
    const quint64 request = ++m_keyRequest;
    m_savingKey = true;
    emit keyStateChanged();
    // Shared by the failure path and the confirming lookup: a key counts as saved only when that
    // lookup finds it.
    const auto finish = [this, request](bool stored) {
        if (request != m_keyRequest)
            return;
        m_savingKey = false;
        m_hasStoredKey = stored;
        m_keySaveFailed = !stored;
        // On failure the draft stays, so a retry needs no retyping.
        if (stored)
            m_apiKeyDraft.clear();
        emit keyStateChanged();
    };
    // The key goes to the keyring and nowhere else; a missing keyring is a
    // failure, never a reason to keep it in a file.
    m_keychain.saveLater(trimmed, service, this, [this, service, request, finish](bool saved) {
        if (request != m_keyRequest)
            return;
        if (!saved) {
            finish(false);
            return;
        }
        // A successful write is confirmed by asking the keychain again, and that answer sets
        // hasStoredKey and keySaveFailed.
        m_keychain.hasKeyLater(service, this, finish);
    });
}

void SettingsViewModel::setBaseURLText(const QString &text)
{
    if (text == m_baseURLText)
        return;
    m_baseURLText = text;
    // The field keeps whatever was typed, but only an acceptable URL reaches the store;
    // baseURLRefused reports the rest.
    if (isAcceptableBaseURL(text))
        m_settings->setAiBaseURL(text);
    emit baseURLTextChanged();
}

bool SettingsViewModel::baseURLRefused() const
{
    return !isAcceptableBaseURL(m_baseURLText);
}

bool SettingsViewModel::isAcceptableBaseURL(const QString &text)
{
    return ProviderFactory::isAcceptableBaseURL(text);
}

// Example: 0.585 gives floor(58.5 + 1e-9) = 58, so real fractions still round down.
int SettingsViewModel::thresholdPercent(double threshold)
{
    // A slider step of 0.58 is stored as 0.57999…; the tiny allowance keeps
    // the percent the user chose while still rounding real fractions down.
    return int(std::floor(threshold * 100.0 + 1e-9));
}

QString SettingsViewModel::thresholdText(double threshold) const
{
    return Localizer::shared().format(QStringLiteral("settings.alerts.diskFull"),
                                      QList<FormatArg>{thresholdPercent(threshold)});
}

QVariantMap SettingsViewModel::swatch(const QString &themeId) const
{
    // Builds the palette for any theme id, not only the current one, so each theme's colours can
    // be previewed.
    const AppPalette palette = AppPalette::with(themeId);
    return {{QStringLiteral("bgTop"), palette.bgTop},
            {QStringLiteral("bgBottom"), palette.bgBottom},
            {QStringLiteral("accent"), palette.accent},
            {QStringLiteral("accent2"), palette.accent2}};
}

QString SettingsViewModel::relativeDate(const QDateTime &moment, const QDateTime &now, const QLocale &locale)
{
    // Only Spanish gets its own words; every other language uses the English forms.
    const bool spanish = locale.language() == QLocale::Spanish;
    const qint64 seconds = moment.secsTo(now);
    // The moment lies after now when the difference is negative, which switches to the "in …"
    // forms.
    const bool future = seconds < 0;
    const qint64 span = std::llabs(seconds);
    struct Unit {
        qint64 seconds;
        const char *en;
        const char *es;
    };
    static const Unit units[] = {
        {365LL * 86400, "yr.", "a."}, {30LL * 86400, "mo.", "m."}, {7LL * 86400, "wk.", "sem."},
        {86400, "day", "d"},           {3600, "hr.", "h"},          {60, "min.", "min"},
        {1, "sec.", "s"},
    };
    // Seconds are the default, so a span of 0 still reads "0 sec. ago".
    const Unit *unit = &units[std::size(units) - 1];
    // Units run from largest to smallest and the first one the span reaches is taken. Example: 200
    // 000 s is past a day but under a week, so the count is 200000 / 86400 = 2 and the text is "2
    // days ago".
    for (const Unit &u : units) {
        if (span >= u.seconds) {
            unit = &u;
            break;
        }
    }
    const qint64 count = span / unit->seconds;
    const QString number = locale.toString(count);
    if (spanish) {
        QString word = QLatin1String(unit->es);
        // Day is the only unit written as a full word, so it alone is made plural.
        if (unit->seconds == 86400)
            word = count == 1 ? QStringLiteral("día") : QStringLiteral("días");
        return (future ? QStringLiteral("dentro de %1 %2") : QStringLiteral("hace %1 %2")).arg(number, word);
    }
    QString word = QLatin1String(unit->en);
    if (unit->seconds == 86400)
        word = count == 1 ? QStringLiteral("day") : QStringLiteral("days");
    return (future ? QStringLiteral("in %1 %2") : QStringLiteral("%1 %2 ago")).arg(number, word);
}

} // namespace Nimbral
