/*
 * Turns the selected items of the reclaim sections into cleaner items, and folds the cleaner's
 * result back into those sections. selectedItems flattens each selected item and its companions.
 * After the clean, applyOutcome checks every part of each selected item against the result's
 * failed, refused, partly removed and trashed lists. It drops items that fully went, keeps the
 * others with a reason key, and corrects the freed and trashed byte totals. remainingSize then
 * sums what is left.
 */
#include "ReclaimCleanPlan.h"

#include "Safety/PathSafety.h"
#include "Support/FS.h"

#include <QSet>

#include <algorithm>

namespace Nimbral::ReclaimCleanPlan {

Cleaner trashCleaner()
{
    // Each run makes a new FileCleaner and always moves to the Trash, whatever the items are.
    return [](const QList<CleanableItem> &items, const DeletionGate &gate, CleanProgressCallback onProgress) {
        return FileCleaner().clean(items, DeletionMethod::trash, gate, std::move(onProgress));
    };
}

QList<CleanableItem> selectedItems(const QList<ReclaimSection> &sections)
{
    QList<CleanableItem> items;
    for (const ReclaimSection &section : sections) {
        for (const ReclaimItem &item : section.items) {
            if (!item.isSelected)
                continue;
            // Every cleaner item gets a new id, unrelated to the ReclaimItem's id; results come
            // back keyed by URL.
            items.append({QUuid::createUuid(), item.url, item.url.fileName(), item.size, true, item.found, {},
                          item.shared});
            for (qsizetype i = 0; i < item.companions.size(); ++i) {
                const QUrl &companion = item.companions.at(i);
                // A companion with no matching found entry gets a default-constructed one from
                // value(i).
                items.append({QUuid::createUuid(), companion, companion.fileName(), 0, true,
                              item.companionsFound.value(i)});
            }
        }
    }
    return items;
}

Outcome applyOutcome(QList<ReclaimSection> &sections, const CleanResult &result, const SizeOnDisk &sizeOnDisk)
{
    // Sets, so each part's lookup below is a hash test instead of a walk through the result lists.
    const QSet<QUrl> failed(result.failed.cbegin(), result.failed.cend());
    const QSet<QUrl> refused(result.rejected.cbegin(), result.rejected.cend());
    const QSet<QUrl> partly(result.partlyRemoved.cbegin(), result.partlyRemoved.cend());
    const QSet<QUrl> noTrash(result.noTrash.cbegin(), result.noTrash.cend());
    const QSet<QUrl> changed(result.changed.cbegin(), result.changed.cend());
    const QSet<QUrl> trashed(result.trashed.cbegin(), result.trashed.cend());
    Outcome outcome;
    // The cleaner counts an item's whole size when its own file goes; what
    // left of a partly removed one is counted here, part by part.
    outcome.freed = result.freedBytes - result.partlyFreedBytes;
    outcome.trashed = result.trashedBytes;
    for (ReclaimSection &section : sections) {
        QList<ReclaimItem> left;
        left.reserve(section.items.size());
        for (ReclaimItem &item : section.items) {
            if (!item.isSelected) {
                left.append(std::move(item));
                continue;
            }
            // The item's own file comes first, so if it stayed it is also first in stayedParts.
            QList<QUrl> parts{item.url};
            parts.append(item.companions);
            QList<QUrl> stayedParts;
            bool toTrash = false;
            bool anyRefused = false;
            bool anyPartly = false;
            bool anyWithoutTrash = false;
            bool anyChanged = false;
            for (const QUrl &part : parts) {
                const bool wasRefused = refused.contains(part);
                // Only refused or failed parts count as still on disk. Any other part, reported or
                // not, counts as gone.
                if (wasRefused || failed.contains(part))
                    stayedParts.append(part);
                toTrash = toTrash || trashed.contains(part);
                anyRefused = anyRefused || wasRefused;
                anyPartly = anyPartly || partly.contains(part);
                anyWithoutTrash = anyWithoutTrash || noTrash.contains(part);
                anyChanged = anyChanged || changed.contains(part);
            }
            // Every part went, so the item is dropped simply by not appending it to left.
            if (stayedParts.isEmpty())
                continue;
            const bool mainStayed = stayedParts.first() == item.url;
            // Partly: some of its parts are gone, or the cleaner reported one as partly removed.
            if (stayedParts.size() < parts.size() || anyPartly) {
                // Part of it went: list what is left and count only what left.
                qint64 onDisk = 0;
                for (const QUrl &part : stayedParts)
                    onDisk += sizeOnDisk(part);
                // The main file went, so the cleaner counted the item's whole size; that is taken
                // back here. The step below then adds only size minus what stays. For example,
                // size 100 with a 30-byte companion left: −100, then +70, so 70 is freed.
                if (!mainStayed) {
                    outcome.freed -= item.size;
                    if (trashed.contains(item.url))
                        outcome.trashed -= item.size;
                }
                // Still the store, under its own name and place; of its
                // companions only those left go with it, each as it was found.
                QList<QUrl> companions;
                QList<FoundObject> companionsFound;
                for (qsizetype i = 0; i < item.companions.size(); ++i) {
                    if (!stayedParts.contains(item.companions.at(i)))
                        continue;
                    companions.append(item.companions.at(i));
                    if (i < item.companionsFound.size())
                        companionsFound.append(item.companionsFound.at(i));
                }
                item.companions = std::move(companions);
                item.companionsFound = std::move(companionsFound);
                // Clamped at zero, since what stays on disk can measure more than the listed size.
                outcome.freed += std::max<qint64>(0, item.size - onDisk);
                if (toTrash)
                    outcome.trashed += std::max<qint64>(0, item.size - onDisk);
                // From here on the item is listed at the bytes it still takes.
                item.size = onDisk;
                outcome.stayed.insert(item.id, QStringLiteral("reclaim.why.partly"));
            } else if (anyChanged) {
                outcome.stayed.insert(item.id, QStringLiteral("reclaim.why.changed"));
            } else if (anyRefused) {
                outcome.stayed.insert(item.id, QStringLiteral("reclaim.why.refused"));
            } else {
                // An entry of the Trash was to be deleted for good, not moved.
                const bool inTrash = PathSafety::isCanonicalPathInsideUserTrash(item.url.toLocalFile());
                outcome.stayed.insert(item.id, inTrash           ? QStringLiteral("reclaim.why.notDeleted")
                                               : anyWithoutTrash ? QStringLiteral("reclaim.why.noTrash")
                                                                 : QStringLiteral("reclaim.why.failed"));
            }
            item.isSelected = false;
            left.append(std::move(item));
        }
        section.items = std::move(left);
    }
    // The subtractions above can push the totals below zero. The trashed total is also kept within
    // the freed total.
    outcome.freed = std::max<qint64>(0, outcome.freed);
    outcome.trashed = std::clamp<qint64>(outcome.trashed, 0, outcome.freed);
    // Done only after every item is settled, so a section whose items all went disappears.
    sections.removeIf([](const ReclaimSection &section) { return section.items.isEmpty(); });
    return outcome;
}

Outcome applyOutcome(QList<ReclaimSection> &sections, const CleanResult &result)
{
    // What stayed is measured on disk with FS::size.
    return applyOutcome(sections, result, &FS::size);
}

qint64 remainingSize(const QList<ReclaimSection> &sections)
{
    qint64 sum = 0;
    // Read after applyOutcome, this is the sum of the section totals as the lists now stand.
    for (const ReclaimSection &section : sections)
        sum += section.totalSize();
    return sum;
}

} // namespace Nimbral::ReclaimCleanPlan
