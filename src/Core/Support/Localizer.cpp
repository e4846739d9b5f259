/*
 * Loads the string tables compiled into the resources, one per supported code, and keeps the
 * user's choice and the table in use in atomics. Lookups from any thread therefore see one whole
 * table. `set` stores the choice, swaps the table, announces, saves the choice and announces
 * again. The formatting helpers build a QLocale from the resolved code. The free functions all go
 * through the shared instance.
 */
#include "Support/Localizer.h"

#include "Platform/UserDefaults.h"
#include "Support/ByteFormatter.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QThread>

#include <algorithm>

namespace Nimbral {

namespace {

Localizer::Table readTable(const QString &code)
{
    Localizer::Table table;
    // When the resource cannot be opened, the table comes back empty, and `loadTable` then falls
    // back to English.
    QFile file(QStringLiteral(":/Nimbral_Nimbral.bundle/%1.lproj/Localizable.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only string values are kept. A document that does not parse, or that is not an object,
        // yields an empty object and so an empty table.
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

} // namespace

const Localizer::Table *Localizer::table(const QString &code)
{
    // Loaded once and never changed, so any thread may read them.
    static const Table en = readTable(QStringLiteral("en"));
    static const Table es = readTable(QStringLiteral("es"));
    if (code == QLatin1String("en"))
        return &en;
    if (code == QLatin1String("es"))
        return &es;
    return nullptr;
}

Localizer &Localizer::shared()
{
    // The lambda runs only on the first call. The instance is never deleted, so the returned
    // reference stays valid for the whole process.
    static Localizer *const instance = [] {
        auto *localizer = new Localizer();
        // It belongs to the main thread whoever asked first.
        if (QCoreApplication *app = QCoreApplication::instance())
            localizer->moveToThread(app->thread());
        return localizer;
    }();
    return *instance;
}

QStringList Localizer::systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

QString Localizer::standardSettingsFile()
{
    return UserDefaults::standardFilePath();
}

Localizer::Localizer(QStringList preferredLanguages, QString settingsFile, QObject *parent)
    : QObject(parent), m_preferred(std::move(preferredLanguages)), m_settingsFile(std::move(settingsFile))
{
    const std::optional<QString> stored = UserDefaults(m_settingsFile).stringValue(QLatin1String(settingsKey));
    // Missing, empty or unknown choices, "system" included, mean the system's.
    AppLanguage language = AppLanguage::system;
    if (stored == QLatin1String("en"))
        language = AppLanguage::en;
    else if (stored == QLatin1String("es"))
        language = AppLanguage::es;
    // The choice is stored before `loadTable`, because `loadTable` reads it back through
    // `resolvedCode`.
    m_language.store(language);
    loadTable();
}

QString Localizer::resolvedCode() const
{
    return Nimbral::resolvedCode(language(), m_preferred);
}

void Localizer::loadTable()
{
    const Table *chosen = table(resolvedCode());
    // The tables are compiled in; English stands in should one be unusable.
    if (!chosen || chosen->isEmpty())
        chosen = table(QStringLiteral("en"));
    m_table.store(chosen);
}

void Localizer::set(AppLanguage language)
{
    if (language == m_language.load())
        return;
    // The table is swapped before `languageChanged`, and the choice is saved before
    // `textsChanged`. Handlers of either signal therefore read the new texts, and handlers of
    // `textsChanged` also find it in the settings.
    m_language.store(language);
    loadTable();
    emit languageChanged();
    UserDefaults(m_settingsFile).setString(QLatin1String(settingsKey), toString(language));
    emit textsChanged();
}

void Localizer::setLanguageName(const QString &raw)
{
    if (std::optional<AppLanguage> language = appLanguageFromString(raw))
        set(*language);
}

QString Localizer::L(const QString &key) const
{
    const Table *current = m_table.load();
    // With no table, and with a missing key, the key itself is returned: a key "x" with no entry
    // gives "x".
    if (!current)
        return key;
    const auto it = current->constFind(key);
    return it == current->constEnd() ? key : *it;
}

QString Localizer::countedKey(const QString &key, qint64 count) const
{
    // With the key "items" and a count of 1, the result is "items.one" if the table has it. Counts
    // of 0 or 2 return "items" without looking at the table.
    if (count != 1)
        return key;
    const QString singular = key + QStringLiteral(".one");
    const Table *current = m_table.load();
    return current && current->contains(singular) ? singular : key;
}

QString Localizer::format(const QString &key, const QList<FormatArg> &args) const
{
    return TextFormatter::format(L(key), args, QLocale(resolvedCode()));
}

QString Localizer::format(const QString &key, const QVariantList &args) const
{
    QList<FormatArg> values;
    values.reserve(args.size());
    for (const QVariant &value : args)
        values.append(FormatArg::fromVariant(value));
    return format(key, values);
}

QString Localizer::formatDecimal(double value, int places) const
{
    // Places are clamped to 0..20. With 2 places the format is "%.2f"; with -3 it is "%.0f"; with
    // 50 it is "%.20f".
    const QString format = QStringLiteral("%.") + QString::number(std::clamp(places, 0, 20)) + QLatin1Char('f');
    return TextFormatter::format(format, QList<FormatArg>{value}, QLocale(resolvedCode()));
}

QString Localizer::formatCount(qint64 count) const
{
    // The count goes through the same formatter and locale as `format`, so it matches counts
    // written inside texts.
    return TextFormatter::format(QStringLiteral("%lld"), QList<FormatArg>{count}, QLocale(resolvedCode()));
}

QString Localizer::formatBytes(qint64 bytes) const
{
    return ByteFormatter::format(bytes, QLocale(resolvedCode()));
}

QString L(const QString &key)
{
    return Localizer::shared().L(key);
}

QString formatBytes(qint64 bytes)
{
    return Localizer::shared().formatBytes(bytes);
}

QString formatFreedBytes(qint64 bytes, bool keptByOtherNames)
{
    // When the flag is set, the text under "clean.keptByOtherName" replaces the byte count
    // entirely, and `bytes` is ignored.
    return keptByOtherNames ? L(QStringLiteral("clean.keptByOtherName")) : formatBytes(bytes);
}

} // namespace Nimbral
