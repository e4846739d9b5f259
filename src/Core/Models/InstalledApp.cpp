#include "Models/InstalledApp.h"

namespace Nimbral {

qint64 InstalledApp::totalSize() const
{
    qint64 total = appSize;
    for (const AppLeftover &leftover : leftovers)
        total += leftover.size;
    return total;
}

qint64 InstalledApp::removableSize() const
{
    qint64 total = appSize;
    for (const AppLeftover &leftover : leftovers) {
        if (leftover.isSelected)
            total += leftover.size;
    }
    return total;
}

} // namespace Nimbral
