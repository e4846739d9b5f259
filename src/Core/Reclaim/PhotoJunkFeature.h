#pragma once

#include "Reclaim/ReclaimFeature.h"

namespace Nimbral {

// Data photo applications can rebuild: their cache folders in the user's
// library and the regenerable folders inside each photo library directly in
// Pictures. One section; nothing starts selected, and a library's originals
// and database are never offered.
class PhotoJunkFeature final : public ReclaimFeature {
public:
    PhotoJunkFeature(QString id = QStringLiteral("photos"),
                     QString systemImage = QStringLiteral("photo.stack.fill"),
                     QString tint = QStringLiteral("lime"));

    QString title() const override;
    QString subtitle() const override;
    QString scanCTA() const override;
    DeletionGate gate() const override;
    QFuture<QList<ReclaimSection>> scan(ProgressCallback onProgress) const override;
};

} // namespace Nimbral
