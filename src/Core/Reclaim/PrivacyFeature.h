#pragma once

#include "Reclaim/ReclaimFeature.h"
#include "Reclaim/ReclaimPlaces.h"

namespace Nimbral {

// Traces of what the user did: saved window state, the thumbnail cache,
// application logs and crash reports, one section each. A folder with several
// entries is offered entry by entry, a folder with fewer as itself.
class PrivacyFeature final : public ReclaimFeature {
public:
    PrivacyFeature(QString id = QStringLiteral("privacy"),
                   QString systemImage = QStringLiteral("hand.raised.fill"),
                   QString tint = QStringLiteral("indigo"));

    QString title() const override;
    QString subtitle() const override;
    QString scanCTA() const override;
    QString cleanTitle(const QString &size) const override;
    DeletionGate gate() const override;
    QFuture<QList<ReclaimSection>> scan(ProgressCallback onProgress) const override;

    // The section table; titles are text keys.
    static const QList<ReclaimPlaces::Row> &rows();
};

} // namespace Nimbral
