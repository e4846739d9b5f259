#pragma once

#include "Models/SelectionState.h"
#include "Reclaim/ReclaimItem.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace Nimbral {

// One group of items a feature returns, shown as one card.
struct ReclaimSection {
    QUuid id;
    QString title; // already in display form
    QString systemImage;
    QList<ReclaimItem> items;
    bool isExpanded = false;

    qint64 totalSize() const;
    qint64 selectedSize() const;
    int selectedCount() const;
    SelectionState selectionState() const;
    void setAllSelected(bool selected);
};

} // namespace Nimbral
