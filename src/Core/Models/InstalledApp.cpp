/*
 * Sizes an application as its bundle plus leftovers, measured together by FS::freedTogether.
 */
#include "Models/InstalledApp.h"

namespace Nimbral {

qint64 InstalledApp::totalSize() const
{
    // The bundle's size is added on its own; only the leftovers go through freedTogether.
    return appSize + FS::freedTogether(leftovers);
}

qint64 InstalledApp::removableSize() const
{
    QList<AppLeftover> chosen;
    for (const AppLeftover &leftover : leftovers) {
        if (leftover.isSelected)
            chosen.append(leftover);
    }
    return appSize + FS::freedTogether(chosen);
}

} // namespace Nimbral
