#include "Scanning/FileCleaner.h"

#include "Platform/CanonicalPath.h"
#include "Platform/FoundObjectReader.h"
#include "Platform/FreedesktopTrash.h"
#include "Platform/ObjectIdentityReader.h"
#include "Platform/SafeRemover.h"
#include "Scanning/ItemFilesProgress.h"
#include "Scanning/TreeWalk.h"
#include "Safety/PathSafety.h"
#include "Scanning/UnfinishedRemovals.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {

namespace {

enum class Outcome {
    trashed, trashedOnVolume, deleted, gone, rejected, changed, keptCopyChanged, failed, partlyRemoved, noTrash,
    notMovedAside,
};

// Tells whether a removal that stopped had already taken some files, and
// tells the progress as they go.
class UnlinkCounter final : public SafeRemover::Observer {
public:
    explicit UnlinkCounter(ItemFilesProgress &progress) : m_progress(progress) {}
    bool beforeUnlink(int, const char *name, const struct stat &) override
    {
        m_progress.fileStarts(name);
        return true;
    }
    bool looksAtFiles() const override { return false; }
    void afterUnlink(int, const char *, bool unlinked) override { m_any = m_any || unlinked; }
    bool any() const { return m_any; }

private:
    ItemFilesProgress &m_progress;
    bool m_any = false;
};

// A regular file of the folder `dirFd` opened for reading, without following
// a link, only while it is the entry `expected`; -1 otherwise.
int openSameFile(int dirFd, const char *name, const struct stat &expected)
{
    if (!S_ISREG(expected.st_mode))
        return -1;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == expected.st_dev
        && st.st_ino == expected.st_ino)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Whether two open files hold the same bytes, from the first to the last.
bool holdSameBytes(int a, int b)
{
    struct stat sa, sb;
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    constexpr size_t kChunk = 256 * 1024;
    std::vector<char> left(kChunk), right(kChunk);
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(a, left.data(), kChunk, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // Read the same span of the other; a short read of it is a difference.
        size_t got = 0;
        while (got < size_t(n)) {
            const ssize_t m = ::pread(b, right.data() + got, size_t(n) - got, offset + off_t(got));
            if (m < 0 && errno == EINTR)
                continue;
            if (m <= 0)
                return false;
            got += size_t(m);
        }
        if (n == 0) {
            // The end of the first: the second must end there too.
            char extra;
            ssize_t m;
            do
                m = ::pread(b, &extra, 1, offset);
            while (m < 0 && errno == EINTR);
            return m == 0;
        }
        if (std::memcmp(left.data(), right.data(), size_t(n)) != 0)
            return false;
        offset += n;
    }
}

// A duplicate goes only while a copy that stays is still the object the scan
// found and holds the same bytes as the copy about to go: otherwise that may
// be the last copy of its content. A copy rewritten in place keeps its inode
// (and, with its time put back, all the scan recorded), so the bytes
// themselves are compared, through descriptors of the very files pinned.
bool keepsACopy(const CleanableItem &item, const SafeRemover::PinnedItem &pinned)
{
    if (item.keptCopies.isEmpty())
        return true;
    const int going = openSameFile(pinned.parent.fd(), pinned.name.constData(), pinned.item);
    if (going < 0)
        return false;
    bool kept = false;
    for (const FoundObject &copy : item.keptCopies) {
        SafeRemover::PinnedItem stays;
        if (SafeRemover::pin(copy.path, stays) != SafeRemover::PinStatus::pinned)
            continue;
        const auto now = ObjectIdentityReader::at(stays.parent.fd(), stays.name.constData());
        if (!now || !ObjectIdentityReader::isSameObject(copy.identity, *now))
            continue;
        const int fd = openSameFile(stays.parent.fd(), stays.name.constData(), stays.item);
        if (fd < 0)
            continue;
        kept = holdSameBytes(going, fd);
        ::close(fd);
        if (kept)
            break;
    }
    ::close(going);
    return kept;
}

// Something on the way to `path` is no longer a folder (a link, most often).
bool isFolderChainChanged(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        struct stat st;
        if (::lstat(path.left(slash).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            return true;
    }
    return false;
}

// Pins the object the scan recorded by the link-free path it was found at
// (its folders are never resolved again) and checks that it is that same
// object. Nothing when it is, else what becomes of the item.
std::optional<Outcome> pinFound(const CleanableItem &item, SafeRemover::PinnedItem &pinned,
                                FreedesktopTrash::Session &trash)
{
    switch (trash.pin(item.found.path, pinned)) {
    case SafeRemover::PinStatus::pinned:
        break;
    case SafeRemover::PinStatus::missing: {
        // Gone from where it was found: nothing to do, unless its name now
        // leads to something else through a link.
        struct stat st;
        const QByteArray named = QFile::encodeName(localPathOf(item.url));
        const bool nothingNamed = ::lstat(named.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
        return nothingNamed ? Outcome::gone : Outcome::changed;
    }
    case SafeRemover::PinStatus::unreachable:
        // A folder on the way became a link (or something else), or a
        // permission now stops it.
        return isFolderChainChanged(item.found.path) ? Outcome::changed : Outcome::failed;
    case SafeRemover::PinStatus::refused:
        return Outcome::rejected;
    }
    // The pin's own look tells what it is now.
    const ObjectIdentity now = ObjectIdentityReader::fromLook(pinned.item, pinned.mountId, pinned.bornNs);
    if (!ObjectIdentityReader::isSameObject(item.found.identity, now))
        return Outcome::changed;
    // What is acted on later must still be born when the scan's object was.
    pinned.bornNs = item.found.identity.bornNs;
    return std::nullopt;
}

// A found item that left its place after it was pinned: changed since the
// scan when a folder on the way is no longer one or its path leads to
// another object (a permission that now stops it is a plain failure).
bool isNoLongerAsFound(const CleanableItem &item)
{
    if (!item.found.isValid())
        return false;
    const auto now = ObjectIdentityReader::ofPath(item.found.path);
    return now ? !ObjectIdentityReader::isSameObject(item.found.identity, *now)
               : isFolderChainChanged(item.found.path);
}

// Pins an item no scan recorded by the canonical form of its path.
std::optional<Outcome> pinNamed(const CanonicalForm &canonical, SafeRemover::PinnedItem &pinned)
{
    if (canonical.text.isEmpty())
        return Outcome::rejected;
    switch (SafeRemover::pin(canonical.bytes, pinned)) {
    case SafeRemover::PinStatus::pinned:
        return std::nullopt;
    case SafeRemover::PinStatus::missing:
        return Outcome::gone;
    case SafeRemover::PinStatus::unreachable:
        // It exists (the path answered other than "no such entry") but
        // cannot be reached without a link or a permission.
        return Outcome::failed;
    case SafeRemover::PinStatus::refused:
        return Outcome::rejected;
    }
    return Outcome::rejected;
}

// What each item's removal costs, told before the first goes, so the figure
// follows the work: a move to the Trash is one rename whatever it holds,
// while a removal for good unlinks every file below a folder. Only folders
// about to go for good are looked into, reached without a link like the
// removal itself; a file a scan found costs no look at all.
std::vector<ItemFilesProgress::Work> removalWork(const QList<CleanableItem> &items, DeletionMethod method,
                                                 FreedesktopTrash::Session &trash)
{
    std::vector<ItemFilesProgress::Work> work(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CleanableItem &item = items.at(i);
        const bool found = item.found.isValid();
        if (found && item.found.identity.type != S_IFDIR)
            continue;
        const QByteArray path = found ? item.found.path : QFile::encodeName(localPathOf(item.url));
        const QString text = QFile::decodeName(path);
        // A record of the Trash left without its entry is a file: one.
        if (path.isEmpty()
            || (method != DeletionMethod::deletePermanently && !PathSafety::isCanonicalPathInsideUserTrash(text)))
            continue;
        SafeRemover::PinnedItem pinned;
        if (trash.pin(path, pinned) != SafeRemover::PinStatus::pinned || !S_ISDIR(pinned.item.st_mode))
            continue;
        const int folder = ::openat(pinned.parent.fd(), pinned.name.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        const qint64 files = countFilesBelow(folder);
        ::close(folder);
        // Its files, and the folder itself.
        work[size_t(i)] = {double(files) + 1.0, files};
    }
    return work;
}

// Pinned by its folder's descriptor (an item a scan found: by the path and
// as the object it was found), judged on exactly the path that was pinned,
// and only then removed relative to that descriptor.
Outcome cleanOne(const CleanableItem &item, DeletionMethod method, const DeletionGate &allows,
                 FreedesktopTrash::Session &trash, QByteArray &volume, int &error, ItemFilesProgress &progress)
{
    // Made once here: a scan's listing holds it only as a name in a folder.
    const QUrl url = item.url;
    SafeRemover::PinnedItem pinned;
    CanonicalForm canonical;
    std::optional<PathSafety::LookedAt> looked;
    if (item.found.isValid()) {
        if (const std::optional<Outcome> refused = pinFound(item, pinned, trash))
            return *refused;
        canonical = {QFile::decodeName(item.found.path), item.found.path};
        // The pin looked at it just now, relative to its folder held open at
        // that link-free path: the gate judges by that look.
        looked.emplace(canonical.text, pinned.item.st_mode);
        if (!allows(url))
            return Outcome::rejected;
    } else {
        if (!allows(url))
            return Outcome::rejected;
        const QString path = localPathOf(url);
        const QByteArray encoded = QFile::encodeName(path);
        if (path.isEmpty())
            return Outcome::gone;
        // The entry itself first: only a link needs the second look, through
        // it, to tell a dangling link (nothing there) from one to be refused.
        struct stat st;
        if (::lstat(encoded.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                if (::stat(encoded.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
                    return Outcome::gone;
                return Outcome::rejected;
            }
        } else if (errno == ENOENT || errno == ENOTDIR) {
            return Outcome::gone;
        }
        canonical = canonicalForm(path);
        if (const std::optional<Outcome> refused = pinNamed(canonical, pinned))
            return *refused;
    }
    const QUrl judged = QUrl::fromLocalFile(canonical.text);
    // Items already in the Trash are emptied: moving them there again would
    // free nothing. A link there is one of its entries, removed as itself.
    const bool emptied = PathSafety::isCanonicalPathInsideUserTrash(canonical.text)
        || PathSafety::isOrphanTrashRecord(judged);
    if ((S_ISLNK(pinned.item.st_mode) && !emptied) || !allows(judged))
        return Outcome::rejected;
    looked.reset();
    // Just before the removal, the check that reads whole files; the entry
    // is then checked to be still in place after it.
    if (!keepsACopy(item, pinned))
        return Outcome::keptCopyChanged;
    const bool forGood = method == DeletionMethod::deletePermanently || emptied;
    if (!trash.isStillInPlace(pinned, forGood))
        return isNoLongerAsFound(item) ? Outcome::changed : Outcome::failed;
    // A base reached through a link may lead anywhere the link is turned:
    // its items may go to the Trash, never away for good.
    if (method == DeletionMethod::deletePermanently && PathSafety::isCanonicalPathInLinkedBase(canonical.text))
        return Outcome::rejected;
    if (method == DeletionMethod::deletePermanently || emptied) {
        if (S_ISDIR(pinned.item.st_mode) && progress.isTold() && !progress.knowsFiles()) {
            const int folder = ::openat(pinned.parent.fd(), pinned.name.constData(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder >= 0) {
                progress.setFiles(countFilesBelow(folder));
                ::close(folder);
            }
        }
        UnlinkCounter removed(progress);
        const SafeRemover::ForGoodResult done = SafeRemover::removeForGood(pinned, removed);
        error = done.error;
        switch (done.result) {
        case SafeRemover::ForGood::removed:
            trash.removeRecordOf(pinned);
            return Outcome::deleted;
        case SafeRemover::ForGood::notRemoved:
            return removed.any() ? Outcome::partlyRemoved : Outcome::failed;
        case SafeRemover::ForGood::notMovedAside:
            return Outcome::notMovedAside;
        case SafeRemover::ForGood::notAsFound:
            return Outcome::changed;
        case SafeRemover::ForGood::gone:
            // The entry the scan found went by another's hand (a second copy
            // of the app): already gone, and its record goes with it.
            trash.removeRecordOf(pinned);
            return Outcome::gone;
        }
        return Outcome::failed;
    }
    const FreedesktopTrash::Placement placed = trash.place(pinned);
    switch (placed.result) {
    case FreedesktopTrash::Placement::home:
        return Outcome::trashed;
    case FreedesktopTrash::Placement::volume:
        volume = placed.volumeTop;
        return Outcome::trashedOnVolume;
    case FreedesktopTrash::Placement::noTrash:
        return Outcome::noTrash;
    case FreedesktopTrash::Placement::failed:
        break;
    }
    return Outcome::failed;
}

} // namespace

bool FileCleaner::defaultGate(const QUrl &url)
{
    return PathSafety::isDeletable(url) || PathSafety::isDownloadsItemDeletable(url);
}

CleanResult FileCleaner::performClean(const QList<CleanableItem> &items, DeletionMethod method,
                                      const DeletionGate &gate, const CleanProgressCallback &onProgress)
{
    const DeletionGate allows = gate ? gate : DeletionGate(&FileCleaner::defaultGate);
    // Another clean of the same items (the tray's and the scheduled one
    // emptying the Trash together, or another instance's) waits its turn and
    // then finds them gone; the wait is reported before any item.
    const WorkerPools::RemovalTurn turn(WorkerPools::Removal::clean, [&onProgress](WorkerPools::Removal holder) {
        if (onProgress)
            onProgress(WorkerPools::waitingFraction, WorkerPools::waitingKey(holder));
    });
    CleanResult result;
    if (!turn.held()) {
        result.cancelled = true;
        return result;
    }
    FreedesktopTrash::Session trash;
    // What went, measured together: a file of several names leaves only
    // when all its names went.
    QList<CleanableItem> removed;
    QList<CleanableItem> deleted;
    // Of items a removal for good took only part of (it stops at a mount
    // inside), what left: what they held less what they hold now.
    qint64 partlyFreed = 0;
    ItemFilesProgress progress(onProgress, onProgress ? removalWork(items, method, trash)
                                                      : std::vector<ItemFilesProgress::Work>());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The app quits: what is done stays done, the rest is not begun.
        if (WorkerPools::quitting())
            break;
        const CleanableItem &item = items.at(i);
        QByteArray volume;
        int error = 0;
        progress.startItem(i);
        const Outcome outcome = cleanOne(item, method, allows, trash, volume, error, progress);
        switch (outcome) {
        case Outcome::trashedOnVolume:
            if (const QString top = QFile::decodeName(volume); !result.volumeTrashes.contains(top))
                result.volumeTrashes.append(top);
            [[fallthrough]];
        case Outcome::trashed:
            ++result.trashedCount;
            result.trashed.append(item.url);
            [[fallthrough]];
        case Outcome::deleted:
            if (outcome == Outcome::deleted)
                deleted.append(item);
            removed.append(item);
            ++result.deletedCount;
            break;
        case Outcome::gone:
            break;
        case Outcome::rejected:
            result.rejected.append(item.url);
            break;
        case Outcome::changed:
            result.rejected.append(item.url);
            result.changed.append(item.url);
            break;
        case Outcome::keptCopyChanged:
            result.rejected.append(item.url);
            result.keptCopyChanged.append(item.url);
            break;
        case Outcome::partlyRemoved:
            partlyFreed += std::max<qint64>(0, item.size - FS::size(item.url));
            result.partlyRemoved.append(item.url);
            result.failed.append(item.url);
            break;
        case Outcome::notMovedAside:
            result.notMovedAside.append(item.url);
            result.failed.append(item.url);
            break;
        case Outcome::noTrash:
            result.noTrash.append(item.url);
            [[fallthrough]];
        case Outcome::failed:
            result.failed.append(item.url);
            break;
        }
        if (error != 0 && (outcome == Outcome::failed || outcome == Outcome::partlyRemoved
                           || outcome == Outcome::notMovedAside))
            result.failureReasons.append({item.url, error});
        progress.itemDone(item.name);
    }
    result.partlyFreedBytes = partlyFreed;
    result.freedBytes = FS::freedTogether(removed) + partlyFreed;
    // A name still in a Trash holds its file on the disk.
    result.trashedBytes = result.freedBytes - partlyFreed - FS::freedTogether(deleted);
    // What an ended removal for good set aside goes too, within this turn.
    UnfinishedRemovals::finish();
    return result;
}

QFuture<CleanResult> FileCleaner::clean(const QList<CleanableItem> &items, DeletionMethod method,
                                        DeletionGate gate, CleanProgressCallback onProgress) const
{
    return QtConcurrent::run(WorkerPools::cleans(), [items, method, gate, onProgress] {
        return performClean(items, method, gate, onProgress);
    });
}

} // namespace Nimbral
