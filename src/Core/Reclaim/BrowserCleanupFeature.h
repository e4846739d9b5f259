#pragma once

#include "Reclaim/ReclaimFeature.h"
#include "Reclaim/ReclaimPlaces.h"

namespace Nimbral {

// Caches, history and cookie stores of the common browsers, one section per
// browser. Never a profile folder: that holds bookmarks, passwords and
// settings, not junk. A database always travels with its companions.
class BrowserCleanupFeature final : public ReclaimFeature {
public:
    // Titles are fixed English browser names, never looked up.
    using Row = ReclaimPlaces::Row;

    BrowserCleanupFeature(QString id = QStringLiteral("browser"),
        QString systemImage = QStringLiteral("safari.fill"),
                          QString tint = QStringLiteral("accent2"));

    QString title() const override;
    QString subtitle() const override;
    QString scanCTA() const override;
    DeletionGate gate() const override;
    QFuture<QList<ReclaimSection>> scan(ProgressCallback onProgress) const override;

    static const QList<Row> &rows();
    // The same scan, blocking, on the calling thread.
    static QList<ReclaimSection> performScan(const ProgressCallback &onProgress);
};

} // namespace Nimbral
