#pragma once

#include "Scanning/DiskScanning.h"

#include <QUrl>

namespace Nimbral {

// Finds what the smart cleanup can reclaim under the home folder: walks each
// kind's locations, keeps what the path-safety gate allows, sizes it by
// allocated size. Only reads; holds no state.
class DiskScanner final : public DiskScanning {
public:
    // Runs on the scan pool; progress arrives on that worker, in order. An
    // empty kind list gives an empty result at once and one "Nothing to scan"
    // report later, on the main thread.
    QFuture<QList<CleanupCategory>> scan(const QList<CleanupKind> &kinds, ProgressCallback onProgress) override;

    // The same scan, blocking, on the calling thread.
    static QList<CleanupCategory> performScan(const QList<CleanupKind> &kinds, const ProgressCallback &onProgress);

    // The fixed English name of a kind in progress texts.
    static QString progressName(CleanupKind kind);
    // The places a kind looks at, before the gate and sizing.
    static QList<QUrl> candidateURLs(CleanupKind kind);
    // Gates, sizes and orders candidates (largest first, stable).
    static QList<CleanableItem> makeItems(const QList<QUrl> &candidates, CleanupKind kind);
};

} // namespace Nimbral
