#pragma once

#include "AI/KeychainStore.h"
#include "AI/NimbralCloudProvider.h"

#include <QDateTime>
#include <QLocale>

#include <optional>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Nimbral {

class SettingsStore;

// What the settings screen cannot bind to the store directly: the statistics
// texts, the provider table, the API key's state in the keyring, the
// threshold text and the rule for the compatible server's address. Every
// setting is still written to the store the moment it changes.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Nimbral::SettingsStore *settings READ settings CONSTANT)
    Q_PROPERTY(QString totalFreedText READ totalFreedText NOTIFY statisticsChanged)
    Q_PROPERTY(QString autoCleanCountText READ autoCleanCountText NOTIFY statisticsChanged)
    Q_PROPERTY(QString lastCleanText READ lastCleanText NOTIFY statisticsChanged)
    Q_PROPERTY(QVariantMap scheduleNotes READ scheduleNotes NOTIFY statisticsChanged)
    Q_PROPERTY(QVariantList providers READ providers CONSTANT)
    Q_PROPERTY(QString provider READ provider NOTIFY providerChanged)
    Q_PROPERTY(QVariantMap providerInfo READ providerInfo NOTIFY providerChanged)
    Q_PROPERTY(QString apiKeyDraft READ apiKeyDraft WRITE setApiKeyDraft NOTIFY keyStateChanged)
    Q_PROPERTY(bool hasStoredKey READ hasStoredKey NOTIFY keyStateChanged)
    Q_PROPERTY(bool keySaveFailed READ keySaveFailed NOTIFY keyStateChanged)
    Q_PROPERTY(bool canSaveKey READ canSaveKey NOTIFY keyStateChanged)
    Q_PROPERTY(QString baseURLText READ baseURLText WRITE setBaseURLText NOTIFY baseURLTextChanged)
    Q_PROPERTY(bool baseURLRefused READ baseURLRefused NOTIFY baseURLTextChanged)

public:
    using Clock = std::function<QDateTime()>;

    // The shared store, the desktop keyring, the interface language and the clock.
    explicit SettingsViewModel(QObject *parent = nullptr);
    SettingsViewModel(SettingsStore *settings, KeychainStore keychain, std::optional<QLocale> locale, Clock now,
                      QObject *parent = nullptr);

    SettingsStore *settings() const { return m_settings; }
    // The product's cloud address, the build's own unless set; without one
    // the cloud choice is shown as not available.
    void setCloudAPIBase(const QString &base) { m_cloudAPIBase = base; }

    QString totalFreedText() const;
    QString autoCleanCountText() const;
    QString lastCleanText() const;
    // For each schedule's raw value, what choosing it means for the Trash
    // (each run empties it for good) and whether a run is due at once;
    // nothing for "off".
    QVariantMap scheduleNotes() const;

    QVariantList providers() const;
    // The raw value of the chosen provider; text naming none counts as Anthropic.
    QString provider() const;
    QVariantMap providerInfo() const;
    // Stores the choice and reads the key state of the new provider.
    Q_INVOKABLE void chooseProvider(const QString &raw);

    QString apiKeyDraft() const { return m_apiKeyDraft; }
    void setApiKeyDraft(const QString &text);
    bool hasStoredKey() const { return m_hasStoredKey; }
    bool keySaveFailed() const { return m_keySaveFailed; }
    bool canSaveKey() const;
    // Asks the keyring whether the chosen provider has a key and clears the
    // draft; the answer arrives later (and is dropped if the provider changed
    // or the screen went meanwhile).
    Q_INVOKABLE void loadKeyState();
    // Stores the trimmed draft in the keyring, then reads the item back; a
    // blank draft stores nothing. Saving again waits for the first save.
    Q_INVOKABLE void saveKey();

    QString baseURLText() const { return m_baseURLText; }
    // Stored only when acceptable; otherwise kept here and refused.
    void setBaseURLText(const QString &text);
    bool baseURLRefused() const;
    // Empty (the local default), https with a host, or http to this computer only.
    static bool isAcceptableBaseURL(const QString &text);

    // The disk threshold as the whole percent the user chose.
    Q_INVOKABLE QString thresholdText(double threshold) const;
    static int thresholdPercent(double threshold);

    // Colours of a theme's swatch, whatever theme is in force.
    Q_INVOKABLE QVariantMap swatch(const QString &themeId) const;

    // "5 min. ago", "hace 2 días": abbreviated, in the given locale's language
    // (Spanish or, for any other, English).
    static QString relativeDate(const QDateTime &moment, const QDateTime &now, const QLocale &locale);

signals:
    void statisticsChanged();
    void providerChanged();
    void keyStateChanged();
    void baseURLTextChanged();

private:
    void scheduleClockRefresh();
    QPointer<SettingsStore> m_settings;
    QTimer m_clockTimer;
    QString m_cloudAPIBase = NimbralCloudProvider::productAPIBase();
    KeychainStore m_keychain;
    // Unset: the interface language's, read each time.
    std::optional<QLocale> m_locale;
    QLocale locale() const;
    Clock m_now;
    QString m_apiKeyDraft;
    bool m_hasStoredKey = false;
    bool m_keySaveFailed = false;
    bool m_savingKey = false;
    // Numbers keyring requests, so an answer for an older provider is dropped.
    quint64 m_keyRequest = 0;
    QString m_baseURLText;
};

} // namespace Nimbral
