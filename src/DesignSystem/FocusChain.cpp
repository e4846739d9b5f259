#include "FocusChain.h"

#include <QQuickItem>

namespace Nimbral {

namespace {
bool siblings(QQuickItem *item, QQuickItem *sibling)
{
    return item && sibling && item != sibling && item->parentItem() && item->parentItem() == sibling->parentItem();
}
} // namespace

bool FocusChain::placeBefore(QQuickItem *item, QQuickItem *sibling)
{
    if (!siblings(item, sibling))
        return false;
    item->stackBefore(sibling);
    return true;
}

bool FocusChain::placeAfter(QQuickItem *item, QQuickItem *sibling)
{
    if (!siblings(item, sibling))
        return false;
    item->stackAfter(sibling);
    return true;
}

} // namespace Nimbral
