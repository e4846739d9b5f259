#pragma once

#include <QQuickPaintedItem>

namespace Nimbral {

// The setter of a painted item's property: store, announce, repaint; nothing
// when the value is unchanged.
template <typename Item, typename T, typename U>
void setPainted(Item *item, T &member, const U &value, void (Item::*changed)())
{
    if (member == value)
        return;
    member = value;
    emit(item->*changed)();
    item->update();
}

} // namespace Nimbral
