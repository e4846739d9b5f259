#include "CommandLine.h"

#include "Models/AppSection.h"

namespace Nimbral::CommandLine {

namespace {

QString usage()
{
    QStringList words;
    for (AppSection section : allAppSections())
        words << sectionWord(section);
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
    // Wrapped to the width of a plain terminal.
    QString line = QStringLiteral(" ");
    for (const QString &word : words) {
        if (line.size() + 1 + word.size() > 78) {
            text += line + QLatin1Char('\n');
            line = QStringLiteral(" ");
        }
        line += QLatin1Char(' ') + word;
    }
    return text + line + QLatin1Char('\n');
}

} // namespace

std::optional<Reply> immediateReply(const QStringList &arguments, const QString &version)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--section")) {
            ++i;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Reply{usage(), 0};
        if (argument == QLatin1String("--version"))
            return Reply{QStringLiteral("Nimbral ") + version + QLatin1Char('\n'), 0};
    }
    return std::nullopt;
}

} // namespace Nimbral::CommandLine
