#include "Scanning/UnfinishedRemovals.h"

#include "Platform/CanonicalPath.h"
#include "Platform/DirectoryHandle.h"
#include "Platform/SafeRemover.h"
#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::UnfinishedRemovals {

namespace {

constexpr char kPrefix[] = ".removing-";
constexpr qsizetype kHexDigits = 24;

// A folder where cleans remove for good, and what kind of Trash folder it is.
struct Place {
    QString folder;
    enum Kind { plain, trashFiles, trashInfo } kind = plain;
};

QList<Place> places()
{
    const UserLocations &l = UserLocations::shared();
    QList<Place> list;
    for (const UserLocations::Location &trash : l.trashFolders())
        list.append({trash.path, trash.path == l.xdgTrashFiles() ? Place::trashFiles : Place::plain});
    list.append({l.xdgTrashInfo(), Place::trashInfo});
    for (const QString &folder : l.cacheFolders())
        list.append({folder, Place::plain});
    if (!l.cacheHome.isEmpty())
        list.append({l.cacheHome + QStringLiteral("/thumbnails"), Place::plain});
    list.append({l.tempFolder, Place::plain});
    for (const QString &folder : l.logFolders() + l.developerJunkFolders())
        list.append({folder, Place::plain});
    return list;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The home Trash's "info" folder, when the "files" folder beside it is one
// the gate empties and neither is reached through a link: what a record's
// removal for good set aside there is the gate's too.
QString emptiedTrashInfo()
{
    const UserLocations &l = UserLocations::shared();
    const QString files = canonicalPath(l.xdgTrashFiles());
    if (files.isEmpty() || !PathSafety::isCanonicalPathInsideUserTrash(files + QStringLiteral("/x")))
        return {};
    const QString info = parentOf(files) + QStringLiteral("/info");
    return canonicalPath(l.xdgTrashInfo()) == info ? info : QString();
}

// The gate's word on removing the entry at the canonical `path` for good.
bool allows(const Place &place, const QString &path, const QString &trashInfo)
{
    if (place.kind == Place::trashInfo)
        return !trashInfo.isEmpty() && parentOf(path) == trashInfo;
    if (!PathSafety::isDeletable(QUrl::fromLocalFile(path)))
        return false;
    // A base reached through a link may lead anywhere the link is turned.
    return PathSafety::isCanonicalPathInsideUserTrash(path) || !PathSafety::isCanonicalPathInLinkedBase(path);
}

// The private names lying directly in the folder held by `fd`.
QList<QByteArray> removalNamesIn(int fd)
{
    QList<QByteArray> names;
    // The handle only finds the folder; a descriptor of its own reads it.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isRemovalName(name))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

class RemovesAll final : public SafeRemover::Observer {
public:
    bool beforeUnlink(int, const char *, const struct stat &) override { return true; }
};

void finishIn(const Place &place, const QString &trashInfo, QSet<QString> &seen)
{
    const QString folder = canonicalPath(place.folder);
    if (folder.isEmpty() || seen.contains(folder))
        return;
    seen.insert(folder);
    const DirectoryHandle handle = DirectoryHandle::openNoFollow(QFile::encodeName(folder));
    if (!handle.isValid())
        return;
    for (const QByteArray &name : removalNamesIn(handle.fd())) {
        const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
        if (!allows(place, path, trashInfo))
            continue;
        // An entry the Trash has a record of was trashed under that name:
        // it goes only when the Trash is emptied.
        if (place.kind == Place::trashFiles) {
            const QByteArray record = QFile::encodeName(trashInfo) + '/' + name + ".trashinfo";
            struct stat st;
            if (trashInfo.isEmpty() || ::lstat(record.constData(), &st) == 0 || errno != ENOENT)
                continue;
        }
        SafeRemover::PinnedItem pinned;
        if (SafeRemover::pin(QFile::encodeName(path), pinned) != SafeRemover::PinStatus::pinned
            || !SafeRemover::isStillInPlace(pinned))
            continue;
        RemovesAll observer;
        SafeRemover::removeForGood(pinned, observer);
    }
}

} // namespace

bool isRemovalName(const QByteArray &name)
{
    const qsizetype prefix = qsizetype(sizeof kPrefix) - 1;
    return name.size() == prefix + kHexDigits && name.startsWith(kPrefix)
        && std::all_of(name.cbegin() + prefix, name.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void finish()
{
    const QString trashInfo = emptiedTrashInfo();
    QSet<QString> seen;
    for (const Place &place : places())
        finishIn(place, trashInfo, seen);
}

bool finishIfFree()
{
    const WorkerPools::RemovalTurn turn(WorkerPools::Removal::clean, WorkerPools::RemovalTurn::IfFree::ask);
    if (!turn.held())
        return false;
    finish();
    return true;
}

QFuture<bool> finishSoon()
{
    return QtConcurrent::run(WorkerPools::cleans(), [] { return finishIfFree(); });
}

} // namespace Nimbral::UnfinishedRemovals
