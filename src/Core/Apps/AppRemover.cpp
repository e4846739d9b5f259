#include "Apps/AppRemover.h"

#include "Platform/CanonicalPath.h"
#include "Platform/ChildProcess.h"
#include "Platform/FoundObjectReader.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QHash>
#include <QtConcurrent>

#include <algorithm>
#include <sys/stat.h>

namespace Nimbral {

namespace {

bool existsAt(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

std::optional<QStringList> AppRemover::flatpakArguments(const QString &path,
                                                        const QList<Flatpak::Installation> &installations)
{
    const QString canonical = canonicalPath(path);
    const qsizetype slash = canonical.lastIndexOf(QLatin1Char('/'));
    if (canonical.isEmpty() || slash <= 0)
        return std::nullopt;
    const QString folder = canonical.left(slash);
    const QString id = canonical.mid(slash + 1);
    if (!Flatpak::isValidAppId(id))
        return std::nullopt;
    for (const Flatpak::Installation &installation : installations) {
        const QString apps = canonicalPath(installation.appsFolder());
        if (!apps.isEmpty() && apps == folder)
            return QStringList{QStringLiteral("uninstall"), QStringLiteral("--noninteractive"),
                               installation.scopeOption(), id};
    }
    return std::nullopt;
}

namespace {

// Removes one item, judged by what was done to it: true only when this run
// removed the object the scan found.
bool removeOne(const AppRemover::Item &item, const DeletionGate &gate, const AppRemoverOptions &options)
{
    const QString path = item.url.toLocalFile();
    if (const std::optional<QStringList> arguments = AppRemover::flatpakArguments(path, options.flatpakInstallations)) {
        if (item.found.isValid() && !FoundObjectReader::isUnchanged(item.found))
            return false; // another folder under its name since the scan
        // Whatever the command says, the folder's disappearance decides.
        ChildProcess::run(options.flatpakProgram, *arguments, options.flatpakTimeoutMs, ChildProcess::Output::discard);
        return item.found.isValid() ? !FoundObjectReader::isUnchanged(item.found) : !existsAt(path);
    }
    // Anything else goes through the cleaner, which judges the item again on
    // the path it pins; Flatpak folders never go that way.
    const DeletionGate movable = [&gate, &options](const QUrl &url) {
        return gate(url) && !AppRemover::flatpakArguments(url.toLocalFile(), options.flatpakInstallations);
    };
    const CleanResult cleaned = FileCleaner::performClean(
        {CleanableItem{QUuid::createUuid(), item.url, QString(), item.size, true, item.found}}, DeletionMethod::trash,
        movable);
    return cleaned.deletedCount > 0;
}

} // namespace

AppRemover::Result AppRemover::recycle(const QList<Item> &items, const DeletionGate &gate, const Options &options)
{
    // One removal at a time: the whole uninstall is one turn.
    const WorkerPools::RemovalTurn turn(WorkerPools::Removal::uninstall);
    if (!turn.held())
        return Result{{}, 0, true};
    // Two applications can share a support item: it is handled, and
    // counted, once.
    QList<Item> kept;
    QSet<QString> seen;
    // A support item shared by several applications waits for all of them.
    QHash<QString, QList<QUrl>> applications;
    for (const Item &item : items) {
        const QString path = item.url.toLocalFile();
        if (!path.isEmpty() && !item.application.isEmpty())
            applications[path].append(item.application);
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        if (isLink(path) || !gate || !gate(item.url) || !existsAt(path))
            continue;
        kept.append(item);
    }

    // Applications (and items of their own) first: a support item's fate
    // hangs on what became of them in this run, never on what their paths
    // lead to afterwards (another file may have taken a name, a folder on the
    // way may be gone).
    Result result;
    const auto removed = [&result](const Item &item) {
        result.trashed.insert(item.url.toLocalFile());
        result.freed += item.size;
    };
    for (const Item &item : kept) {
        if (item.application.isEmpty() && removeOne(item, gate, options))
            removed(item);
    }
    for (const Item &item : kept) {
        if (item.application.isEmpty())
            continue;
        // An application that stayed (its uninstall refused, its bundle not
        // movable, changed or gone since the scan) keeps its data: it may
        // still be there, somewhere, to be started.
        const QList<QUrl> owners = applications.value(item.url.toLocalFile());
        if (!std::all_of(owners.cbegin(), owners.cend(),
                         [&result](const QUrl &app) { return result.trashed.contains(app.toLocalFile()); }))
            continue;
        if (removeOne(item, gate, options))
            removed(item);
    }
    return result;
}

QFuture<AppRemover::Result> AppRemover::recycleAsync(QList<Item> items, DeletionGate gate, Options options)
{
    return QtConcurrent::run(WorkerPools::cleans(), [items = std::move(items), gate = std::move(gate),
                                                     options = std::move(options)] {
        return recycle(items, gate, options);
    });
}

} // namespace Nimbral
