#include "Models/CleanResult.h"

#include "Support/Localizer.h"

namespace Nimbral {

QString removalNote(const CleanResult &result, const QString &trashedKey)
{
    if (result.deletedCount <= 0)
        return {};
    if (result.trashedCount >= result.deletedCount)
        return L(trashedKey);
    return L(result.trashedCount > 0 ? QStringLiteral("clean.done.mixed") : QStringLiteral("clean.done.deleted"));
}

} // namespace Nimbral
