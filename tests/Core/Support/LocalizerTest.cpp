/*
 * Tests Localizer: how a stored or system language choice resolves to the en or es string table;
 * how choosing a language switches texts, persists to an INI settings file and announces the
 * change; and how keys, counted keys, counts and decimals are formatted. The StringTables tests
 * read the bundled tables directly to check that both languages hold the same keys, that singular
 * and plural texts and their translations take the same format specifiers, and that no key is
 * written twice in the JSON source. Each LocalizerTest case resets the sandbox first so that no
 * stored choice carries over.
 */
#include "Models/AppSection.h"
#include "Models/CleanupKind.h"
#include "Support/Localizer.h"
#include "GroupedCounts.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <thread>

using namespace Nimbral;
using Nimbral::Test::TestEnvironment;

namespace {

// The same file the Localizers under test are given, so what is written here is what they read
// when constructed.
QString settingsFile()
{
    return TestEnvironment::tmp() + QStringLiteral("/settings/Nimbral.conf");
}

// sync writes at once so a Localizer built next sees the value; any QVariant is accepted so
// non-string values can be tried too.
void storeLanguage(const QVariant &value)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("appLanguage"), value);
    settings.sync();
}

// Read back raw, to see exactly what the Localizer persisted.
QVariant storedLanguage()
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("appLanguage"));
}

// Every test starts without a stored choice, also when one process runs them all.
class LocalizerTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
};

} // namespace

TEST(AppLanguageTest, RawValuesAndResolvedCode)
{
    // The list must have exactly this order; each value then round-trips through its string form,
    // and matching is case-sensitive, so EN is rejected.
    ASSERT_EQ(allAppLanguages(), (QList<AppLanguage>{AppLanguage::system, AppLanguage::en, AppLanguage::es}));
    for (AppLanguage language : allAppLanguages())
        EXPECT_EQ(appLanguageFromString(toString(language)), language);
    EXPECT_FALSE(appLanguageFromString(QStringLiteral("EN")).has_value());

    struct Case {
        AppLanguage language;
        QStringList preferred;
        const char *code;
    };
    // For system, only the first preferred language decides, its language part compared without
    // case (ES-mx gives es); anything else, an empty list or C falls back to en, while an explicit
    // en or es ignores the list.
    const Case cases[] = {
        {AppLanguage::system, {"es-ES", "en-US"}, "es"},
        {AppLanguage::system, {"ES-mx"}, "es"},
        {AppLanguage::system, {"es"}, "es"},
        {AppLanguage::system, {"pt-BR", "es-ES"}, "en"}, // only the first counts
        {AppLanguage::system, {"en-GB"}, "en"},
        {AppLanguage::system, {}, "en"},
        {AppLanguage::system, {"C"}, "en"},
        {AppLanguage::en, {"es-ES"}, "en"},
        {AppLanguage::es, {"en-US"}, "es"},
        {AppLanguage::es, {}, "es"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolvedCode(c.language, c.preferred), QLatin1String(c.code)) << c.preferred.join(',').toStdString();
}

TEST_F(LocalizerTest, StoredChoiceAtStart)
{
    struct Case {
        std::optional<QVariant> stored;
        AppLanguage expected;
    };
    // Only the exact strings en, es and system are accepted; unknown, empty, wrongly cased, padded
    // or non-string values all fall back to system.
    const Case cases[] = {
        {std::nullopt, AppLanguage::system},
        {QStringLiteral("en"), AppLanguage::en},
        {QStringLiteral("es"), AppLanguage::es},
        {QStringLiteral("system"), AppLanguage::system},
        {QStringLiteral("fr"), AppLanguage::system},
        {QStringLiteral(""), AppLanguage::system},
        {QStringLiteral("ES"), AppLanguage::system},
        {QStringLiteral(" es"), AppLanguage::system},
        {QVariant(QStringList{QStringLiteral("es")}), AppLanguage::system},
    };
    for (const Case &c : cases) {
        // Each case starts with no file, so the previous case's value cannot be read.
        QFile::remove(settingsFile());
        if (c.stored)
            storeLanguage(*c.stored);
        const Localizer localizer({QStringLiteral("en-US")}, settingsFile());
        EXPECT_EQ(localizer.language(), c.expected) << (c.stored ? c.stored->toString().toStdString() : "none");
    }
}

TEST_F(LocalizerTest, SystemChoiceFollowsPreferredLanguages)
{
    // Under system the preferred list picks both the table and the number format: Spanish texts
    // with a decimal comma, while Portuguese falls back to English texts and a decimal point.
    const Localizer spanish({QStringLiteral("es-ES")}, settingsFile());
    EXPECT_EQ(spanish.resolvedCode(), QStringLiteral("es"));
    EXPECT_EQ(spanish.L(QStringLiteral("section.help")), QStringLiteral("Ayuda"));
    EXPECT_EQ(spanish.formatBytes(1'550'000), QStringLiteral("1,6 MB"));

    const Localizer portuguese({QStringLiteral("pt-BR")}, settingsFile());
    EXPECT_EQ(portuguese.resolvedCode(), QStringLiteral("en"));
    EXPECT_EQ(portuguese.L(QStringLiteral("section.help")), QStringLiteral("Help"));
    EXPECT_EQ(portuguese.formatBytes(1'550'000), QStringLiteral("1.6 MB"));

    // An empty preferred list still gives the English texts.
    const Localizer none(QStringList{}, settingsFile());
    EXPECT_EQ(none.L(QStringLiteral("section.help")), QStringLiteral("Help"));
}

TEST_F(LocalizerTest, ChoosingTheCurrentLanguageDoesNothing)
{
    // This localizer already follows system, so choosing system again changes nothing, and an
    // unknown name is ignored.
    Localizer localizer({QStringLiteral("es-ES")}, settingsFile());
    int announcements = 0;
    QObject::connect(&localizer, &Localizer::languageChanged, &localizer, [&] { ++announcements; });
    QObject::connect(&localizer, &Localizer::textsChanged, &localizer, [&] { ++announcements; });
    localizer.set(AppLanguage::system);
    localizer.setLanguageName(QStringLiteral("system"));
    localizer.setLanguageName(QStringLiteral("klingon"));
    EXPECT_EQ(announcements, 0);
    // No announcement and no write: the settings file is not even created.
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(LocalizerTest, ChoosingALanguageSwitchesTextsPersistsAndAnnouncesTwice)
{
    Localizer localizer({QStringLiteral("en-US")}, settingsFile());
    ASSERT_EQ(localizer.L(QStringLiteral("section.settings")), QStringLiteral("Settings"));

    QStringList seen;
    // Each handler records what it reads at the moment its signal fires, which pins both the order
    // (languageChanged, then textsChanged) and that texts and the stored value are already updated
    // before either fires.
    QObject::connect(&localizer, &Localizer::languageChanged, &localizer,
                     [&] { seen << QStringLiteral("language:") + localizer.L(QStringLiteral("section.settings")); });
    QObject::connect(&localizer, &Localizer::textsChanged, &localizer,
                     [&] { seen << QStringLiteral("texts:") + storedLanguage().toString(); });
    localizer.set(AppLanguage::es);
    // Whoever redraws on either announcement already reads the new texts.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("language:Ajustes"), QStringLiteral("texts:es")}));
    EXPECT_EQ(localizer.language(), AppLanguage::es);
    EXPECT_EQ(localizer.languageName(), QStringLiteral("es"));

    // The next start restores the choice.
    const Localizer next({QStringLiteral("en-US")}, settingsFile());
    EXPECT_EQ(next.language(), AppLanguage::es);
    EXPECT_EQ(next.L(QStringLiteral("section.settings")), QStringLiteral("Ajustes"));

    // Back to system by name: it is stored as the string system, the texts return to English, and
    // two more entries show this change is announced twice too.
    localizer.setLanguageName(QStringLiteral("system"));
    EXPECT_EQ(storedLanguage().toString(), QStringLiteral("system"));
    EXPECT_EQ(localizer.L(QStringLiteral("section.settings")), QStringLiteral("Settings"));
    EXPECT_EQ(seen.size(), 4);
}

TEST_F(LocalizerTest, MissingKeyReturnsTheKey)
{
    for (const char *code : {"en-US", "es-ES"}) {
        const Localizer localizer({QString::fromLatin1(code)}, settingsFile());
        // Lookup is exact: an unknown key, an empty key, a bare prefix, a different case and a
        // trailing space all come back unchanged in both languages.
        for (const char *key : {"cleanup.nothing.here", "", "section.", "Section.help", "section.help "})
            EXPECT_EQ(localizer.L(QString::fromLatin1(key)), QString::fromLatin1(key)) << code << key;
    }
}

TEST_F(LocalizerTest, FormatLooksUpAndFills)
{
    const Localizer localizer({QStringLiteral("en-US")}, settingsFile());
    // A missing key is its own format.
    EXPECT_EQ(localizer.format(QStringLiteral("%lld of %@"), QList<FormatArg>{qint64(2), QStringLiteral("x")}),
              QStringLiteral("2 of x"));
    // An argument the text has no place for is dropped, here through the QVariantList overload.
    EXPECT_EQ(localizer.format(QStringLiteral("section.help"), QVariantList{QStringLiteral("x")}),
              QStringLiteral("Help"));
}

TEST_F(LocalizerTest, CountedKeyPicksTheSingularOnlyForOne)
{
    struct Case {
        const char *code;
        qint64 count;
        const char *expected;
    };
    // Only a count of exactly 1 takes the singular; 0, 2 and -1 take the plural.
    const QList<Case> cases{{"es-ES", 1, "1 elemento"}, {"es-ES", 0, "0 elementos"}, {"es-ES", 2, "2 elementos"},
                            {"es-ES", -1, "-1 elementos"}, {"en-US", 1, "1 item"}, {"en-US", 11, "11 items"}};
    for (const Case &c : cases) {
        const Localizer localizer({QString::fromLatin1(c.code)}, settingsFile());
        // countedKey returns the key to use for this count, and format then fills it with the
        // count.
        const QString key = localizer.countedKey(QStringLiteral("reclaim.items"), c.count);
        EXPECT_EQ(localizer.format(key, QList<FormatArg>{c.count}), QString::fromUtf8(c.expected)) << c.code << c.count;
    }
    // Without a singular text the key stays as it is.
    const Localizer localizer({QStringLiteral("en-US")}, settingsFile());
    // A key with no singular entry, or one that does not exist, comes back unchanged, so the
    // result can always be passed on to format.
    EXPECT_EQ(localizer.countedKey(QStringLiteral("menu.found"), 1), QStringLiteral("menu.found"));
    EXPECT_EQ(localizer.countedKey(QStringLiteral("no.such.key"), 1), QStringLiteral("no.such.key"));
}

TEST_F(LocalizerTest, CountsOfFiveDigitsAndMoreAreGroupedAsTheLanguageWritesThem)
{
    struct Case {
        const char *code;
        QVariant count;
        const char *expected;
    };
    // Grouping starts at five digits: 9999 stays ungrouped in both languages, while 20000 becomes
    // 20,000 or 20.000; negative counts are grouped too. Some counts are plain int in the
    // QVariant, to cover that type on the QVariantList path.
    const QList<Case> cases{
        {"en-US", qint64(20000), "20,000 items"},  {"es-ES", qint64(20000), "20.000 elementos"},
        {"en-US", qint64(100000), "100,000 items"}, {"es-ES", qint64(1234567), "1.234.567 elementos"},
        {"en-US", 9999, "9999 items"},             {"es-ES", qint64(9999), "9999 elementos"},
        {"en-US", qint64(-20000), "-20,000 items"}, {"en-US", 12, "12 items"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const Localizer localizer({QString::fromLatin1(c.code)}, settingsFile());
        // From C++ and from QML alike.
        EXPECT_EQ(localizer.format(QStringLiteral("reclaim.items"), QList<FormatArg>{c.count.toLongLong()}),
                  QString::fromUtf8(c.expected));
        EXPECT_EQ(localizer.format(QStringLiteral("reclaim.items"), QVariantList{c.count}), QString::fromUtf8(c.expected));
    }
}

TEST_F(LocalizerTest, ACountOnItsOwnIsGroupedLikeTheTextsAroundIt)
{
    // Each entry gives a language, a count and the text expected for it; formatCount must group a
    // bare count by the same rule as the formatted texts.
    for (const Nimbral::Test::GroupedCount &c : Nimbral::Test::groupedCounts()) {
        SCOPED_TRACE(c.text);
        const Localizer localizer({QString::fromLatin1(c.language == AppLanguage::es ? "es-ES" : "en-US")}, settingsFile());
        EXPECT_EQ(localizer.formatCount(c.count), QString::fromLatin1(c.text));
    }
}

// A decimal figure on its own is written with the language's decimal mark.
TEST_F(LocalizerTest, ADecimalIsWrittenAsTheLanguageWritesIt)
{
    // Rounds to the given places: 42.716 gives 42.72 and 31.46 gives 31,5; with zero places there
    // is no decimal mark, and -1.25 with one place gives -1.2, not -1.3.
    const struct {
        const char *code;
        double value;
        int places;
        const char *expected;
    } cases[] = {
        {"en-US", 42.716, 2, "42.72"}, {"es-ES", 42.716, 2, "42,72"}, {"es-ES", 31.46, 1, "31,5"},
        {"es-ES", 0.0, 2, "0,00"},     {"es-ES", 7.0, 0, "7"},        {"en-US", -1.25, 1, "-1.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.expected);
        const Localizer localizer({QString::fromLatin1(c.code)}, settingsFile());
        EXPECT_EQ(localizer.formatDecimal(c.value, c.places), QString::fromLatin1(c.expected));
    }
}

TEST(StringTablesTest, EverySingularTextHasItsPluralAndTheSameValues)
{
    // The English table is read directly, not through a Localizer.
    const Localizer::Table *en = Localizer::table(QStringLiteral("en"));
    ASSERT_TRUE(en);
    for (auto it = en->begin(); it != en->end(); ++it) {
        if (!it.key().endsWith(QLatin1String(".one")))
            continue;
        // chopped(4) removes the .one suffix, so a key x.one gives the plural key x.
        const QString plural = it.key().chopped(4);
        ASSERT_TRUE(en->contains(plural)) << it.key().toStdString();
        // Both are filled with the same arguments.
        static const QRegularExpression specifier(QStringLiteral("%(?:\\d+\\$)?(?:\\.\\d+)?l{0,2}[@dfiu%]"));
        QStringList one, many;
        for (const QRegularExpressionMatch &m : specifier.globalMatch(it.value()))
            one << m.captured();
        for (const QRegularExpressionMatch &m : specifier.globalMatch(en->value(plural)))
            many << m.captured();
        EXPECT_EQ(one, many) << it.key().toStdString();
    }
}

TEST_F(LocalizerTest, SharedInstanceBelongsToTheMainThread)
{
    Localizer *fromWorker = nullptr;
    // shared() is first asked for from a plain std::thread, yet it must return the same instance,
    // owned by the application's main thread.
    std::thread worker([&] { fromWorker = &Localizer::shared(); });
    worker.join();
    EXPECT_EQ(fromWorker, &Localizer::shared());
    EXPECT_EQ(Localizer::shared().thread(), QCoreApplication::instance()->thread());
    // The sandbox has no stored choice and the test environment's languages decide.
    EXPECT_EQ(Localizer::shared().language(), AppLanguage::system);
    // The free function L also returns an unknown key unchanged.
    EXPECT_EQ(L(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
}

TEST(StringTablesTest, BothLanguagesHoldTheSameKeysWithMatchingFormats)
{
    const Localizer::Table *en = Localizer::table(QStringLiteral("en"));
    const Localizer::Table *es = Localizer::table(QStringLiteral("es"));
    ASSERT_TRUE(en && es);
    ASSERT_FALSE(en->isEmpty());
    QStringList enKeys = en->keys();
    QStringList esKeys = es->keys();
    enKeys.sort();
    esKeys.sort();
    // The sorted key lists must be equal, so neither language has a key the other lacks.
    EXPECT_EQ(enKeys, esKeys);

    // A translation must take the same values as the English format.
    static const QRegularExpression specifier(QStringLiteral("%(?:\\d+\\$)?(?:\\.\\d+)?l{0,2}[@dfiu%]"));
    // Sorted, so a translation may reorder positional arguments but must use the same specifiers,
    // each as many times.
    const auto specifiers = [](const QString &text) {
        QStringList found;
        for (const QRegularExpressionMatch &m : specifier.globalMatch(text))
            found << m.captured();
        found.sort();
        return found;
    };
    for (auto it = en->begin(); it != en->end(); ++it) {
        // Empty or whitespace-only texts fail in both tables; a key missing in Spanish reads as
        // empty here and fails as well.
        EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
        const QString spanish = es->value(it.key());
        EXPECT_FALSE(spanish.trimmed().isEmpty()) << it.key().toStdString();
        EXPECT_EQ(specifiers(it.value()), specifiers(spanish)) << it.key().toStdString();
        // The Linux build speaks of the computer, not the Mac.
        EXPECT_FALSE(it.value().contains(QRegularExpression(QStringLiteral("\\bMac\\b"))))
            << it.key().toStdString();
    }
}

// The Spanish desktop writes the Trash in lower case in running text ("Mover
// a la papelera") and capitalised only as a name on its own ("Papelera").
TEST(StringTablesTest, SpanishWritesTheTrashAsTheDesktopDoes)
{
    const Localizer::Table *es = Localizer::table(QStringLiteral("es"));
    ASSERT_TRUE(es);
    // Any text containing the capitalised word must be that word alone, so running text has to use
    // the lower-case form.
    for (auto it = es->begin(); it != es->end(); ++it) {
        if (it.value().contains(QLatin1String("Papelera"))) {
            EXPECT_EQ(it.value(), QStringLiteral("Papelera")) << it.key().toStdString();
        }
    }
}

TEST(StringTablesTest, NoKeyIsWrittenTwice)
{
    // A key written twice loads silently as its last text, so an edit of
    // the first one would change nothing.
    static const QRegularExpression keyLine(QStringLiteral("^\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*:"));
    for (const char *code : {"en", "es"}) {
        // The raw resource file is read, not the loaded table, because loading has already merged
        // any duplicates.
        QFile file(QStringLiteral(":/Nimbral_Nimbral.bundle/%1.lproj/Localizable.json").arg(QLatin1String(code)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << code;
        QSet<QString> seen;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QRegularExpressionMatch m = keyLine.match(QString::fromUtf8(line));
            if (!m.hasMatch())
                continue;
            EXPECT_FALSE(seen.contains(m.captured(1))) << code << ": " << m.captured(1).toStdString();
            seen.insert(m.captured(1));
        }
        // More than 100 keys must be found, so a layout the pattern no longer matches cannot pass
        // as having no duplicates.
        EXPECT_GT(seen.size(), 100) << code;
    }
}

TEST(StringTablesTest, EveryNamedKeyIsThere)
{
    // Keys named outside the enums, plus a section key for each AppSection and a title and
    // subtitle key for each CleanupKind.
    QStringList keys{"menu.open", "menu.quit", "help.menu.item", "footer.thisMac", "footer.diskFree",
                     "footer.memory", "fda.title", "fda.message", "fda.button", "common.viewDetails",
                     "group.overview", "group.cleanup", "group.applications", "group.system", "group.general"};
    for (AppSection section : allAppSections())
        keys << QStringLiteral("section.") + toString(section);
    for (CleanupKind kind : allCleanupKinds())
        keys << QStringLiteral("cat.%1.title").arg(toString(kind)) << QStringLiteral("cat.%1.subtitle").arg(toString(kind));
    for (const char *code : {"en", "es"}) {
        const Localizer::Table *table = Localizer::table(QString::fromLatin1(code));
        for (const QString &key : keys)
            EXPECT_TRUE(table->contains(key)) << code << " " << key.toStdString();
    }
}
