/*
 * Checks how enum values map to string-table keys and to their localized texts. localizationKey,
 * titleKey and subtitleKey build the keys; localized, localizedTitle and localizedSubtitle look
 * them up through a Localizer built for one language code and a settings file in the sandbox. The
 * all... lists drive a pass over every value of each enum.
 */
#include "Support/LocalizedNames.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace Nimbral;
using Nimbral::Test::TestEnvironment;

namespace {
// The path is only given so that a Localizer can be built; none of these tests stores a language
// choice.
QString settingsFile()
{
    return TestEnvironment::tmp() + QStringLiteral("/Nimbral.conf");
}
} // namespace

TEST(LocalizedNamesTest, KeysFollowTheirPrefixRules)
{
    // Keys are a prefix plus a name that is not always the enum's own: apps maps to
    // group.applications and poor to health.needs attention, space included.
    EXPECT_EQ(localizationKey(AppSection::largeFiles), QStringLiteral("section.largeFiles"));
    EXPECT_EQ(localizationKey(SectionGroup::apps), QStringLiteral("group.applications"));
    EXPECT_EQ(localizationKey(SectionGroup::overview), QStringLiteral("group.overview"));
    EXPECT_EQ(localizationKey(LeftoverKind::appSupport), QStringLiteral("leftover.appSupport"));
    EXPECT_EQ(localizationKey(LeftoverKind::other), QStringLiteral("leftover.other"));
    EXPECT_EQ(localizationKey(HealthLevel::poor), QStringLiteral("health.needs attention"));
    EXPECT_EQ(localizationKey(HealthLevel::excellent), QStringLiteral("health.excellent"));
    EXPECT_EQ(localizationKey(ThermalLevel::nominal), QStringLiteral("thermal.nominal"));
    EXPECT_EQ(localizationKey(ThermalLevel::critical), QStringLiteral("thermal.critical"));
    EXPECT_EQ(titleKey(CleanupKind::userCaches), QStringLiteral("cat.userCaches.title"));
    EXPECT_EQ(subtitleKey(CleanupKind::developerJunk), QStringLiteral("cat.developerJunk.subtitle"));
}

// Every enumerated name has a text in both tables, so none shows as its key.
TEST(LocalizedNamesTest, EveryNameHasATextInBothLanguages)
{
    for (const char *code : {"en", "es"}) {
        const Localizer localizer({QString::fromLatin1(code)}, settingsFile());
        const auto expectText = [&](const QString &text, const QString &key) {
            EXPECT_NE(text, key) << code << " " << key.toStdString();
            // The text must be exactly that language's table entry for the key, so none of these
            // names is taken from the other table.
            EXPECT_EQ(text, Localizer::table(QString::fromLatin1(code))->value(key));
        };
        for (AppSection section : allAppSections())
            expectText(localized(section, localizer), localizationKey(section));
        for (SectionGroup group : allSectionGroups())
            expectText(localized(group, localizer), localizationKey(group));
        for (LeftoverKind kind : allLeftoverKinds())
            expectText(localized(kind, localizer), localizationKey(kind));
        for (HealthLevel level : allHealthLevels())
            expectText(localized(level, localizer), localizationKey(level));
        for (ThermalLevel level : allThermalLevels())
            expectText(localized(level, localizer), localizationKey(level));
        // Cleanup kinds are checked twice, once for the title key and once for the subtitle key.
        for (CleanupKind kind : allCleanupKinds()) {
            expectText(localizedTitle(kind, localizer), titleKey(kind));
            expectText(localizedSubtitle(kind, localizer), subtitleKey(kind));
        }
    }
}

TEST(LocalizedNamesTest, SpanishNamesDifferFromEnglishWhereTheWordsDo)
{
    const Localizer en({QStringLiteral("en")}, settingsFile());
    const Localizer es({QStringLiteral("es")}, settingsFile());
    // Spot checks that the Spanish texts are real translations, accents included.
    EXPECT_EQ(localized(HealthLevel::poor, en), QStringLiteral("Needs Attention"));
    EXPECT_EQ(localized(HealthLevel::poor, es), QStringLiteral("Necesita atención"));
    EXPECT_EQ(localized(LeftoverKind::appSupport, es), QStringLiteral("Datos de la aplicación"));
    EXPECT_EQ(localized(ThermalLevel::nominal, en), QStringLiteral("Normal"));
    EXPECT_EQ(localized(ThermalLevel::critical, es), QStringLiteral("Crítico"));
    EXPECT_EQ(localizedTitle(CleanupKind::trash, es), QStringLiteral("Papelera"));
}
