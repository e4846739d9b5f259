#pragma once

#include "Reclaim/ReclaimFeature.h"
#include "Reclaim/ReclaimPlaces.h"

namespace Nimbral {

// What mail and messaging clients keep only to be quick: their caches and
// downloaded attachments, offered entry by entry, never the folders holding
// them. Up to three sections: mail caches, attachments, messenger caches.
class MailCleanupFeature final : public ReclaimFeature {
public:
    MailCleanupFeature(QString id = QStringLiteral("mail"),
                       QString systemImage = QStringLiteral("envelope.fill"),
                       QString tint = QStringLiteral("orange"));

    QString title() const override;
    QString subtitle() const override;
    QString scanCTA() const override;
    DeletionGate gate() const override;
    QFuture<QList<ReclaimSection>> scan(ProgressCallback onProgress) const override;

    // The section table; titles are text keys.
    static const QList<ReclaimPlaces::Row> &rows();
};

} // namespace Nimbral
