/*
 * Summarises a category's selection for display and toggling, and flattens many categories into
 * one item list.
 */
#include "Models/CleanupCategory.h"

namespace Nimbral {

qint64 CleanupCategory::selectedSize() const
{
    // The selected items are measured together by FS::freedTogether rather than by adding their
    // sizes.
    QList<CleanableItem> selected;
    for (const CleanableItem &item : items) {
        if (item.isSelected)
            selected.append(item);
    }
    return FS::freedTogether(selected);
}

SelectionState CleanupCategory::selectionState() const
{
    // An empty category reads as none selected, not all.
    if (items.isEmpty())
        return SelectionState::none;
    qsizetype selected = 0;
    for (const CleanableItem &item : items) {
        if (item.isSelected)
            ++selected;
    }
    if (selected == 0)
        return SelectionState::none;
    // For example, 3 of 3 selected gives all, and 2 of 3 gives partial.
    return selected == items.size() ? SelectionState::all : SelectionState::partial;
}

void CleanupCategory::setAllSelected(bool selected)
{
    for (CleanableItem &item : items)
        item.isSelected = selected;
}

QList<CleanableItem> allItems(const QList<CleanupCategory> &categories)
{
    qsizetype count = 0;
    const CleanupCategory *only = nullptr;
    for (const CleanupCategory &category : categories) {
        if (category.items.isEmpty())
            continue;
        // `only` survives only while exactly one non-empty category has been seen; a second
        // non-empty one resets it to null.
        only = count == 0 ? &category : nullptr;
        count += category.items.size();
    }
    if (only)
        return only->items;
    QList<CleanableItem> items;
    // The list is reserved at the exact total so appending never grows it past that size.
    items.reserve(count);
    for (const CleanupCategory &category : categories)
        items.append(category.items.cbegin(), category.items.cend());
    return items;
}

} // namespace Nimbral
