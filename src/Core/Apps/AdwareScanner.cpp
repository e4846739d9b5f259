/*
 * Finds adware in two passes and returns the findings for the feature to sort into sections. The
 * first pass lists the immediate children (hidden ones included) of each signature root, keeps
 * those isRemovable accepts, and reports a child when its name, or the launch fields of a plist or
 * desktop file, contain a known family fragment. The second pass reads each login-item file and
 * reports it when its program runs from a suspicious place or its command line looks like a script
 * downloader. A shared set of reported paths keeps a path in one section only, so the signature
 * pass must run first. Nothing is deleted.
 */
#include "Apps/AdwareScanner.h"

#include "Apps/StartupItemsModel.h"
#include "Platform/FoundObjectReader.h"
#include "Platform/LaunchItemReader.h"
#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"
#include "Support/FS.h"
#include "Support/WorkerPools.h"

#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

namespace Nimbral {

namespace {

// Every prefix is lower case and is tested against the lower-cased program path. The trailing
// slash means "/tmpx/run" does not match "/tmp/".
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

// Plain substrings, tried in order against a command line that is already lower-cased. That is why
// " -fssl" is written in lower case: "curl -fsSL" matches it once lowered.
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

// Expects lower-cased input from threatReason. osascript alone is not enough: "osascript
// /a/b.scpt" passes, while "osascript -e …" or any line holding "http" is flagged.
bool looksLikeScriptRunner(const QString &commandLine)
{
    for (const QString &pattern : scriptPatterns()) {
        if (commandLine.contains(pattern))
            return true;
    }
    return commandLine.contains(u"osascript")
           && (commandLine.contains(u" -e") || commandLine.contains(u"http"));
}

// What analyzeLaunchAgent pulls from one launch item. It is copied into the suspicious-launch-item
// finding.
struct AgentAnalysis {
    QString label;
    QString program;
    QStringList args;
    QString reason;
};

// A name carrying a signature, else the launch fields of a launch-item file.
std::optional<QString> matchedSignature(const QString &path)
{
    // The file name is tried first, so a matching name is reported even when the file cannot be
    // parsed.
    const QFileInfo info(path);
    if (std::optional<QString> byName = AdwareScanner::signatureMatch(info.fileName()))
        return byName;
    // The suffix is compared exactly as written, so only files ending in lower-case "plist" or
    // "desktop" are read for their launch fields.
    const QString suffix = info.suffix();
    if (suffix != u"plist" && suffix != u"desktop")
        return std::nullopt;
    const std::optional<LaunchItemDefinition> definition = LaunchItemReader::read(path);
    if (!definition)
        return std::nullopt;
    // Missing fields become empty text. A label "com.x.agent" with no Program and arguments
    // ["/bin/sh","-c","run"] gives "com.x.agent  /bin/sh -c run", which is searched as one string.
    const QString fields = definition->label.value_or(QString()) + u' ' + definition->program.value_or(QString())
                           + u' ' + definition->arguments.value_or(QStringList()).join(u' ');
    return AdwareScanner::signatureMatch(fields);
}

std::optional<AgentAnalysis> analyzeLaunchAgent(const QString &path)
{
    const std::optional<LaunchItemDefinition> definition = LaunchItemReader::read(path);
    if (!definition)
        return std::nullopt;
    AgentAnalysis analysis;
    // Without a Label, "com.foo.agent.plist" is labelled "com.foo.agent".
    analysis.label = definition->label.value_or(QFileInfo(path).completeBaseName());
    analysis.args = definition->arguments.value_or(QStringList());
    // "Program" wins even when empty; otherwise the first argument is the program.
    if (definition->program)
        analysis.program = *definition->program;
    else if (!analysis.args.isEmpty())
        analysis.program = analysis.args.first();
    // With neither Program nor arguments the program is empty, so isSuspiciousPath says no and
    // only the argument patterns can produce a reason.
    const std::optional<QString> reason = AdwareScanner::threatReason(analysis.program, analysis.args);
    if (!reason)
        return std::nullopt;
    analysis.reason = *reason;
    return analysis;
}

} // namespace

QFuture<QList<ThreatFinding>> AdwareScanner::scanFindings(ProgressCallback onProgress) const
{
    // The callback is moved into the task. performScan calls it on the worker thread, so a
    // receiver must hop threads itself.
    return QtConcurrent::run(WorkerPools::scans(),
                             [onProgress = std::move(onProgress)] { return performScan(onProgress); });
}

QList<ThreatFinding> AdwareScanner::performScan(const ProgressCallback &onProgress)
{
    const auto report = [&](double fraction, const QString &message) {
        if (onProgress)
            onProgress(ScanProgress{fraction, message});
    };

    QSet<QString> reported;
    QList<ThreatFinding> findings;

    const QStringList roots = UserLocations::shared().adwareSignatureRoots();
    // One step per root plus one for the launch-item pass. With 3 roots, progress goes 0, 0.25,
    // 0.5, then 0.75 for the agents, then 1.0.
    const double steps = double(roots.size() + 1);
    for (qsizetype i = 0; i < roots.size(); ++i) {
        report(double(i) / steps, QStringLiteral("Scanning %1\u2026").arg(QFileInfo(roots[i]).fileName()));
        for (const QUrl &child : FS::children(QUrl::fromLocalFile(roots[i]), false)) {
            // The same test as the deletion gate, before anything else is read.
            if (!isRemovable(child))
                continue;
            const QString path = child.toLocalFile();
            const std::optional<QString> signature = matchedSignature(path);
            // Overlapping roots could list the same child twice. The set keeps the first finding.
            if (!signature || reported.contains(path))
                continue;
            reported.insert(path);
            // The footprint measures the item's size and the other names that share its data; the
            // found object pins what was seen, for the removal to check later.
            FS::Footprint footprint = FS::footprint(child);
            findings.append(ThreatFinding{child, QFileInfo(path).fileName(), ThreatKind::knownAdware,
                                          QStringLiteral("Matches known adware family \"%1\"").arg(*signature),
                                          QString(), QStringList(), footprint.size, FoundObjectReader::read(child),
                                          std::move(footprint.shared)});
        }
    }

    report(double(roots.size()) / steps, QStringLiteral("Analyzing launch agents\u2026"));
    for (const QString &path : LaunchItemReader::loginItemFiles()) {
        // A login item already reported as known adware stays in that section and is not judged
        // again.
        if (reported.contains(path))
            continue;
        const QUrl url = QUrl::fromLocalFile(path);
        // Only a launch item that can be deleted as a startup item is analysed. Anything else is
        // skipped before it is read.
        if (!PathSafety::isStartupItemDeletable(url))
            continue;
        const std::optional<AgentAnalysis> analysis = analyzeLaunchAgent(path);
        if (!analysis)
            continue;
        reported.insert(path);
        FS::Footprint footprint = FS::footprint(url);
        findings.append(ThreatFinding{url, analysis->label, ThreatKind::suspiciousLaunchItem, analysis->reason,
                                      analysis->program, analysis->args, footprint.size, FoundObjectReader::read(url),
                                      std::move(footprint.shared)});
    }

    report(1.0, QStringLiteral("Done"));
    return findings;
}

bool AdwareScanner::isRemovable(const QUrl &url)
{
    // A launch item's file counts only while it starts at login: one the
    // session does not start may be the desktop's override of a system-wide
    // entry, which starts again once the override is gone.
    if (PathSafety::isStartupItemDeletable(url))
        return StartupItemsModel::isRemovable(url);
    return PathSafety::isLibraryLeftoverDeletable(url);
}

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
    // Matching is by substring on the lower-cased text, and the first fragment in table order
    // wins. For example, "com.Genieo.helper" gives "genieo".
    const QString lower = text.toLower();
    for (const QString &signature : signatures()) {
        if (lower.contains(signature))
            return signature;
    }
    return std::nullopt;
}

std::optional<QString> AdwareScanner::threatReason(const QString &program, const QStringList &args)
{
    // Lower-cased once, here, for both substring tests. The program path itself is handed to
    // isSuspiciousPath unchanged, and that function lowers it for its own prefix check.
    const QString commandLine = (program + u' ' + args.join(u' ')).toLower();
    QStringList reasons;
    if (isSuspiciousPath(program))
        reasons << QStringLiteral("runs a program from a suspicious location");
    if (looksLikeScriptRunner(commandLine))
        reasons << QStringLiteral("arguments look like a script downloader/executor");
    if (reasons.isEmpty())
        return std::nullopt;
    // With both tests true the reason reads "runs a program from a suspicious location; arguments
    // look like a script downloader/executor".
    return reasons.join(QStringLiteral("; "));
}

bool AdwareScanner::isSuspiciousPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Prefixes are tested on the lower-cased path, while the hidden-piece test below uses the path
    // as given.
    const QString lower = path.toLower();
    for (const QString &prefix : suspiciousPrefixes()) {
        if (lower.startsWith(prefix))
            return true;
    }
    // A hidden folder or file anywhere on the way, "." and ".." included.
    for (QStringView piece : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        // Any piece beginning with a dot is enough. For example, "/home/u/.cache/x/run" is
        // flagged, and so is a relative "./run".
        if (piece.startsWith(u'.'))
            return true;
    }
    return false;
}

} // namespace Nimbral
