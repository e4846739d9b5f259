/*
 * Tests that CommandLine::immediateReply answers help, version and mistakes with a reply carrying
 * text, an exit code and the stream to use, and returns nothing when the app should start. Among
 * the cases, the first of --help or --version decides. Either of them beats an unknown option, and
 * the word after --section is always taken as its value, even "--help". Qt's own options pass with
 * their values. environmentNote is also tested: it warns about an unknown NIMBRAL_SECTION only
 * when the command line does not choose a section.
 */
#include "CommandLine.h"
#include "Models/AppSection.h"

#include <gtest/gtest.h>

using namespace Nimbral;

// Help and the version are answered at once; a mistake on the line is
// refused at once, on standard error, with the valid choices and a status
// that says it failed; anything else starts the app.
TEST(CommandLineTest, HelpVersionAndMistakesAreAnsweredAtOnce)
{
    // How each argument list should be answered: `none` means the app starts.
    enum class Answer { none, help, version, badOption, badSection };
    const struct {
        QStringList arguments; // after the program path
        Answer expected;
    } cases[] = {
        {{}, Answer::none},
        {{"--help"}, Answer::help},
        {{"-h"}, Answer::help},
        {{"--version"}, Answer::version},
        {{"--section", "help"}, Answer::none},
        {{"--section", "Disk-Map"}, Answer::none},
        // The option's value is never an option of its own.
        {{"--section", "--help"}, Answer::badSection},
        {{"--section", "--version", "--help"}, Answer::help},
        {{"--section", "diskmap", "--version"}, Answer::version},
        {{"--version", "--help"}, Answer::version},
        {{"--bogus", "--help"}, Answer::help},
        {{"--section", "bogus"}, Answer::badSection},
        {{"--section"}, Answer::badSection},
        {{"--section", ""}, Answer::badSection},
        {{"--section", "cleanup", "--section", "bogus"}, Answer::badSection},
        {{"--bogus"}, Answer::badOption},
        {{"-v"}, Answer::badOption},
        {{"--help=yes"}, Answer::badOption},
        {{"--section=cleanup"}, Answer::badOption},
        {{"stray"}, Answer::badOption},
        {{"--", "--help"}, Answer::badOption},
        {{"--"}, Answer::none},
        // Qt's own options reach the application object, values and all.
        {{"-platform", "offscreen", "--section", "help"}, Answer::none},
        {{"--platform", "xcb"}, Answer::none},
        {{"-session", "1234abcd", "-reverse", "-style=Fusion", "-qmljsdebugger=port:1234"}, Answer::none},
        {{"-style", "Fusion", "-qwindowgeometry", "800x600+0+0", "-qwindowtitle", "Nimbral"}, Answer::none},
    };
    for (const auto &c : cases) {
        // The program path is prepended because immediateReply expects the full argument list;
        // "1.2.3" is the version the version reply must quote.
        const auto reply = CommandLine::immediateReply(QStringList{QStringLiteral("nimbral")} + c.arguments,
                                                       QStringLiteral("1.2.3"));
        const std::string what = c.arguments.join(u' ').toStdString();
        switch (c.expected) {
        case Answer::none:
            EXPECT_FALSE(reply.has_value()) << what << ": " << (reply ? reply->text.toStdString() : std::string());
            break;
        case Answer::help:
            ASSERT_TRUE(reply.has_value()) << what;
            EXPECT_TRUE(reply->text.startsWith(QStringLiteral("Usage: nimbral"))) << what;
            EXPECT_EQ(reply->exitCode, 0);
            EXPECT_FALSE(reply->toStandardError);
            break;
        case Answer::version:
            ASSERT_TRUE(reply.has_value()) << what;
            EXPECT_EQ(reply->text, QStringLiteral("Nimbral 1.2.3\n")) << what;
            EXPECT_EQ(reply->exitCode, 0);
            EXPECT_FALSE(reply->toStandardError);
            break;
        case Answer::badOption:
        case Answer::badSection: {
            ASSERT_TRUE(reply.has_value()) << what;
            EXPECT_NE(reply->exitCode, 0) << what;
            EXPECT_TRUE(reply->toStandardError) << what;
            EXPECT_TRUE(reply->text.startsWith(QStringLiteral("nimbral: "))) << what;
            EXPECT_TRUE(reply->text.endsWith(QLatin1Char('\n'))) << what;
            // The word at fault is named, and the valid choices follow.
            const QString named = c.expected == Answer::badSection ? c.arguments.value(c.arguments.lastIndexOf("--section") + 1)
                                                                   : c.arguments.constLast();
            if (!named.isEmpty()) {
                EXPECT_TRUE(reply->text.contains(QLatin1Char('"') + named + QLatin1Char('"'))) << what;
            }
            if (c.expected == Answer::badSection) {
                // A bad section lists every section word; a bad option lists the three options
                // instead.
                for (AppSection section : allAppSections())
                    EXPECT_TRUE(reply->text.contains(QLatin1Char(' ') + sectionWord(section))) << what;
            } else {
                for (const char *option : {"--section NAME", "--help", "--version"})
                    EXPECT_TRUE(reply->text.contains(QLatin1String(option))) << what;
            }
            break;
        }
        }
    }
}

TEST(CommandLineTest, TheHelpNamesAWordForEverySectionThatOpensIt)
{
    // The version string is left empty because help text does not depend on it.
    const QString help = CommandLine::immediateReply({QStringLiteral("nimbral"), QStringLiteral("--help")}, {})->text;
    // Each section word must appear in the help as a whole word and map back to its own section
    // through appSectionFromEnvName.
    for (AppSection section : allAppSections()) {
        const QString word = sectionWord(section);
        EXPECT_TRUE(help.contains(QLatin1Char(' ') + word + QLatin1Char(' '))
                    || help.contains(QLatin1Char(' ') + word + QLatin1Char('\n')))
            << word.toStdString();
        EXPECT_EQ(appSectionFromEnvName(word), section) << word.toStdString();
    }
    // No line of the help may be longer than 79 characters.
    for (const QString &line : help.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}

// A NIMBRAL_SECTION that names no section is told on standard error with the
// choices, like "--section bogus"; the app still starts on the dashboard.
// Nothing is said when the variable names a section, is empty, or is not the
// one that picks the section.
TEST(CommandLineTest, AnUnknownSectionInTheEnvironmentIsTold)
{
    // Told only when the variable holds an unknown, non-blank word and the line itself has no
    // "--section". Qt's "-platform offscreen" does not choose a section, so it does not silence
    // the note.
    const struct {
        QStringList arguments; // after the program path
        std::optional<QString> environment;
        bool told;
    } cases[] = {
        {{}, QStringLiteral("bogus"), true},
        {{}, QStringLiteral("disk map please"), true},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, QStringLiteral("bogus"), true},
        {{}, QStringLiteral("diskMap"), false},
        {{}, QStringLiteral(" Disk-Map "), false},
        {{}, QString(), false},
        {{}, QStringLiteral("   "), false},
        {{}, std::nullopt, false},
        {{QStringLiteral("--section"), QStringLiteral("help")}, QStringLiteral("bogus"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString() + " NIMBRAL_SECTION=" + c.environment.value_or("(unset)").toStdString());
        const std::optional<QString> note =
            CommandLine::environmentNote(QStringList{QStringLiteral("nimbral")} + c.arguments, c.environment);
        ASSERT_EQ(note.has_value(), c.told);
        if (!note)
            continue;
        // The note quotes the variable exactly as given, untrimmed.
        EXPECT_TRUE(note->startsWith(QStringLiteral("nimbral: NIMBRAL_SECTION names no section (\"%1\"); opening the dashboard\n")
                                         .arg(*c.environment)))
            << note->toStdString();
        for (AppSection section : allAppSections())
            EXPECT_TRUE(note->contains(sectionWord(section))) << sectionWord(section).toStdString();
        EXPECT_TRUE(note->endsWith(QLatin1Char('\n')));
    }
}
