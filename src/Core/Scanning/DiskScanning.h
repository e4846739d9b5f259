#pragma once

#include "Models/CleanupCategory.h"
#include "Models/CleanupKind.h"
#include "Models/ScanProgress.h"

#include <QFuture>
#include <QList>

namespace Nimbral {

// The clean-up scanner as view models hold it.
class DiskScanning {
public:
    virtual ~DiskScanning() = default;
    // One category per kind that found anything, in the order of `kinds`.
    virtual QFuture<QList<CleanupCategory>> scan(const QList<CleanupKind> &kinds,
                                                 ProgressCallback onProgress) = 0;
};

} // namespace Nimbral
