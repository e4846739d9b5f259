#include "Reclaim/ReclaimFeature.h"

#include "Support/Localizer.h"

namespace Nimbral {

QString ReclaimFeature::emptyTitle() const { return L(QStringLiteral("reclaim.empty.title")); }

QString ReclaimFeature::emptyMessage() const { return L(QStringLiteral("reclaim.empty.message")); }

} // namespace Nimbral
