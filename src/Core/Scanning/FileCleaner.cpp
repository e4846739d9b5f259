#include "Scanning/FileCleaner.h"

#include "Platform/CanonicalPath.h"
#include "Platform/FreedesktopTrash.h"
#include "Platform/SafeRemover.h"
#include "Safety/PathSafety.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QtConcurrent>

#include <cerrno>
#include <sys/stat.h>

namespace Nimbral {

namespace {

enum class Outcome { trashed, trashedOnVolume, deleted, gone, rejected, failed, partlyRemoved, noTrash };

// Tells whether a removal that stopped had already taken some files.
class UnlinkCounter final : public SafeRemover::Observer {
public:
    bool beforeUnlink(int, const char *, const struct stat &) override { return true; }
    void afterUnlink(int, const char *, bool unlinked) override { m_any = m_any || unlinked; }
    bool any() const { return m_any; }

private:
    bool m_any = false;
};

// Judged, pinned by its folder's descriptor, judged again on exactly the
// path that was pinned, and only then removed relative to that descriptor.
Outcome cleanOne(const CleanableItem &item, DeletionMethod method, const DeletionGate &allows,
                 FreedesktopTrash::Session &trash, QByteArray &volume)
{
    const QUrl &url = item.url;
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
    const CanonicalForm canonical = canonicalForm(path);
    if (canonical.text.isEmpty())
        return Outcome::rejected;
    SafeRemover::PinnedItem pinned;
    switch (SafeRemover::pin(canonical.bytes, pinned)) {
    case SafeRemover::PinStatus::pinned:
        break;
    case SafeRemover::PinStatus::missing:
        return Outcome::gone;
    case SafeRemover::PinStatus::unreachable:
        // It exists (the path answered other than "no such entry") but
        // cannot be reached without a link or a permission.
        return Outcome::failed;
    case SafeRemover::PinStatus::refused:
        return Outcome::rejected;
    }
    const QUrl judged = QUrl::fromLocalFile(canonical.text);
    if (S_ISLNK(pinned.item.st_mode) || !allows(judged))
        return Outcome::rejected;
    if (!SafeRemover::isStillInPlace(pinned))
        return Outcome::failed;
    // A base reached through a link may lead anywhere the link is turned:
    // its items may go to the Trash, never away for good.
    if (method == DeletionMethod::deletePermanently && PathSafety::isCanonicalPathInLinkedBase(canonical.text))
        return Outcome::rejected;
    // Items already in the Trash are emptied: moving them there again would
    // free nothing.
    if (method == DeletionMethod::deletePermanently || PathSafety::isCanonicalPathInsideUserTrash(canonical.text)) {
        UnlinkCounter removed;
        if (!SafeRemover::removePermanently(pinned, removed))
            return removed.any() ? Outcome::partlyRemoved : Outcome::failed;
        FreedesktopTrash::removeRecordOf(pinned);
        return Outcome::deleted;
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
    CleanResult result;
    FreedesktopTrash::Session trash;
    const double d = double(std::max<qsizetype>(items.size(), 1));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CleanableItem &item = items.at(i);
        QByteArray volume;
        switch (cleanOne(item, method, allows, trash, volume)) {
        case Outcome::trashedOnVolume:
            if (const QString top = QFile::decodeName(volume); !result.volumeTrashes.contains(top))
                result.volumeTrashes.append(top);
            [[fallthrough]];
        case Outcome::trashed:
            ++result.trashedCount;
            result.trashedBytes += item.size;
            [[fallthrough]];
        case Outcome::deleted:
            result.freedBytes += item.size;
            ++result.deletedCount;
            break;
        case Outcome::gone:
            break;
        case Outcome::rejected:
            result.rejected.append(item.url);
            break;
        case Outcome::partlyRemoved:
            result.partlyRemoved.append(item.url);
            result.failed.append(item.url);
            break;
        case Outcome::noTrash:
            result.noTrash.append(item.url);
            [[fallthrough]];
        case Outcome::failed:
            result.failed.append(item.url);
            break;
        }
        if (onProgress)
            onProgress(double(i + 1) / d, item.name);
    }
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
