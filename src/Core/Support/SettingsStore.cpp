/*
 * Keeps every setting in fields that are read once from the defaults file, with a fallback for
 * each absent key, and answers all reads from those fields. Each setter updates its field, writes
 * the value through to the defaults store, and emits its change signal only when the value
 * differed. The defaults store reports each flush through a callback, which drives the saved flag.
 * markAutoCleanRun and recordFreed write the auto-clean bookkeeping, and the due check reads it.
 */
#include "Support/SettingsStore.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <limits>

namespace Nimbral {

namespace {

// The keys are ASCII constants, so converting them from Latin-1 leaves them unchanged.
const QString key(const char *name) { return QString::fromLatin1(name); }

// True when the value really changed (observers are told only then); the
// caller writes it through either way.
template<typename T>
bool assign(T &field, const T &value)
{
    // QString fields compare by content, so setting an equal string emits nothing.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

SettingsStore &SettingsStore::shared()
{
    // Never destroyed: every change is already on disk, and a static QObject
    // outliving the application object would be torn down in the wrong order.
    static SettingsStore *const instance = [] {
        auto *store = new SettingsStore(UserDefaults::standardFilePath());
        // The first caller may be a worker thread; the store is then handed to the application's
        // thread, which owns it from then on. With no application object yet, it stays on the
        // thread that made it.
        if (QCoreApplication *app = QCoreApplication::instance(); app && store->thread() != app->thread())
            store->moveToThread(app->thread());
        return store;
    }();
    return *instance;
}

SettingsStore::SettingsStore(const QString &defaultsFilePath, QObject *parent)
    : QObject(parent)
    , m_defaults(defaultsFilePath)
{
    // The fields are filled from the file before the flush callback is registered.
    load();
    // Each flush reports whether it was written, and saved takes that outcome. For example, a
    // failure after a success flips it from true to false, a later success flips it back, and a
    // repeat of the same outcome signals nothing.
    m_defaults.onFlushed([this](bool saved) {
        if (assign(m_saved, saved))
            emit savedChanged();
    });
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::defaultsFilePath() const { return m_defaults.filePath(); }

void SettingsStore::load()
{
    m_alertsEnabled = m_defaults.boolValue(key(alertsEnabledKey)).value_or(true);
    m_diskAlertThreshold = m_defaults.doubleValue(key(diskAlertThresholdKey)).value_or(0.9);
    m_memoryAlertEnabled = m_defaults.boolValue(key(memoryAlertEnabledKey)).value_or(true);
    // An absent key reads as an empty string. An empty or unknown word names no schedule, so the
    // setting falls back to off.
    m_schedule = cleanScheduleFromString(m_defaults.stringValue(key(scheduleKey)).value_or(QString()))
                     .value_or(CleanSchedule::off);

    // Seconds since 1970; zero, negative or unrepresentable means no run.
    const double lastSeconds = m_defaults.doubleValue(key(lastAutoCleanKey)).value_or(0);
    // The upper bound keeps lastSeconds * 1000 inside qint64 for llround. For example, 9.0e15
    // seconds is 9.0e18 ms, just under the 64-bit maximum of about 9.22e18.
    if (lastSeconds > 0 && lastSeconds < 9.0e15)
        m_lastAutoClean = QDateTime::fromMSecsSinceEpoch(std::llround(lastSeconds * 1000.0));
    else
        m_lastAutoClean.reset();

    // Stored as a double; a value outside the 64-bit range reads as 0.
    m_totalFreedAllTime = m_defaults.integerValue(key(totalFreedAllTimeKey)).value_or(0);
    m_autoCleanCount = m_defaults.integerValue(key(autoCleanCountKey)).value_or(0);
    m_aiEnabled = m_defaults.boolValue(key(aiEnabledKey)).value_or(false);
    m_aiConsent = m_defaults.boolValue(key(aiConsentKey)).value_or(false);
    m_aiRedactSensitive = m_defaults.boolValue(key(aiRedactSensitiveKey)).value_or(true);
    // The provider and theme are kept as raw text and are not checked against any list here.
    m_aiProviderRaw = m_defaults.stringValue(key(aiProviderKey)).value_or(QStringLiteral("anthropic"));
    m_aiModel = m_defaults.stringValue(key(aiModelKey)).value_or(QString());
    m_aiBaseURL = m_defaults.stringValue(key(aiBaseURLKey)).value_or(QString());
    m_colorThemeRaw = m_defaults.stringValue(key(colorThemeKey)).value_or(QStringLiteral("aqua"));
}

void SettingsStore::setAlertsEnabled(bool value)
{
    // The field changes before the write and the signal, so a handler run by the signal already
    // reads the new value.
    const bool changed = assign(m_alertsEnabled, value);
    m_defaults.setBool(key(alertsEnabledKey), value);
    if (changed)
        emit alertsEnabledChanged();
}

void SettingsStore::setDiskAlertThreshold(double value)
{
    const bool changed = assign(m_diskAlertThreshold, value);
    m_defaults.setDouble(key(diskAlertThresholdKey), value);
    if (changed)
        emit diskAlertThresholdChanged();
}

void SettingsStore::setMemoryAlertEnabled(bool value)
{
    const bool changed = assign(m_memoryAlertEnabled, value);
    m_defaults.setBool(key(memoryAlertEnabledKey), value);
    if (changed)
        emit memoryAlertEnabledChanged();
}

void SettingsStore::setSchedule(CleanSchedule value)
{
    const bool changed = assign(m_schedule, value);
    // The enum is stored as its word, the same form that load parses back.
    m_defaults.setString(key(scheduleKey), toString(value));
    if (changed)
        emit scheduleChanged();
}

void SettingsStore::setScheduleRaw(const QString &raw)
{
    // A valid word goes through setSchedule, so it is written and signalled like any other set. An
    // unknown word leaves both the field and the file untouched.
    if (const std::optional<CleanSchedule> schedule = cleanScheduleFromString(raw))
        setSchedule(*schedule);
}

void SettingsStore::setAiEnabled(bool value)
{
    const bool changed = assign(m_aiEnabled, value);
    m_defaults.setBool(key(aiEnabledKey), value);
    if (changed)
        emit aiEnabledChanged();
}

void SettingsStore::setAiConsent(bool value)
{
    const bool changed = assign(m_aiConsent, value);
    m_defaults.setBool(key(aiConsentKey), value);
    if (changed)
        emit aiConsentChanged();
}

void SettingsStore::setAiRedactSensitive(bool value)
{
    const bool changed = assign(m_aiRedactSensitive, value);
    m_defaults.setBool(key(aiRedactSensitiveKey), value);
    if (changed)
        emit aiRedactSensitiveChanged();
}

void SettingsStore::setAiProviderRaw(const QString &value)
{
    const bool changed = assign(m_aiProviderRaw, value);
    m_defaults.setString(key(aiProviderKey), value);
    if (changed)
        emit aiProviderRawChanged();
}

void SettingsStore::setAiModel(const QString &value)
{
    const bool changed = assign(m_aiModel, value);
    m_defaults.setString(key(aiModelKey), value);
    if (changed)
        emit aiModelChanged();
}

void SettingsStore::setAiBaseURL(const QString &value)
{
    const bool changed = assign(m_aiBaseURL, value);
    m_defaults.setString(key(aiBaseURLKey), value);
    if (changed)
        emit aiBaseURLChanged();
}

void SettingsStore::setColorThemeRaw(const QString &value)
{
    const bool changed = assign(m_colorThemeRaw, value);
    m_defaults.setString(key(colorThemeKey), value);
    // The palette switches first, so whatever redraws on the change below
    // already reads the new colours.
    emit colorThemeSelected(value);
    // Unlike colorThemeSelected, this signal fires only on a real change.
    if (changed)
        emit colorThemeRawChanged();
}

bool SettingsStore::isAutoCleanDue() const { return isAutoCleanDueAt(QDateTime::currentDateTime()); }

bool SettingsStore::isAutoCleanDueAt(const QDateTime &now) const
{
    // No interval means the schedule is off.
    const std::optional<qint64> interval = intervalSeconds(m_schedule);
    if (!interval)
        return false;
    if (!m_lastAutoClean)
        return true; // the distant past: every interval has passed
    // Negative when the last run lies in the future (clock set back).
    const qint64 elapsedMs = m_lastAutoClean->msecsTo(now);
    // For example, an interval of 86400 seconds needs elapsedMs of at least 86 400 000. One
    // millisecond short is not yet due.
    return *interval * 1000 <= elapsedMs;
}

void SettingsStore::markAutoCleanRun()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_lastAutoClean = now;
    ++m_autoCleanCount;
    // The moment is stored in seconds with a millisecond fraction: 1500 ms becomes 1.5, which load
    // multiplies by 1000 and rounds back to 1500.
    m_defaults.setDouble(key(lastAutoCleanKey), static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0);
    m_defaults.setInteger(key(autoCleanCountKey), m_autoCleanCount);
    // Both signals fire every time, since the count always rises and the moment is new.
    emit lastAutoCleanChanged();
    emit autoCleanCountChanged();
}

void SettingsStore::recordFreed(qint64 bytes)
{
    // Zero and negative amounts return without writing or signalling.
    if (bytes < 1)
        return;
    // Saturates instead of wrapping into a negative total.
    qint64 total = 0;
    // For example, a total of max - 10 plus 100 overflows, so the total is pinned at max and stays
    // there on later calls.
    if (__builtin_add_overflow(m_totalFreedAllTime, bytes, &total))
        total = std::numeric_limits<qint64>::max();
    m_totalFreedAllTime = total;
    // A double holds integers exactly only up to 2^53, so larger totals lose precision in the
    // file.
    m_defaults.setDouble(key(totalFreedAllTimeKey), static_cast<double>(m_totalFreedAllTime));
    emit totalFreedAllTimeChanged();
}

} // namespace Nimbral
