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

// The items of all the categories in one list, made once at its size (or,
// for a single category, the category's own list): the Trash may hold
// millions, and a list grown item by item holds room for twice as many.
QList<CleanableItem> allItems(const QList<CleanupCategory> &categories);

} // namespace Nimbral
