#pragma once

#include "Models/CleanableItem.h"
#include "Models/CleanupKind.h"

#include <QList>
#include <QUuid>

namespace Nimbral {

// A clean-up the advisor staged; nothing happens until the user confirms it.
struct CleanupProposal {
    QUuid id;
    // Kinds of the categories the scan returned, in the scanner's order.
    QList<CleanupKind> kinds;
    // Every item of every returned category, whatever its selection flag.
    QList<CleanableItem> items;
    qint64 bytes = 0;
};

} // namespace Nimbral
