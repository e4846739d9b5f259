/*
 * Answers a section's size and selection questions from its items. Sizes are computed by
 * FS::freedTogether over the whole list or over the selected items as one group, rather than by
 * adding up each item's size.
 */
#include "Reclaim/ReclaimSection.h"

namespace Nimbral {

qint64 ReclaimSection::totalSize() const
{
    return FS::freedTogether(items);
}

qint64 ReclaimSection::selectedSize() const
{
    // The selected items are copied into their own list so freedTogether measures them together.
    QList<ReclaimItem> selected;
    for (const ReclaimItem &item : items) {
        if (item.isSelected)
            selected.append(item);
    }
    return FS::freedTogether(selected);
}

int ReclaimSection::selectedCount() const
{
    int count = 0;
    for (const ReclaimItem &item : items)
        count += item.isSelected ? 1 : 0;
    return count;
}

SelectionState ReclaimSection::selectionState() const
{
    const int count = selectedCount();
    if (count == 0)
        return SelectionState::none;
    // An empty section has count 0 and is reported as none, never all.
    return count == items.size() ? SelectionState::all : SelectionState::partial;
}

void ReclaimSection::setAllSelected(bool selected)
{
    for (ReclaimItem &item : items)
        item.isSelected = selected;
}

} // namespace Nimbral
