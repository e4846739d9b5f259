#pragma once

#include "Models/DuplicateGroup.h"
#include "Models/ScanProgress.h"

#include <QFuture>
#include <QList>
#include <QUrl>

namespace Nimbral {

// The groups a scan hands over, and what it found in all before keeping
// only the largest.
struct DuplicateScanResult {
    QList<DuplicateGroup> groups;
    qsizetype groupsFound = 0;
    // Over every group found: what its copies beyond the first hold on the disk.
    qint64 wastedFound = 0;
};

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
    QFuture<DuplicateScanResult> scan(const QUrl &root, qint64 minSizeBytes, ProgressCallback onProgress) const;

    // The whole scan on the calling thread. Never fails: what cannot be read
    // is left out.
    static DuplicateScanResult performScan(const QUrl &root, qint64 minSizeBytes, const ProgressCallback &onProgress);
};

} // namespace Nimbral
