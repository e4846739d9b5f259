#pragma once

#include "Models/CleanResult.h"
#include "Models/CleanableItem.h"
#include "Reclaim/ReclaimSection.h"
#include "Scanning/FileCleaner.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

// How a selection becomes a clean and how the clean's outcome comes back to
// the lists. Shared by the reclaim and the smart-cleanup view models.
namespace Nimbral::ReclaimCleanPlan {

// Runs a clean of the given items through the gate, reporting each item.
using Cleaner = std::function<QFuture<CleanResult>(const QList<CleanableItem> &, const DeletionGate &,
                                                   CleanProgressCallback)>;
// The real one: the file cleaner, to the Trash.
Cleaner trashCleaner();

// One cleaner item per selected item, in list order, each followed by its
// companions; the item carries the whole size so freed bytes count once.
QList<CleanableItem> selectedItems(const QList<ReclaimSection> &sections);

// Bytes a path still takes on disk.
using SizeOnDisk = std::function<qint64(const QUrl &)>;

struct Outcome {
    // The items that stayed, each with the text key of why.
    QHash<QUuid, QString> stayed;
    // Bytes really gone: an item that stayed counts only what left the disk.
    qint64 freed = 0;
    // Of those, the bytes that only moved to the Trash.
    qint64 trashed = 0;
};

// Drops the selected items the cleaner did not report as failed or refused
// (removed, or already gone), then the sections left empty. The others stay
// where they were, unselected. An item of which only a part went (its file
// or a companion) stays with the size still on disk.
Outcome applyOutcome(QList<ReclaimSection> &sections, const CleanResult &result, const SizeOnDisk &sizeOnDisk);
Outcome applyOutcome(QList<ReclaimSection> &sections, const CleanResult &result);

// Bytes still on disk after a clean: every item left in the lists.
qint64 remainingSize(const QList<ReclaimSection> &sections);

} // namespace Nimbral::ReclaimCleanPlan
