#include "Reclaim/ReclaimFeatures.h"

#include "Reclaim/BrowserCleanupFeature.h"

namespace Nimbral {

std::shared_ptr<ReclaimFeature> makeReclaimFeature(const QString &sectionId)
{
    if (sectionId == QLatin1String("browser"))
        return std::make_shared<BrowserCleanupFeature>();
    return nullptr;
}

} // namespace Nimbral
