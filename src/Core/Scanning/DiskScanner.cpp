#include "Scanning/DiskScanner.h"

#include "Platform/CanonicalPath.h"
#include "Platform/FoundObjectReader.h"
#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"
#include "Scanning/UnfinishedRemovals.h"
#include "Support/FS.h"
#include "Support/WorkerPools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <sys/stat.h>

namespace Nimbral {

namespace {

constexpr qint64 kLargeDownloadBytes = 52'428'800;
constexpr qint64 kOldDownloadSeconds = 7'776'000;

QUrl folderUrl(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// The same folder can be named twice (an XDG variable pointing at the macOS
// place, or a link between them); list it once.
QStringList distinctFolders(const QStringList &folders)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        const QString canonical = canonicalPath(folder);
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        result.append(folder);
    }
    return result;
}

void appendChildren(QList<QUrl> &candidates, const QStringList &folders)
{
    for (const QString &folder : distinctFolders(folders))
        candidates.append(FS::children(folderUrl(folder)));
}

// Old or large regular files; the cut-off is taken once per scan of the kind.
QList<QUrl> downloadCandidates(const UserLocations &locations)
{
    const qint64 cutoffMs = QDateTime::currentMSecsSinceEpoch() - kOldDownloadSeconds * 1000;
    QStringList folders;
    for (const UserLocations::Location &location : locations.downloadsFolders())
        folders.append(location.path);
    QList<QUrl> candidates;
    for (const QString &folder : distinctFolders(folders)) {
        for (const QUrl &child : FS::children(folderUrl(folder))) {
            struct stat st;
            if (::lstat(QFile::encodeName(child.toLocalFile()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const qint64 size = qint64(st.st_blocks) * 512;
            const qint64 modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            if (size >= kLargeDownloadBytes || modifiedMs < cutoffMs)
                candidates.append(child);
        }
    }
    return candidates;
}

// The records of the home Trash whose entry is gone.
QList<QUrl> orphanTrashRecords(const UserLocations &locations)
{
    QList<QUrl> records;
    for (const QUrl &record : FS::children(folderUrl(locations.xdgTrashInfo()))) {
        if (PathSafety::isOrphanTrashRecord(record))
            records.append(record);
    }
    return records;
}

} // namespace

QString DiskScanner::progressName(CleanupKind kind)
{
    switch (kind) {
    case CleanupKind::userCaches: return QStringLiteral("User Caches");
    case CleanupKind::developerJunk: return QStringLiteral("Developer Junk");
    case CleanupKind::browserData: return QStringLiteral("Browser Data");
    case CleanupKind::systemLogs: return QStringLiteral("Logs");
    case CleanupKind::trash: return QStringLiteral("Trash Bins");
    case CleanupKind::tempFiles: return QStringLiteral("Temporary Files");
    case CleanupKind::downloads: return QStringLiteral("Downloads");
    }
    return {};
}

QList<QUrl> DiskScanner::candidateURLs(CleanupKind kind)
{
    const UserLocations &locations = UserLocations::shared();
    QList<QUrl> candidates;
    switch (kind) {
    case CleanupKind::userCaches:
        // Browser folders belong to the browser kind, whole.
        for (const QString &folder : distinctFolders(locations.cacheFolders())) {
            for (const QUrl &child : FS::childDirectories(folderUrl(folder))) {
                if (!UserLocations::browserCacheTopLevelNames().contains(child.fileName()))
                    candidates.append(child);
            }
        }
        break;
    case CleanupKind::developerJunk:
        appendChildren(candidates, locations.developerJunkFolders());
        break;
    case CleanupKind::browserData:
        for (const QString &folder : distinctFolders(locations.browserCacheFolders())) {
            struct stat st;
            if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
                candidates.append(folderUrl(folder));
        }
        break;
    case CleanupKind::systemLogs:
        appendChildren(candidates, locations.logFolders());
        break;
    case CleanupKind::trash: {
        // Everything the Trash holds goes when it is emptied: links (as
        // themselves) and empty entries too, and the records of entries
        // already gone.
        QStringList folders;
        for (const UserLocations::Location &location : locations.trashFolders())
            folders.append(location.path);
        for (const QString &folder : distinctFolders(folders))
            candidates.append(FS::entries(folderUrl(folder)));
        candidates.append(orphanTrashRecords(locations));
        break;
    }
    case CleanupKind::tempFiles:
        appendChildren(candidates, {locations.tempFolder});
        break;
    case CleanupKind::downloads:
        candidates = downloadCandidates(locations);
        break;
    }
    return candidates;
}

QList<CleanableItem> DiskScanner::makeItems(const QList<QUrl> &candidates, CleanupKind kind)
{
    const bool isDownloads = kind == CleanupKind::downloads;
    const auto gate = isDownloads ? PathSafety::isDownloadsItemDeletable : PathSafety::isDeletable;
    QList<CleanableItem> items;
    for (const QUrl &candidate : candidates) {
        if (!gate(candidate))
            continue;
        const qint64 size = FS::size(candidate);
        // An empty entry of the Trash is still one the desktop shows.
        if (size < 1 && kind != CleanupKind::trash)
            continue;
        // What it is now, where its folder is now: the clean acts on that
        // object only.
        const FoundObject found = FoundObjectReader::read(candidate);
        if (!found.isValid())
            continue;
        items.append(CleanableItem{QUuid::createUuid(), candidate, candidate.fileName(), size, !isDownloads, found});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const CleanableItem &a, const CleanableItem &b) { return a.size > b.size; });
    return items;
}

QList<CleanupCategory> DiskScanner::performScan(const QList<CleanupKind> &kinds, const ProgressCallback &onProgress)
{
    // What an ended removal for good set aside is finished, never listed.
    UnfinishedRemovals::finishIfFree();
    QList<CleanupCategory> categories;
    const qsizetype n = kinds.size();
    for (qsizetype i = 0; i < n; ++i) {
        const CleanupKind kind = kinds.at(i);
        if (onProgress)
            onProgress({double(i) / double(n), QStringLiteral("Scanning ") + progressName(kind) + QChar(0x2026)});
        QList<CleanableItem> items = makeItems(candidateURLs(kind), kind);
        if (!items.isEmpty())
            categories.append(CleanupCategory{QUuid::createUuid(), kind, std::move(items), false});
    }
    if (onProgress)
        onProgress({1.0, QStringLiteral("Scan complete")});
    return categories;
}

QFuture<QList<CleanupCategory>> DiskScanner::scan(const QList<CleanupKind> &kinds, ProgressCallback onProgress)
{
    if (kinds.isEmpty()) {
        if (onProgress && QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [onProgress] { onProgress({1.0, QStringLiteral("Nothing to scan")}); }, Qt::QueuedConnection);
        }
        return QtFuture::makeReadyFuture(QList<CleanupCategory>{});
    }
    return QtConcurrent::run(WorkerPools::scans(),
                             [kinds, onProgress] { return performScan(kinds, onProgress); });
}

} // namespace Nimbral
