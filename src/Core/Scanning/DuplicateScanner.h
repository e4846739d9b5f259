#pragma once

#include "Models/DuplicateGroup.h"
#include "Models/ScanProgress.h"

#include <QFuture>
#include <QList>
#include <QUrl>

namespace Nimbral {

// Finds sets of regular files with identical content below a folder: equal
// length, then an equal SHA-256 of the first 64 KiB, then of the whole file.
// Groups come oldest copy first with every other copy selected, largest
// waste first, at most 500. It only reads; the caller gates what it removes.
class DuplicateScanner final
{
public:
    static constexpr int maxGroups = 500;

    DuplicateScanner() = default;

    // Runs `performScan` on a low-priority worker; progress is reported there.
    QFuture<QList<DuplicateGroup>> scan(const QUrl &root, qint64 minSizeBytes, ProgressCallback onProgress) const;

    // The whole scan on the calling thread. Never fails: what cannot be read
    // is left out.
    static QList<DuplicateGroup> performScan(const QUrl &root, qint64 minSizeBytes,
                                             const ProgressCallback &onProgress);
};

} // namespace Nimbral
