#include "CommandLine.h"
#include "Models/AppSection.h"

#include <gtest/gtest.h>

using namespace Nimbral;

TEST(CommandLineTest, OnlyHelpAndVersionAreAnsweredAtOnce)
{
    enum class Answer { none, help, version };
    const struct {
        QStringList arguments; // after the program path
        Answer expected;
    } cases[] = {
        {{}, Answer::none},
        {{"--help"}, Answer::help},
        {{"-h"}, Answer::help},
        {{"--version"}, Answer::version},
        {{"--section", "help"}, Answer::none},
        // The option's value is never an option of its own.
        {{"--section", "--help"}, Answer::none},
        {{"--section", "--version", "--help"}, Answer::help},
        {{"--section", "diskmap", "--version"}, Answer::version},
        {{"--", "--help"}, Answer::none},
        {{"-v"}, Answer::none},
        {{"--help=yes"}, Answer::none},
        {{"--version", "--help"}, Answer::version},
    };
    for (const auto &c : cases) {
        const auto reply = CommandLine::immediateReply(QStringList{QStringLiteral("nimbral")} + c.arguments,
                                                       QStringLiteral("1.2.3"));
        const std::string what = c.arguments.join(u' ').toStdString();
        switch (c.expected) {
        case Answer::none:
            EXPECT_FALSE(reply.has_value()) << what;
            break;
        case Answer::help:
            ASSERT_TRUE(reply.has_value()) << what;
            EXPECT_TRUE(reply->text.startsWith(QStringLiteral("Usage: nimbral"))) << what;
            EXPECT_EQ(reply->exitCode, 0);
            break;
        case Answer::version:
            ASSERT_TRUE(reply.has_value()) << what;
            EXPECT_EQ(reply->text, QStringLiteral("Nimbral 1.2.3\n")) << what;
            EXPECT_EQ(reply->exitCode, 0);
            break;
        }
    }
}

TEST(CommandLineTest, TheHelpNamesAWordForEverySectionThatOpensIt)
{
    const QString help = CommandLine::immediateReply({QStringLiteral("nimbral"), QStringLiteral("--help")}, {})->text;
    for (AppSection section : allAppSections()) {
        const QString word = sectionWord(section);
        EXPECT_TRUE(help.contains(QLatin1Char(' ') + word + QLatin1Char(' '))
                    || help.contains(QLatin1Char(' ') + word + QLatin1Char('\n')))
            << word.toStdString();
        EXPECT_EQ(appSectionFromEnvName(word), section) << word.toStdString();
    }
    for (const QString &line : help.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}
