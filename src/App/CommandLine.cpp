/*
 * Decides, before the application runs, whether the command line gets an immediate answer: help,
 * the version, or a usage mistake with exit code 2. immediateReply walks the arguments once and
 * passes over Qt's own options. environmentNote warns when NIMBRAL_SECTION names no section. Both
 * list the sections through sectionWord over allAppSections and lay them out with wrapped.
 */
#include "CommandLine.h"

#include "Models/AppSection.h"

#include <algorithm>

namespace Nimbral::CommandLine {

namespace {

QStringList sectionWords()
{
    QStringList words;
    for (AppSection section : allAppSections())
        words << sectionWord(section);
    return words;
}

// The words wrapped to the width of a plain terminal, each line indented.
QString wrapped(const QStringList &words)
{
    QString text;
    // Each line starts with one space and each word adds another, so words sit two spaces in. A
    // line breaks before it would pass 78 characters: a 74-character line cannot take a 4-letter
    // word, since 74 + 1 + 4 = 79.
    QString line = QStringLiteral(" ");
    for (const QString &word : words) {
        if (line.size() + 1 + word.size() > 78) {
            text += line + QLatin1Char('\n');
            line = QStringLiteral(" ");
        }
        line += QLatin1Char(' ') + word;
    }
    // The last line is always appended, so an empty list still yields one blank indented line.
    return text + line + QLatin1Char('\n');
}

QString usage()
{
    QString text = QStringLiteral(
        "Usage: nimbral [--section NAME]\n"
        "\n"
        "Nimbral finds and removes junk, duplicates and large files, uninstalls\n"
        "applications with their leftovers, shreds files and shows the health of\n"
        "this computer. Starting it again while it runs brings its window to the\n"
        "front on the section asked for.\n"
        "\n"
        "Options:\n"
        "  --section NAME  open on a section (also read from NIMBRAL_SECTION)\n"
        "  -h, --help      show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "Sections:\n");
    return text + wrapped(sectionWords());
}

// The options of Qt's own that the application object reads, with one dash
// or two: those that take the next word, and those that stand alone or carry
// their value after "=".
const QStringList &qtOptionsWithValue()
{
    // Options that take the next argument as their value; immediateReply skips that word so it is
    // never reported as a mistake.
    static const QStringList options{
        QStringLiteral("platform"),   QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),     QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("session"),          QStringLiteral("display"),
        QStringLiteral("geometry"),   QStringLiteral("name"),               QStringLiteral("title"),
        QStringLiteral("visual"),     QStringLiteral("style"),              QStringLiteral("stylesheet")};
    return options;
}

const QStringList &qtFlags()
{
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                   QStringLiteral("dograb"), QStringLiteral("sync")};
    return flags;
}

const QStringList &qtOptionsWithEquals()
{
    // Matched as prefixes of the option name, so -style=fusion passes as Qt's own.
    static const QStringList options{QStringLiteral("qmljsdebugger="), QStringLiteral("style="),
                                     QStringLiteral("stylesheet=")};
    return options;
}

// The option's name without its one or two dashes; empty for a word that is
// not an option.
QString optionName(const QString &argument)
{
    // Both -platform and --platform yield platform. A word without a dash yields an empty name,
    // which no Qt list holds, so it is reported as an unexpected word.
    if (argument.startsWith(QLatin1String("--")))
        return argument.mid(2);
    if (argument.startsWith(QLatin1Char('-')))
        return argument.mid(1);
    return {};
}

Reply mistake(const QString &what, const QString &choicesTitle, const QStringList &choices)
{
    // Every mistake carries exit code 2 and ends with the choices the user could have meant.
    return Reply{QStringLiteral("nimbral: ") + what + QStringLiteral("\n") + choicesTitle + QStringLiteral(":\n")
                     + wrapped(choices) + QStringLiteral("Try \"nimbral --help\" for more.\n"),
                 2, true};
}

Reply unknownOption(const QString &argument)
{
    return mistake(argument.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option \"%1\"").arg(argument)
                                                          : QStringLiteral("unexpected word \"%1\"").arg(argument),
                   QStringLiteral("Options"),
                   {QStringLiteral("--section NAME"), QStringLiteral("-h, --help"), QStringLiteral("--version")});
}

Reply unknownSection(const std::optional<QString> &name)
{
    return mistake(name ? QStringLiteral("no section is called \"%1\"").arg(*name)
                        : QStringLiteral("--section needs a section name"),
                   QStringLiteral("Sections"), sectionWords());
}

} // namespace

std::optional<Reply> immediateReply(const QStringList &arguments, const QString &version)
{
    // Help and the version win over any mistake on the line; the first
    // mistake is told otherwise.
    std::optional<Reply> wrong;
    // Index 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After --, only the first following word is named, and only if no earlier mistake was
        // found.
        if (argument == QLatin1String("--")) {
            // Nothing after it is an option, and the app takes no words.
            if (!wrong && i + 1 < arguments.size())
                wrong = unknownOption(arguments.at(i + 1));
            break;
        }
        if (argument == QLatin1String("--section")) {
            // The name is consumed even when it is wrong; a --section at the very end gives an
            // empty optional and the message that a name is needed.
            ++i;
            const std::optional<QString> name =
                i < arguments.size() ? std::optional<QString>(arguments.at(i)) : std::nullopt;
            if (!wrong && !appSectionFromEnvName(name))
                wrong = unknownSection(name);
            continue;
        }
        // Returning here discards any mistake collected so far, which is how help and the version
        // win.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Reply{usage(), 0};
        if (argument == QLatin1String("--version"))
            return Reply{QStringLiteral("Nimbral ") + version + QLatin1Char('\n'), 0};
        const QString name = optionName(argument);
        if (qtOptionsWithValue().contains(name)) {
            // Skips the value, so -platform offscreen passes; a value missing at the end simply
            // ends the loop.
            ++i;
            continue;
        }
        const bool qtOwn = qtFlags().contains(name)
                           || std::any_of(qtOptionsWithEquals().cbegin(), qtOptionsWithEquals().cend(),
                                          [&](const QString &prefix) { return name.startsWith(prefix); });
        if (!qtOwn && !wrong)
            wrong = unknownOption(argument);
    }
    return wrong;
}

// Index 0 is the program name, so indexOf > 0 finds --section among the real arguments. An unset
// or blank variable, or a known name, gives no note.
std::optional<QString> environmentNote(const QStringList &arguments, const std::optional<QString> &environment)
{
    // Read only when the line names no section; an empty value chooses nothing.
    if (!environment || environment->trimmed().isEmpty() || arguments.indexOf(QStringLiteral("--section")) > 0
        || appSectionFromEnvName(environment))
        return std::nullopt;
    return QStringLiteral("nimbral: NIMBRAL_SECTION names no section (\"%1\"); opening the dashboard\n").arg(*environment)
        + QStringLiteral("Sections:\n") + wrapped(sectionWords());
}

} // namespace Nimbral::CommandLine
