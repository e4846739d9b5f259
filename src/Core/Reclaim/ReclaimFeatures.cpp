#include "Reclaim/ReclaimFeatures.h"

#include "Apps/AdwareFeature.h"
#include "Reclaim/BrowserCleanupFeature.h"
#include "Reclaim/MailCleanupFeature.h"
#include "Reclaim/PhotoJunkFeature.h"
#include "Reclaim/PrivacyFeature.h"

namespace Nimbral {

std::shared_ptr<ReclaimFeature> makeReclaimFeature(const QString &sectionId)
{
    if (sectionId == QLatin1String("browser"))
        return std::make_shared<BrowserCleanupFeature>();
    if (sectionId == QLatin1String("adware"))
        return std::make_shared<AdwareFeature>();
    if (sectionId == QLatin1String("mail"))
        return std::make_shared<MailCleanupFeature>();
    if (sectionId == QLatin1String("photos"))
        return std::make_shared<PhotoJunkFeature>();
    if (sectionId == QLatin1String("privacy"))
        return std::make_shared<PrivacyFeature>();
    return nullptr;
}

} // namespace Nimbral
