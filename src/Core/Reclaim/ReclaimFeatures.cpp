/*
 * Maps a sidebar section id to a freshly made reclaim feature.
 */
#include "Reclaim/ReclaimFeatures.h"

#include "Apps/AdwareFeature.h"
#include "Reclaim/BrowserCleanupFeature.h"

namespace Nimbral {

std::shared_ptr<ReclaimFeature> makeReclaimFeature(const QString &sectionId)
{
    // Each call makes a new instance; only browser and adware match here, and any other id yields
    // null.
    if (sectionId == QLatin1String("browser"))
        return std::make_shared<BrowserCleanupFeature>();
    if (sectionId == QLatin1String("adware"))
        return std::make_shared<AdwareFeature>();
    return nullptr;
}

} // namespace Nimbral
