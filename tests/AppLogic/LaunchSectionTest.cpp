/*
 * Tests how LaunchSection::resolve chooses the section to open. The word after the first
 * "--section" wins if it names a section; otherwise the environment value is used; otherwise there
 * is none. Words are trimmed of spaces and tabs but not line breaks, matched without case, and may
 * be spelled with hyphens. Some other words also name sections, such as "smart", "map" and
 * "shred". "--section=..." is not read as the option at all. forCurrentProcess applies the same
 * rules to this process's own arguments and NIMBRAL_SECTION.
 */
#include "LaunchSection.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Nimbral;

TEST(LaunchSectionTest, ArgumentThenEnvironmentThenNone)
{
    struct Case {
        QStringList arguments; // after the program path
        std::optional<QString> environment;
        std::optional<AppSection> expected;
    };
    const std::optional<QString> unset;
    // An unknown word after "--section" does not stop the search; the environment is consulted
    // next.
    const Case cases[] = {
        {{"--section", "DiskMap"}, unset, AppSection::diskMap},
        {{"--section", "  help\t"}, unset, AppSection::help},
        {{"--section", "nonsense"}, QStringLiteral("privacy"), AppSection::privacy},
        {{"--section"}, unset, std::nullopt},
        {{"--section"}, QStringLiteral("settings"), AppSection::settings},
        {{"--section", "duplicates"}, QStringLiteral("settings"), AppSection::duplicates},
        {{}, QStringLiteral("smart"), AppSection::diagnostics},
        {{}, QStringLiteral("clean"), std::nullopt},
        {{}, QStringLiteral(""), std::nullopt},
        {{}, QStringLiteral("   "), std::nullopt},
        {{}, unset, std::nullopt},
        {{"--section=help"}, unset, std::nullopt},
        {{"--section=help"}, QStringLiteral("mail"), AppSection::mail},
        // Only the first "--section" counts, even when its word is unknown.
        {{"--section", "nope", "--section", "help"}, unset, std::nullopt},
        {{"--section", "nope", "--section", "help"}, QStringLiteral("photos"), AppSection::photos},
        {{"--section", "map", "--section", "help"}, unset, AppSection::diskMap},
        // The option is case-sensitive; its word is not.
        {{"--Section", "help"}, unset, std::nullopt},
        {{"--section", "LARGE-FILES"}, unset, AppSection::largeFiles},
        {{"--section", "large files"}, unset, std::nullopt},
        {{"--section", "help\n"}, unset, std::nullopt}, // line breaks are not trimmed
        {{"-v", "--section", "startup"}, unset, AppSection::startup},
        // The word after "--section" is taken whatever it looks like.
        {{"--section", "--section", "help"}, QStringLiteral("shred"), AppSection::shredder},
    };
    for (const Case &c : cases) {
        // The program path is prepended because resolve looks at the arguments after it.
        const QStringList arguments = QStringList{QStringLiteral("/usr/bin/nimbral")} + c.arguments;
        EXPECT_EQ(LaunchSection::resolve(arguments, c.environment), c.expected)
            << arguments.join(QLatin1Char(' ')).toStdString() << " / "
            << c.environment.value_or(QStringLiteral("<unset>")).toStdString();
    }
}

// This test program is started without "--section", so the variable decides.
TEST(LaunchSectionTest, CurrentProcessReadsTheEnvironment)
{
    ::unsetenv("NIMBRAL_SECTION");
    EXPECT_EQ(LaunchSection::forCurrentProcess(), std::nullopt);
    ::setenv("NIMBRAL_SECTION", "Adware", 1);
    EXPECT_EQ(LaunchSection::forCurrentProcess(), AppSection::adware);
    ::setenv("NIMBRAL_SECTION", "", 1);
    // An empty variable is treated like an unset one.
    EXPECT_EQ(LaunchSection::forCurrentProcess(), std::nullopt);
    ::unsetenv("NIMBRAL_SECTION");
}
