#pragma once

#include "Models/CleanResult.h"
#include "Models/CleanableItem.h"
#include "Models/DeletionMethod.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace Nimbral {

// The path-safety rule a caller's road allows deletions by.
using DeletionGate = std::function<bool(const QUrl &)>;
// Fraction done (0 to 1), each item weighing its work (a move to the Trash
// one rename, a removal for good its files), and the name of the item just
// processed; while a folder is removed for good also as its files go, with
// the file's name (see ItemFilesProgress). A clean that has to wait for another removal says
// so first: a negative fraction and the text key of what it waits for
// (WorkerPools::isWaitingReport).
using CleanProgressCallback = std::function<void(double, const QString &)>;

// Removes the items a scan found and the user chose. Each item is gated,
// checked for existence, refused if it is a symbolic link, gated again and
// only then removed; every outcome is data in the result. Holds no state.
class FileCleaner final {
public:
    // Runs on the clean pool; `gate` and `onProgress` are called on that worker.
    // Without a gate, the smart-cleanup rule applies (see defaultGate).
    QFuture<CleanResult> clean(const QList<CleanableItem> &items, DeletionMethod method,
                               DeletionGate gate = {}, CleanProgressCallback onProgress = {}) const;

    // The same clean, blocking, on the calling thread.
    static CleanResult performClean(const QList<CleanableItem> &items, DeletionMethod method,
                                    const DeletionGate &gate = {}, const CleanProgressCallback &onProgress = {});

    // isDeletable, or failing that isDownloadsItemDeletable.
    static bool defaultGate(const QUrl &url);
};

} // namespace Nimbral
