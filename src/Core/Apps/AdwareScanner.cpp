#include "Apps/AdwareScanner.h"

namespace Nimbral {

namespace {

const QStringList &suspiciousPrefixes()
{
    // /dev/shm/ is Linux's memory-backed temporary folder, the counterpart of the others.
    static const QStringList prefixes{
        QStringLiteral("/tmp/"),           QStringLiteral("/private/tmp/"),
        QStringLiteral("/var/tmp/"),       QStringLiteral("/private/var/tmp/"),
        QStringLiteral("/users/shared/"),  QStringLiteral("/private/var/folders/"),
        QStringLiteral("/dev/shm/"),
    };
    return prefixes;
}

const QStringList &scriptPatterns()
{
    static const QStringList patterns{
        QStringLiteral("curl "),  QStringLiteral("wget "),     QStringLiteral("base64"),
        QStringLiteral("| sh"),   QStringLiteral("|sh"),       QStringLiteral("| bash"),
        QStringLiteral("|bash"),  QStringLiteral("/dev/tcp/"), QStringLiteral("python -c"),
        QStringLiteral("ruby -e"), QStringLiteral("eval "),    QStringLiteral(" -fssl"),
    };
    return patterns;
}

bool looksLikeScriptRunner(const QString &commandLine)
{
    for (const QString &pattern : scriptPatterns()) {
        if (commandLine.contains(pattern))
            return true;
    }
    return commandLine.contains(u"osascript")
           && (commandLine.contains(u" -e") || commandLine.contains(u"http"));
}

} // namespace

const QStringList &AdwareScanner::signatures()
{
    static const QStringList table{
        QStringLiteral("genieo"),         QStringLiteral("installmac"),     QStringLiteral("vsearch"),
        QStringLiteral("conduit"),        QStringLiteral("mackeeper"),      QStringLiteral("spigot"),
        QStringLiteral("macsafe"),        QStringLiteral("advancedmaccleaner"), QStringLiteral("mediatab"),
        QStringLiteral("trovi"),          QStringLiteral("sheervil"),       QStringLiteral("macprotector"),
        QStringLiteral("macdefender"),    QStringLiteral("macperformance"), QStringLiteral("premieropinion"),
        QStringLiteral("macsearch"),      QStringLiteral("searchmine"),     QStringLiteral("search-marquis"),
        QStringLiteral("pcvark"),         QStringLiteral("macbooster"),     QStringLiteral("mughthesec"),
        QStringLiteral("geneio"),         QStringLiteral("omnitab"),        QStringLiteral("bundlore"),
        QStringLiteral("crossrider"),     QStringLiteral("pirrit"),         QStringLiteral("adload"),
        QStringLiteral("shlayer"),        QStringLiteral("cimpli"),         QStringLiteral("installcore"),
        QStringLiteral("chilltab"),       QStringLiteral("weknow"),         QStringLiteral("searchquack"),
        QStringLiteral("tapufind"),       QStringLiteral("searchprotect"),
    };
    return table;
}

std::optional<QString> AdwareScanner::signatureMatch(const QString &text)
{
    const QString lower = text.toLower();
    for (const QString &signature : signatures()) {
        if (lower.contains(signature))
            return signature;
    }
    return std::nullopt;
}

std::optional<QString> AdwareScanner::threatReason(const QString &program, const QStringList &args)
{
    const QString commandLine = (program + u' ' + args.join(u' ')).toLower();
    QStringList reasons;
    if (isSuspiciousPath(program))
        reasons << QStringLiteral("runs a program from a suspicious location");
    if (looksLikeScriptRunner(commandLine))
        reasons << QStringLiteral("arguments look like a script downloader/executor");
    if (reasons.isEmpty())
        return std::nullopt;
    return reasons.join(QStringLiteral("; "));
}

bool AdwareScanner::isSuspiciousPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString lower = path.toLower();
    for (const QString &prefix : suspiciousPrefixes()) {
        if (lower.startsWith(prefix))
            return true;
    }
    // A hidden folder or file anywhere on the way, "." and ".." included.
    for (QStringView piece : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        if (piece.startsWith(u'.'))
            return true;
    }
    return false;
}

} // namespace Nimbral
