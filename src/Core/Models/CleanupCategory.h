#pragma once

#include "Models/CleanableItem.h"
#include "Models/CleanupKind.h"
#include "Models/SelectionState.h"

#include <QList>
#include <QUuid>

namespace Nimbral {

// The items found for one kind; categories start collapsed.
struct CleanupCategory {
    QUuid id;
    CleanupKind kind = CleanupKind::userCaches;
    QList<CleanableItem> items;
    bool isExpanded = false;

    qint64 selectedSize() const;
    SelectionState selectionState() const;
    void setAllSelected(bool selected);
};

} // namespace Nimbral
