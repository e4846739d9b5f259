/*
 * Tests for the sidebar section and section-group enums. They check each section's raw id, title,
 * symbol name and group against one ordered table. They also check the strict raw-id parser and
 * the looser environment-name parser, which trims spaces, ignores letter case and accepts aliases.
 * Last, they check that each group lists its sections in enum order and that group names parse
 * only when spelled exactly.
 */
#include "Models/AppSection.h"
#include "Models/SectionGroup.h"

#include <gtest/gtest.h>

using namespace Nimbral;

namespace {
// Wraps appSectionFromEnvName so that the edge-case table can hold plain C strings.
std::optional<AppSection> parse(const char *word)
{
    return appSectionFromEnvName(QString::fromUtf8(word));
}
} // namespace

TEST(AppSectionTest, TableOfSections)
{
    struct Row {
        const char *raw;
        const char *title;
        const char *symbol;
        SectionGroup group;
    };
    // The rows are in enum order. Each row gives the raw id used by toString and the parsers, the
    // display title, the symbol name and the sidebar group.
    const Row rows[] = {
        {"dashboard", "Dashboard", "gauge.with.dots.needle.50percent", SectionGroup::overview},
        {"aiAdvisor", "AI Advisor", "brain.head.profile", SectionGroup::overview},
        {"cleanup", "Smart Cleanup", "sparkles", SectionGroup::cleanup},
        {"browser", "Browser", "safari.fill", SectionGroup::cleanup},
        {"mail", "Mail & Messages", "envelope.fill", SectionGroup::cleanup},
        {"photos", "Photo Junk", "photo.stack.fill", SectionGroup::cleanup},
        {"privacy", "Privacy", "hand.raised.fill", SectionGroup::cleanup},
        {"duplicates", "Duplicates", "doc.on.doc.fill", SectionGroup::cleanup},
        {"largeFiles", "Large Files", "doc.viewfinder.fill", SectionGroup::cleanup},
        {"diskMap", "Disk Map", "chart.pie.fill", SectionGroup::cleanup},
        {"adware", "Malware & Adware", "shield.lefthalf.filled", SectionGroup::apps},
        {"uninstaller", "Uninstaller", "xmark.app.fill", SectionGroup::apps},
        {"startup", "Startup Items", "power", SectionGroup::apps},
        {"performance", "Performance", "bolt.heart.fill", SectionGroup::system},
        {"diagnostics", "Diagnostics", "stethoscope", SectionGroup::system},
        {"maintenance", "Maintenance", "wrench.and.screwdriver.fill", SectionGroup::system},
        {"shredder", "Shredder", "flame.fill", SectionGroup::system},
        {"settings", "Settings", "gearshape.fill", SectionGroup::general},
        {"help", "Help", "questionmark.circle.fill", SectionGroup::general},
    };
    ASSERT_EQ(allAppSections().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const AppSection section = allAppSections()[qsizetype(i)];
        // The enum's underlying values must run 0, 1, 2 and so on, in exactly the table order; for
        // example, help is 18.
        EXPECT_EQ(static_cast<size_t>(section), i);
        EXPECT_EQ(toString(section), QString::fromUtf8(rows[i].raw));
        EXPECT_EQ(title(section), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(systemImage(section), QString::fromUtf8(rows[i].symbol));
        EXPECT_EQ(group(section), rows[i].group) << rows[i].raw;
        EXPECT_EQ(appSectionFromString(QString::fromUtf8(rows[i].raw)), section);
        // A section hashes the same as its raw id string under the same seed.
        EXPECT_EQ(qHash(section, 3), qHash(QString::fromUtf8(rows[i].raw), 3));
    }
}

TEST(AppSectionTest, RawIdsMatchExactly)
{
    EXPECT_EQ(appSectionFromString(QStringLiteral("largeFiles")), AppSection::largeFiles);
    // The strict parser neither folds case nor trims nor strips prefixes, so "largefiles", " help"
    // and "section.help" all fail.
    for (const char *bad : {"largefiles", "LargeFiles", "Dashboard", " help", "help ", "", "section.help"})
        EXPECT_FALSE(appSectionFromString(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(AppSectionTest, EnvNameAcceptsEveryAliasInAnyCase)
{
    // Several aliases map to each section; each is also tried in upper case to show that letter
    // case is ignored.
    const std::pair<const char *, AppSection> cases[] = {
        {"dashboard", AppSection::dashboard},
        {"ai", AppSection::aiAdvisor}, {"advisor", AppSection::aiAdvisor},
        {"aiadvisor", AppSection::aiAdvisor}, {"assistant", AppSection::aiAdvisor},
        {"cleanup", AppSection::cleanup},
        {"browser", AppSection::browser}, {"browsers", AppSection::browser},
        {"mail", AppSection::mail}, {"messages", AppSection::mail},
        {"photos", AppSection::photos}, {"photo", AppSection::photos},
        {"privacy", AppSection::privacy},
        {"duplicates", AppSection::duplicates}, {"duplicate", AppSection::duplicates},
        {"largefiles", AppSection::largeFiles}, {"large-files", AppSection::largeFiles},
        {"large", AppSection::largeFiles},
        {"diskmap", AppSection::diskMap}, {"disk-map", AppSection::diskMap}, {"map", AppSection::diskMap},
        {"adware", AppSection::adware}, {"malware", AppSection::adware}, {"threats", AppSection::adware},
        {"uninstaller", AppSection::uninstaller}, {"uninstall", AppSection::uninstaller},
        {"apps", AppSection::uninstaller},
        {"startup", AppSection::startup}, {"login", AppSection::startup},
        {"startupitems", AppSection::startup},
        {"performance", AppSection::performance},
        {"diagnostics", AppSection::diagnostics}, {"health", AppSection::diagnostics},
        {"smart", AppSection::diagnostics},
        {"maintenance", AppSection::maintenance}, {"scripts", AppSection::maintenance},
        {"shredder", AppSection::shredder}, {"shred", AppSection::shredder},
        {"settings", AppSection::settings}, {"preferences", AppSection::settings},
        {"help", AppSection::help}, {"guide", AppSection::help}, {"docs", AppSection::help},
    };
    for (const auto &[word, section] : cases) {
        const QString text = QString::fromUtf8(word);
        EXPECT_EQ(appSectionFromEnvName(text), section) << word;
        EXPECT_EQ(appSectionFromEnvName(text.toUpper()), section) << word;
    }
    // Every raw id in any letter case.
    for (AppSection section : allAppSections()) {
        EXPECT_EQ(appSectionFromEnvName(toString(section)), section);
        EXPECT_EQ(appSectionFromEnvName(toString(section).toUpper()), section);
    }
}

TEST(AppSectionTest, EnvNameEdgeCases)
{
    struct Case {
        const char *word;
        std::optional<AppSection> expected;
    };
    // Hyphens inside a word are accepted ("Large-Files"), but an inner space is not. Partial words
    // ("clean", "dash") and longer words ("helpful") do not match. Spaces, tabs and Unicode space
    // separators are trimmed, while a newline or carriage return on either end makes the match
    // fail; input that trims to nothing gives no value.
    const Case cases[] = {
        {"LARGEFILES", AppSection::largeFiles},
        {"Large-Files", AppSection::largeFiles},
        {"DiskMap", AppSection::diskMap},
        {"  help  ", AppSection::help},
        {"\thelp\t", AppSection::help},
        {"\u00a0help\u2003", AppSection::help}, // Unicode space separators trim too
        {"large files", std::nullopt},
        {"clean", std::nullopt},
        {"dash", std::nullopt},
        {"helpful", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t \t", std::nullopt},
        {"help\n", std::nullopt}, // line breaks are not trimmed
        {"\nhelp", std::nullopt},
        {"help\r\n", std::nullopt},
        {"smart cleanup", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.word), c.expected) << c.word;
    // The env parser takes an optional string, and an absent value gives no section.
    EXPECT_FALSE(appSectionFromEnvName(std::nullopt).has_value());
}

TEST(SectionGroupTest, GroupsAndTheirSections)
{
    struct Row {
        SectionGroup group;
        const char *raw;
        QList<AppSection> sections;
    };
    // Group raw strings are the display titles, for example "Applications" for apps, and each
    // group's section list follows enum order.
    const Row rows[] = {
        {SectionGroup::overview, "Overview", {AppSection::dashboard, AppSection::aiAdvisor}},
        {SectionGroup::cleanup, "Cleanup",
         {AppSection::cleanup, AppSection::browser, AppSection::mail, AppSection::photos, AppSection::privacy,
          AppSection::duplicates, AppSection::largeFiles, AppSection::diskMap}},
        {SectionGroup::apps, "Applications", {AppSection::adware, AppSection::uninstaller, AppSection::startup}},
        {SectionGroup::system, "System",
         {AppSection::performance, AppSection::diagnostics, AppSection::maintenance, AppSection::shredder}},
        {SectionGroup::general, "General", {AppSection::settings, AppSection::help}},
    };
    ASSERT_EQ(allSectionGroups().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(allSectionGroups()[qsizetype(i)], rows[i].group);
        EXPECT_EQ(toString(rows[i].group), QString::fromUtf8(rows[i].raw));
        EXPECT_EQ(sectionGroupFromString(QString::fromUtf8(rows[i].raw)), rows[i].group);
        EXPECT_EQ(sections(rows[i].group), rows[i].sections);
    }
    // Group parsing is exact: the enumerator name "apps", lowercase forms and a trailing space are
    // all rejected.
    for (const char *bad : {"apps", "applications", "overview", "", "General "})
        EXPECT_FALSE(sectionGroupFromString(QString::fromUtf8(bad)).has_value()) << bad;
}
