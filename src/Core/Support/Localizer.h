#pragma once

#include "Models/AppLanguage.h"
#include "Support/TextFormatter.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>

namespace Nimbral {

// The interface language and every visible text, looked up by dotted key in
// the string table of the chosen language. The choice is kept in the user's
// settings under "appLanguage". One shared instance lives on the main thread;
// lookups are safe from any thread and read whichever table is current.
class Localizer final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ languageName WRITE setLanguageName NOTIFY languageChanged)
    Q_PROPERTY(QString resolvedCode READ resolvedCode NOTIFY languageChanged)

public:
    using Table = QHash<QString, QString>;

    // The process-wide instance, created on first use.
    static Localizer &shared();

    // `preferredLanguages` stands for the user's system languages ("es-MX"),
    // used when the choice is `system`; the choice is read from and written to
    // the settings file.
    explicit Localizer(QStringList preferredLanguages = systemPreferredLanguages(),
                       QString settingsFile = standardSettingsFile(), QObject *parent = nullptr);

    static QStringList systemPreferredLanguages();
    // The per-user settings file shared with the settings store.
    static QString standardSettingsFile();
    static constexpr const char *settingsKey = "appLanguage";

    AppLanguage language() const { return m_language.load(); }
    QString languageName() const { return toString(language()); }
    // Choosing the current language again does nothing at all.
    void set(AppLanguage language);
    // For QML: a raw value; unknown text is ignored.
    void setLanguageName(const QString &raw);
    // "en" or "es", the table in use.
    QString resolvedCode() const;

    // The text of `key`, or the key itself when the table has none.
    Q_INVOKABLE QString L(const QString &key) const;
    // The key to use for a text about `count` things: `key` + ".one" when
    // count is 1 and the table has that key (both languages say "1 item",
    // not "1 items"), else `key`.
    Q_INVOKABLE QString countedKey(const QString &key, qint64 count) const;
    // The text of `key` used as a printf-style format and filled with `args`.
    QString format(const QString &key, const QList<FormatArg> &args) const;
    Q_INVOKABLE QString format(const QString &key, const QVariantList &args) const;
    // A count on its own, grouped as the texts around it group theirs.
    Q_INVOKABLE QString formatCount(qint64 count) const;
    // A number with `places` decimals, written as the current language writes it.
    Q_INVOKABLE QString formatDecimal(double value, int places) const;
    // A byte count as the file-size formatter writes it in the current language.
    Q_INVOKABLE QString formatBytes(qint64 bytes) const;

    // The table compiled in for "en" or "es"; null for any other code.
    static const Table *table(const QString &code);

signals:
    // Announced when the choice changes, and the table already follows it.
    void languageChanged();
    // Announced once more after the choice is stored, so anything that caches
    // texts rebuilds them.
    void textsChanged();

private:
    void loadTable();

    QStringList m_preferred;
    QString m_settingsFile;
    std::atomic<AppLanguage> m_language{AppLanguage::system};
    std::atomic<const Table *> m_table{nullptr};
};

// Shorthand for Localizer::shared().L(key).
QString L(const QString &key);
// Shorthand for Localizer::shared().formatBytes(bytes).
QString formatBytes(qint64 bytes);
// What a chosen item frees, as its row says it: its bytes, or, when it frees
// nothing because other names keep what it holds, that in words.
QString formatFreedBytes(qint64 bytes, bool keptByOtherNames);
template <typename Item>
QString formatFreedBytes(const Item &item)
{
    return formatFreedBytes(item.size, item.size == 0 && !item.shared.isEmpty());
}

} // namespace Nimbral
