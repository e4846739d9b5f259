#include "Reclaim/ReclaimFeature.h"

#include "Support/Localizer.h"

namespace Nimbral {

QString ReclaimFeature::emptyTitle() const { return L(QStringLiteral("reclaim.empty.title")); }

QString ReclaimFeature::emptyMessage() const { return L(QStringLiteral("reclaim.empty.message")); }

QString ReclaimFeature::doneDetail(const QList<ReclaimItem> &, const CleanResult &result) const
{
    // The Trash note only when everything removed went there.
    return removalNote(result, QStringLiteral("reclaim.done.detail"));
}

} // namespace Nimbral
