#pragma once

#include "Models/CleanSchedule.h"
#include "Platform/UserDefaults.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace Nimbral {

// Every user setting except the interface language, persisted under fixed
// keys and written through on every change. One process-wide instance
// (`shared()`), owned by the main thread. QML reaches it as a singleton.
//
// The colour theme lives in the interface layer: it reads `colorThemeRaw()`
// when it is created and follows `colorThemeSelected`, which is emitted after
// every set of the theme and before `colorThemeRawChanged`, so the palette is
// switched before anything bound to the setting redraws.
class SettingsStore final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool alertsEnabled READ alertsEnabled WRITE setAlertsEnabled NOTIFY alertsEnabledChanged)
    Q_PROPERTY(double diskAlertThreshold READ diskAlertThreshold WRITE setDiskAlertThreshold NOTIFY diskAlertThresholdChanged)
    Q_PROPERTY(bool memoryAlertEnabled READ memoryAlertEnabled WRITE setMemoryAlertEnabled NOTIFY memoryAlertEnabledChanged)
    Q_PROPERTY(QString schedule READ scheduleRaw WRITE setScheduleRaw NOTIFY scheduleChanged)
    Q_PROPERTY(QDateTime lastAutoClean READ lastAutoCleanMoment NOTIFY lastAutoCleanChanged)
    Q_PROPERTY(qint64 totalFreedAllTime READ totalFreedAllTime NOTIFY totalFreedAllTimeChanged)
    Q_PROPERTY(qint64 autoCleanCount READ autoCleanCount NOTIFY autoCleanCountChanged)
    Q_PROPERTY(bool aiEnabled READ aiEnabled WRITE setAiEnabled NOTIFY aiEnabledChanged)
    Q_PROPERTY(bool aiConsent READ aiConsent WRITE setAiConsent NOTIFY aiConsentChanged)
    Q_PROPERTY(bool aiRedactSensitive READ aiRedactSensitive WRITE setAiRedactSensitive NOTIFY aiRedactSensitiveChanged)
    Q_PROPERTY(QString aiProviderRaw READ aiProviderRaw WRITE setAiProviderRaw NOTIFY aiProviderRawChanged)
    Q_PROPERTY(QString aiModel READ aiModel WRITE setAiModel NOTIFY aiModelChanged)
    Q_PROPERTY(QString aiBaseURL READ aiBaseURL WRITE setAiBaseURL NOTIFY aiBaseURLChanged)
    Q_PROPERTY(QString colorThemeRaw READ colorThemeRaw WRITE setColorThemeRaw NOTIFY colorThemeRawChanged)
    // False once a change could not be written to the file: it holds only
    // until the program ends (and so does this flag).
    Q_PROPERTY(bool saved READ isSaved NOTIFY savedChanged)

public:
    // Keys of the defaults store.
    static constexpr const char *alertsEnabledKey = "alertsEnabled";
    static constexpr const char *diskAlertThresholdKey = "diskAlertThreshold";
    static constexpr const char *memoryAlertEnabledKey = "memoryAlertEnabled";
    static constexpr const char *scheduleKey = "cleanSchedule";
    static constexpr const char *lastAutoCleanKey = "lastAutoClean";
    static constexpr const char *totalFreedAllTimeKey = "totalFreedAllTime";
    static constexpr const char *autoCleanCountKey = "autoCleanCount";
    static constexpr const char *aiEnabledKey = "aiEnabled";
    static constexpr const char *aiConsentKey = "aiConsent";
    static constexpr const char *aiRedactSensitiveKey = "aiRedactSensitive";
    static constexpr const char *aiProviderKey = "aiProvider";
    static constexpr const char *aiModelKey = "aiModel";
    static constexpr const char *aiBaseURLKey = "aiBaseURL";
    static constexpr const char *colorThemeKey = "colorTheme";

    // The process-wide store over the standard defaults file, created on first use.
    static SettingsStore &shared();

    // A store over the given defaults file. The program uses `shared()` only;
    // tests build their own over a fixture file.
    explicit SettingsStore(const QString &defaultsFilePath, QObject *parent = nullptr);
    ~SettingsStore() override;

    QString defaultsFilePath() const;

    bool alertsEnabled() const { return m_alertsEnabled; }
    double diskAlertThreshold() const { return m_diskAlertThreshold; }
    bool memoryAlertEnabled() const { return m_memoryAlertEnabled; }
    CleanSchedule schedule() const { return m_schedule; }
    QString scheduleRaw() const { return toString(m_schedule); }
    std::optional<QDateTime> lastAutoClean() const { return m_lastAutoClean; }
    // Invalid when no run was recorded.
    QDateTime lastAutoCleanMoment() const { return m_lastAutoClean.value_or(QDateTime()); }
    qint64 totalFreedAllTime() const { return m_totalFreedAllTime; }
    qint64 autoCleanCount() const { return m_autoCleanCount; }
    bool aiEnabled() const { return m_aiEnabled; }
    bool aiConsent() const { return m_aiConsent; }
    bool aiRedactSensitive() const { return m_aiRedactSensitive; }
    QString aiProviderRaw() const { return m_aiProviderRaw; }
    QString aiModel() const { return m_aiModel; }
    QString aiBaseURL() const { return m_aiBaseURL; }
    QString colorThemeRaw() const { return m_colorThemeRaw; }
    bool isSaved() const { return m_saved; }

    // Each set writes the value through, even when it did not change.
    void setAlertsEnabled(bool value);
    void setDiskAlertThreshold(double value);
    void setMemoryAlertEnabled(bool value);
    void setSchedule(CleanSchedule value);
    // A word that names no schedule is ignored.
    void setScheduleRaw(const QString &raw);
    void setAiEnabled(bool value);
    void setAiConsent(bool value);
    void setAiRedactSensitive(bool value);
    void setAiProviderRaw(const QString &value);
    void setAiModel(const QString &value);
    void setAiBaseURL(const QString &value);
    void setColorThemeRaw(const QString &value);

    // Whether a scheduled auto-clean should run now: never while the schedule
    // is off; otherwise once the schedule's interval has passed since the last
    // run (at once when no run was ever recorded).
    Q_INVOKABLE bool isAutoCleanDue() const;
    bool isAutoCleanDueAt(const QDateTime &now) const;
    // Records that an auto-clean run starts now: stamps the moment and counts it.
    Q_INVOKABLE void markAutoCleanRun();
    // Adds freed bytes to the all-time total; less than one byte changes nothing.
    Q_INVOKABLE void recordFreed(qint64 bytes);

signals:
    void savedChanged();
    void alertsEnabledChanged();
    void diskAlertThresholdChanged();
    void memoryAlertEnabledChanged();
    void scheduleChanged();
    void lastAutoCleanChanged();
    void totalFreedAllTimeChanged();
    void autoCleanCountChanged();
    void aiEnabledChanged();
    void aiConsentChanged();
    void aiRedactSensitiveChanged();
    void aiProviderRawChanged();
    void aiModelChanged();
    void aiBaseURLChanged();
    void colorThemeRawChanged();
    // The theme to switch to (any text; a word that names no theme means the
    // default palette). Emitted on every set of the theme.
    void colorThemeSelected(const QString &colorThemeRaw);

private:
    void load();

    UserDefaults m_defaults;
    bool m_saved = true;
    bool m_alertsEnabled = true;
    double m_diskAlertThreshold = 0.9;
    bool m_memoryAlertEnabled = true;
    CleanSchedule m_schedule = CleanSchedule::off;
    std::optional<QDateTime> m_lastAutoClean;
    qint64 m_totalFreedAllTime = 0;
    qint64 m_autoCleanCount = 0;
    bool m_aiEnabled = false;
    bool m_aiConsent = false;
    bool m_aiRedactSensitive = true;
    QString m_aiProviderRaw = QStringLiteral("anthropic");
    QString m_aiModel;
    QString m_aiBaseURL;
    QString m_colorThemeRaw = QStringLiteral("aqua");
};

} // namespace Nimbral
