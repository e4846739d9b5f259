#include "Scanning/UnfinishedRemovals.h"

#include "Platform/CanonicalPath.h"
#include "Platform/DirectoryHandle.h"
#include "Platform/ForGoodNote.h"
#include "Platform/SafeRemover.h"
#include "Platform/SetAside.h"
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

// A folder where a removal for good set entries aside, and what kind of
// Trash folder it is.
struct Place {
    QString folder;
    enum Kind { plain, trashFiles, trashInfo } kind = plain;
};

Place placeOf(const QByteArray &noted)
{
    const UserLocations &l = UserLocations::shared();
    const QString folder = QFile::decodeName(noted);
    if (folder == canonicalPath(l.xdgTrashInfo()))
        return {folder, Place::trashInfo};
    if (folder == canonicalPath(l.xdgTrashFiles()))
        return {folder, Place::trashFiles};
    return {folder, Place::plain};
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

// The private names this app made lying directly in the folder held by
// `fd`; false when it could not be read.
bool ownNamesIn(int fd, QList<QByteArray> &names)
{
    // The handle only finds the folder; a descriptor of its own reads it.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isRemovalName(name))
            names.append(name);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

class RemovesAll final : public SafeRemover::Observer {
public:
    bool beforeUnlink(int, const char *, const struct stat &) override { return true; }
};

// Whether the pinned entry is the one noted before it went aside: the same
// inode and type, born at the same moment where both births are known
// (which holds across a device number given anew), else on the same device.
bool isNotedEntry(const SafeRemover::PinnedItem &pinned, const ForGoodNote::Entry &noted)
{
    if (pinned.item.st_ino != noted.inode || (pinned.item.st_mode & S_IFMT) != noted.type)
        return false;
    if (noted.bornNs != 0 && pinned.bornNs != 0)
        return pinned.bornNs == noted.bornNs;
    return noted.bornNs == 0 && pinned.item.st_dev == noted.device;
}

// An entry under one of our private names that is not the one set aside
// there (another took its name just before it went), or of which nothing
// was noted: never removed. It gets back the name the noted one had, or a
// visible one that says it was put back.
bool giveBack(int dirFd, const QByteArray &aside, const ForGoodNote::Entry *noted)
{
    const QByteArray name = noted ? noted->name : SafeRemover::restoredName(aside.mid(1), 1);
    QByteArray leftAt;
    return SafeRemover::giveNameBack(dirFd, aside, name, leftAt);
}

// Finishes what lies in `place`; false when something of ours there is left.
bool finishIn(const Place &place, const QString &trashInfo, const QList<ForGoodNote::Entry> &entries,
              QSet<QString> &seen)
{
    const QString &folder = place.folder;
    if (seen.contains(folder))
        return true;
    seen.insert(folder);
    // Only where it was noted: a folder reached through a link since may lead anywhere.
    if (canonicalPath(folder) != folder)
        return true;
    const DirectoryHandle handle = DirectoryHandle::openNoFollow(QFile::encodeName(folder));
    if (!handle.isValid())
        return errno == ENOENT || errno == ENOTDIR;
    QList<QByteArray> names;
    bool done = ownNamesIn(handle.fd(), names);
    const QByteArray folderBytes = QFile::encodeName(folder);
    for (const QByteArray &name : std::as_const(names)) {
        const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
        // An entry the Trash has a record of was trashed under that name:
        // it goes only when the Trash is emptied.
        if (place.kind == Place::trashFiles) {
            const QByteArray record = QFile::encodeName(trashInfo) + '/' + name + ".trashinfo";
            struct stat st;
            if (trashInfo.isEmpty() || ::lstat(record.constData(), &st) == 0 || errno != ENOENT)
                continue;
        }
        const auto noted = std::find_if(entries.cbegin(), entries.cend(), [&](const ForGoodNote::Entry &e) {
            return e.aside == name && e.folder == folderBytes;
        });
        const ForGoodNote::Entry *entry = noted == entries.cend() ? nullptr : &*noted;
        SafeRemover::PinnedItem pinned;
        const SafeRemover::PinStatus status = SafeRemover::pin(QFile::encodeName(path), pinned);
        if (status == SafeRemover::PinStatus::missing)
            continue;
        if (status != SafeRemover::PinStatus::pinned || !SafeRemover::isStillInPlace(pinned)) {
            done = false;
            continue;
        }
        // Only the very entry that was set aside, where a clean could remove it.
        if (!entry || !isNotedEntry(pinned, *entry) || !allows(place, path, trashInfo)) {
            done = giveBack(pinned.parent.fd(), name, entry) && done;
            continue;
        }
        RemovesAll observer;
        const SafeRemover::ForGood result = SafeRemover::removeForGood(pinned, observer).result;
        done = done && (result == SafeRemover::ForGood::removed || result == SafeRemover::ForGood::gone);
    }
    return done;
}

} // namespace

bool isRemovalName(const QByteArray &name)
{
    return ForGoodNote::isOwnName(name);
}

bool finish()
{
    // This turn's own removals all ended: nothing is left to look for.
    if (ForGoodNote::allSettledThisTurn()) {
        ForGoodNote::clear();
        return false;
    }
    // Nothing noted: no folder is read.
    const QList<QByteArray> folders = ForGoodNote::notedFolders();
    if (folders.isEmpty()) {
        ForGoodNote::clear();
        return false;
    }
    const QString trashInfo = emptiedTrashInfo();
    const QList<ForGoodNote::Entry> entries = ForGoodNote::notedEntries();
    QSet<QString> seen;
    bool done = true;
    for (const QByteArray &folder : folders)
        done = finishIn(placeOf(folder), trashInfo, entries, seen) && done;
    if (done)
        ForGoodNote::clear();
    return true;
}

bool finishIfFree()
{
    WorkerPools::RemovalTurn turn(WorkerPools::Removal::clean, WorkerPools::RemovalTurn::IfFree::ask);
    if (!turn.held())
        return false;
    // Every scan asks: one with nothing to finish removes nothing.
    if (!finish())
        turn.removedNothing();
    return true;
}

QFuture<bool> finishSoon()
{
    return QtConcurrent::run(WorkerPools::cleans(), [] { return finishIfFree(); });
}

} // namespace Nimbral::UnfinishedRemovals
