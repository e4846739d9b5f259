#include "Scanning/DiskScanner.h"

#include "Platform/CanonicalPath.h"
#include "Platform/DirectoryHandle.h"
#include "Platform/FoundObjectReader.h"
#include "Platform/ObjectIdentityReader.h"
#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"
#include "Scanning/UnfinishedRemovals.h"
#include "Support/FS.h"
#include "Support/WorkerPools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Largest first; equal sizes keep their order. Sorted by positions, then
// each item moved once along its cycle: no second list of items meanwhile.
QList<CleanableItem> sortedBySize(QList<CleanableItem> items)
{
    std::vector<qsizetype> order(size_t(items.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&items](qsizetype a, qsizetype b) { return items.at(a).size > items.at(b).size; });
    for (qsizetype start = 0; start < items.size(); ++start) {
        if (order[size_t(start)] < 0 || order[size_t(start)] == start)
            continue;
        CleanableItem first = std::move(items[start]);
        qsizetype at = start;
        while (order[size_t(at)] != start) {
            const qsizetype from = order[size_t(at)];
            items[at] = std::move(items[from]);
            order[size_t(at)] = -1;
            at = from;
        }
        items[at] = std::move(first);
        order[size_t(at)] = -1;
    }
    return items;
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

// The user's Trash folders, each once.
QStringList trashFolderPaths(const UserLocations &locations)
{
    QStringList folders;
    for (const UserLocations::Location &location : locations.trashFolders())
        folders.append(location.path);
    return distinctFolders(folders);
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

// The entries of one Trash folder, listed and each looked at once relative
// to the folder held open, judged by the path it was found at. Appends the
// names of those offered to `listed` when given (views into the items'
// own paths).
void appendTrashEntries(QList<CleanableItem> &items, const QString &folder, std::vector<QByteArrayView> *listed)
{
    const CanonicalForm canonical = canonicalForm(folder);
    if (canonical.bytes.isEmpty())
        return;
    const DirectoryHandle handle = DirectoryHandle::openNoFollow(canonical.bytes);
    // The handle only finds the folder; a descriptor of its own reads it.
    const int fd = handle.isValid() ? ::openat(handle.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const std::optional<DirectoryHandle::Identity> own = DirectoryHandle::identityOf(fd);
    DIR *dir = fd >= 0 && own ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Every entry names this record rather than holding a path and URL of
    // its own: the list may hold millions.
    const ItemUrl::FolderRef shown = ItemUrl::folder(QDir::cleanPath(folder));
    const QByteArray foundPrefix = canonical.bytes + '/';
    const qsizetype first = items.size();
    // Counted first, so the list is made once at its size: growing it would
    // hold two copies at once.
    qsizetype count = 0;
    while (::readdir(dir))
        ++count;
    ::rewinddir(dir);
    items.reserve(first + count);
    while (const dirent *e = ::readdir(dir)) {
        const char *raw = e->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        const QByteArray name(raw);
        // A name that is not exact text would come back as another name.
        if (!isExactText(name))
            continue;
        qint64 blocks = 0;
        quint64 links = 0;
        const std::optional<ObjectIdentity> identity = ObjectIdentityReader::at(::dirfd(dir), raw, &blocks, &links);
        if (!identity)
            continue;
        const QString text = QFile::decodeName(name);
        if (!PathSafety::isEntryDeletable(canonical.text, text, identity->type))
            continue;
        // Made to its exact length.
        QByteArray foundPath;
        foundPath.reserve(foundPrefix.size() + name.size());
        foundPath.append(foundPrefix).append(name);
        ItemUrl url(shown, text);
        // An empty entry of the Trash is still one the desktop shows. A
        // plain file of one name on the folder's mount is its blocks; the
        // rest is measured as a removal sees it.
        const bool plain = identity->type == S_IFREG && links == 1 && identity->device == own->device
            && (own->mountId == 0 || identity->mountId == 0 || identity->mountId == own->mountId);
        FS::Footprint footprint;
        if (plain)
            footprint.size = blocks;
        else if (identity->type != S_IFLNK)
            footprint = FS::footprint(url);
        items.append(CleanableItem{QUuid::createUuid(), std::move(url), text, footprint.size, true,
                                   FoundObject{foundPath, *identity}, {}, std::move(footprint.shared)});
    }
    ::closedir(dir);
    if (listed) {
        listed->reserve(listed->size() + size_t(items.size() - first));
        for (qsizetype i = first; i < items.size(); ++i)
            listed->push_back(QByteArrayView(items.at(i).found.path).sliced(foundPrefix.size()));
    }
}

// Everything the Trash holds goes when it is emptied: links (as
// themselves) and empty entries too, and the records of entries already
// gone.
QList<CleanableItem> trashItems(const UserLocations &locations)
{
    QList<CleanableItem> items;
    const QString homeFiles = canonicalPath(locations.xdgTrashFiles());
    std::vector<QByteArrayView> listed;
    for (const QString &folder : trashFolderPaths(locations))
        appendTrashEntries(items, folder, canonicalPath(folder) == homeFiles ? &listed : nullptr);
    // A record whose entry was just listed is not an orphan: only the others
    // are looked at.
    std::sort(listed.begin(), listed.end());
    const QByteArrayView suffix(".trashinfo");
    QString info = QDir::cleanPath(locations.xdgTrashInfo());
    info += QLatin1Char('/');
    DIR *dir = ::opendir(QFile::encodeName(info).constData());
    if (!dir)
        return items;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArrayView name(e->d_name);
        if (name.size() > suffix.size() && name.endsWith(suffix)
            && std::binary_search(listed.begin(), listed.end(), name.chopped(suffix.size())))
            continue;
        if (name == "." || name == ".." || !isExactText(name.toByteArray()))
            continue;
        const QUrl record = QUrl::fromLocalFile(info + QFile::decodeName(name.toByteArray()));
        if (!PathSafety::isOrphanTrashRecord(record) || !PathSafety::isDeletable(record))
            continue;
        const FoundObject found = FoundObjectReader::read(record);
        if (found.isValid()) {
            FS::Footprint footprint = FS::footprint(record);
            items.append(CleanableItem{QUuid::createUuid(), record, record.fileName(), footprint.size, true, found, {},
                                       std::move(footprint.shared)});
        }
    }
    ::closedir(dir);
    return items;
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
        for (const QString &folder : trashFolderPaths(locations))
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
        FS::Footprint footprint = FS::footprint(candidate);
        // An empty entry of the Trash is still one the desktop shows, and
        // one whose names all go with others may free its part with them.
        if (footprint.size < 1 && footprint.shared.isEmpty() && kind != CleanupKind::trash)
            continue;
        // What it is now, where its folder is now: the clean acts on that
        // object only.
        const FoundObject found = FoundObjectReader::read(candidate);
        if (!found.isValid())
            continue;
        items.append(CleanableItem{QUuid::createUuid(), candidate, candidate.fileName(), footprint.size, !isDownloads,
                                   found, {}, std::move(footprint.shared)});
    }
    return sortedBySize(std::move(items));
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
        QList<CleanableItem> items =
            kind == CleanupKind::trash ? sortedBySize(trashItems(UserLocations::shared())) : makeItems(candidateURLs(kind), kind);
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
