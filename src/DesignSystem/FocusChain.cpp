/*
 * Moves sibling items so Tab visits them in the wanted order, and records where a control sits
 * under a root so the matching control can be found again once the root is rebuilt. placeOf and
 * itemAt walk the same shown, enabled items in child order and compare each item's signature. A
 * place recorded by one is found by the other only while both trees have the same names and Tab
 * stops.
 */
#include "FocusChain.h"

#include <QQuickItem>

#include <functional>

namespace Nimbral {

namespace {
bool siblings(QQuickItem *item, QQuickItem *sibling)
{
    // Needs two distinct, non-null items that share a non-null parent, because stackBefore and
    // stackAfter only reorder children of one parent.
    return item && sibling && item != sibling && item->parentItem() && item->parentItem() == sibling->parentItem();
}

bool live(const QQuickItem *item) { return item->isVisible() && item->isEnabled(); }

// What tells `item` from the other items under `root`, short of its rank:
// its Tab stop, its name and those of its named ancestors, nearest first.
QStringList signature(const QQuickItem *root, const QQuickItem *item)
{
    // The first entry marks whether the item is a Tab stop, so a stop and a non-stop with equal
    // names never match.
    QStringList names{item->activeFocusOnTab() ? QStringLiteral("stop") : QStringLiteral("-"), item->objectName()};
    for (const QQuickItem *p = item->parentItem(); p && p != root; p = p->parentItem()) {
        if (!p->objectName().isEmpty())
            names << p->objectName();
    }
    return names;
}

// Every shown, enabled item under `root` (itself left out), in the order of
// their children, until `visit` says stop.
bool walk(const QQuickItem *root, const std::function<bool(QQuickItem *)> &visit)
{
    for (QQuickItem *child : root->childItems()) {
        if (!live(child))
            continue;
        // A false from visit at any depth ends the whole walk. A hidden or disabled child is
        // skipped together with everything under it.
        if (!visit(child) || !walk(child, visit))
            return false;
    }
    return true;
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

bool FocusChain::holds(QQuickItem *ancestor, QQuickItem *item)
{
    // Climbs from item through its parents; a null for either argument gives false.
    for (; ancestor && item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

QQuickItem *FocusChain::firstStop(QQuickItem *item)
{
    if (!item || !item->window())
        return nullptr;
    QQuickItem *next = item->nextItemInFocusChain(true);
    // nextItemInFocusChain(true) steps forward from item itself. The result counts only when it is
    // a different item inside item; anything else would take focus out of it.
    return next && next != item && holds(item, next) ? next : nullptr;
}

QVariantMap FocusChain::placeOf(QQuickItem *root, QQuickItem *item)
{
    if (!root || !item || item == root || !holds(root, item))
        return {};
    // Every item from item up to root (root itself excluded) must be shown and enabled, because
    // walk never reaches anything under a hidden or disabled item.
    for (const QQuickItem *p = item; p != root; p = p->parentItem()) {
        if (!live(p))
            return {};
    }
    const QStringList wanted = signature(root, item);
    // Counts the items with the same signature that come before item in walk order. For example,
    // the third of three buttons with the same names gets rank 2.
    int rank = 0;
    walk(root, [&](QQuickItem *candidate) {
        if (candidate == item)
            return false;
        if (signature(root, candidate) == wanted)
            ++rank;
        return true;
    });
    return {{QStringLiteral("signature"), wanted}, {QStringLiteral("rank"), rank}};
}

QQuickItem *FocusChain::itemAt(QQuickItem *root, const QVariantMap &place)
{
    const QStringList wanted = place.value(QStringLiteral("signature")).toStringList();
    // A missing rank defaults to -1, so a place without one is refused.
    int rank = place.value(QStringLiteral("rank"), -1).toInt();
    if (!root || wanted.isEmpty() || rank < 0)
        return nullptr;
    QQuickItem *found = nullptr;
    walk(root, [&](QQuickItem *candidate) {
        // Each matching candidate lowers rank by one; the candidate met when rank is zero is the
        // result, and returning false then stops the walk.
        if (signature(root, candidate) == wanted && rank-- == 0)
            found = candidate;
        return found == nullptr;
    });
    return found;
}

} // namespace Nimbral
