#include "ScreenReader.h"

#include "AccessibleItems.h"
#include "FocusChain.h"
#include "InputModality.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QtQuick/private/qquickitem_p.h>

namespace Nimbral {

namespace {

// Each control a phase or a result handed the keyboard on to, with it.
QHash<QQuickItem *, QPointer<QQuickItem>> &handedOn()
{
    static QHash<QQuickItem *, QPointer<QQuickItem>> sources;
    return sources;
}

// The controls among them that have had the keys since.
QSet<QQuickItem *> &heard()
{
    static QSet<QQuickItem *> controls;
    return controls;
}

// A list's current row that something was handed on to, with its place: a
// list may replace the item of its current row as it lays out (after a
// removal), and what was handed on goes with the keys to the new one.
struct RowPlace {
    QPointer<QQuickItem> view;
    int index = -1;
};
QHash<QQuickItem *, RowPlace> &rowPlaces()
{
    static QHash<QQuickItem *, RowPlace> places;
    return places;
}

RowPlace placeOf(QQuickItem *control)
{
    for (QQuickItem *p = control->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickItemView")) {
            if (p->property("currentItem").value<QQuickItem *>() == control)
                return {p, p->property("currentIndex").toInt()};
            return {};
        }
    }
    return {};
}

// Every control ever handed something on, followed until it goes.
QSet<QQuickItem *> &watched()
{
    static QSet<QQuickItem *> controls;
    return controls;
}

// A reader asks for what a control reads once the app is back in its event
// loop: the control that still has the keys then has been heard.
void hearSoon(QQuickItem *control)
{
    QTimer::singleShot(0, control, [control] {
        if (control->hasActiveFocus() && handedOn().contains(control))
            heard().insert(control);
    });
}

bool isAncestor(const QObject *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

bool isScreenTitle(const QQuickItem *item)
{
    return item->objectName() == QLatin1String("screenTitle");
}

// The shown headings under `item` that come before `stop` (all of them
// without one); false once `stop` was met.
bool collect(const QQuickItem *item, const QQuickItem *stop, QStringList &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (child == stop)
            return false;
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        if (AccessibleItems::declaredRole(child) == QAccessible::Heading) {
            const QString text = isScreenTitle(child) ? QString() : AccessibleItems::shownText(child);
            if (!text.isEmpty())
                found << text;
            continue;
        }
        if (!collect(child, stop, found))
            return false;
    }
    return true;
}

// Every shown text under `item`, in the order of its children.
void collectTexts(const QQuickItem *item, QStringList &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        if (child->inherits("QQuickText")) {
            const QString text = AccessibleItems::shownText(child);
            if (!text.isEmpty())
                found << text;
            continue;
        }
        collectTexts(child, found);
    }
}

} // namespace

void ScreenReader::selectionChanged(QQuickItem *row)
{
    if (!row || !QAccessible::isActive())
        return;
    QAccessibleEvent event(row, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

void ScreenReader::handOn(QQuickItem *source, QQuickItem *control)
{
    if (!source || !control)
        return;
    QHash<QQuickItem *, QPointer<QQuickItem>> &sources = handedOn();
    if (!watched().contains(control)) {
        watched().insert(control);
        QObject::connect(control, &QObject::destroyed, control, [control] {
            handedOn().remove(control);
            heard().remove(control);
            watched().remove(control);
            rowPlaces().remove(control);
        });
        // Said once: heard as the control takes the keys, it is no longer
        // read once they leave it (a later visit reads the control alone).
        QObject::connect(control, &QQuickItem::activeFocusChanged, control, [control](bool focused) {
            if (!handedOn().contains(control))
                return;
            if (focused) {
                hearSoon(control);
                return;
            }
            const RowPlace place = rowPlaces().value(control);
            QQuickItem *now = control->window() ? control->window()->activeFocusItem() : nullptr;
            const QPointer<QQuickItem> from = handedOn().value(control);
            // Keys that left before a reader could ask take it with them (a
            // list settling its rows after a removal); else the list put
            // another item in its current row's place.
            const bool follows = !heard().contains(control)
                                 || (place.view && place.view->property("currentItem").value<QQuickItem *>() == now
                                     && place.view->property("currentIndex").toInt() == place.index);
            letGo(control);
            if (follows && now && now != control && QQuickItemPrivate::get(now)->isAccessible)
                handOn(from, now);
        });
    }
    heard().remove(control);
    rowPlaces().insert(control, placeOf(control));
    sources.insert(control, source);
    if (control->hasActiveFocus())
        hearSoon(control);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void ScreenReader::letGo(QQuickItem *control)
{
    if (control) {
        heard().remove(control);
        rowPlaces().remove(control);
    }
    if (!control || !handedOn().remove(control) || !QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QQuickItem *ScreenReader::liveFocus(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    // A list drops removed rows at its next layout; until then the row that
    // went may still hold the keys.
    for (QQuickItem *p = window->activeFocusItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickItemView"))
            QMetaObject::invokeMethod(p, "forceLayout");
    }
    QQuickItem *item = window->activeFocusItem();
    if (!item || item == window->contentItem() || !item->isVisible() || !item->isEnabled()
        || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    // A list that took the keys back from a row that went holds them for
    // its rows: a reader is still on the row.
    if (item->inherits("QQuickItemView") && item->property("count").toInt() > 0)
        return nullptr;
    // A row kept for reuse is hidden from drawing, not from the item tree.
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (QQuickItemPrivate::get(p)->culled)
            return nullptr;
    }
    return item;
}

bool ScreenReader::liveKeys(QQuickItem *item)
{
    return item && liveFocus(item->window());
}

bool ScreenReader::keysAway(QQuickItem *item)
{
    QQuickItem *screen = screenOf(item);
    if (!screen || !screen->window() || !InputModality::instance().keyboard())
        return false;
    // The keys in another window of the app (the tray panel).
    if (!screen->window()->isActive()) {
        const QWindow *keys = QGuiApplication::focusWindow();
        return keys && keys != screen->window();
    }
    QQuickItem *focused = liveFocus(screen->window());
    // A dialog of the screen is the screen's, wherever its items are drawn.
    for (QQuickItem *p = focused; p;) {
        if (p == screen)
            return false;
        if (p->inherits("QQuickPopupItem")) {
            const QObject *popup = p->parent();
            p = popup ? popup->property("parent").value<QQuickItem *>() : nullptr;
            continue;
        }
        p = p->parentItem();
    }
    // A screen the keys cannot reach (nothing on it takes them, as a list
    // whose last row went) has them as near as they come on its sidebar.
    return focused != nullptr && (FocusChain::firstStop(screen) || !screen->isEnabled());
}

QQuickItem *ScreenReader::screenOf(QQuickItem *item)
{
    QQuickItem *screen = nullptr;
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (p->property("vm").value<QObject *>())
            screen = p;
    }
    return screen;
}

void ScreenReader::toldToReader(QQuickItem *item)
{
    QQuickItem *source = handedOn().value(item);
    if (source && !source->isVisible())
        source = nullptr;
    if (AccessibleItems::declaredRole(item) == QAccessible::Notification)
        source = item->isVisible() ? item->parentItem() : nullptr;
    if (source && source->metaObject()->indexOfMethod("readerHeard()") >= 0)
        QMetaObject::invokeMethod(source, "readerHeard", Qt::QueuedConnection);
}

bool ScreenReader::handOnToKeys(QQuickItem *source, QQuickItem *fallback)
{
    if (!source)
        return false;
    if (QQuickItem *focused = liveFocus(source->window())) {
        handOn(source, focused);
        return true;
    }
    // Keys are moved only for someone using them; a click leaves them be.
    if (!InputModality::instance().keyboard())
        return false;
    // A list that holds the keys for its rows gives them to its current row.
    if (QQuickItem *focused = source->window()->activeFocusItem();
        focused && focused->inherits("QQuickItemView") && focused->isVisible())
        fallback = focused;
    // Else, as Tab would go on from the source.
    if (!fallback || !fallback->isVisible() || !fallback->isEnabled())
        fallback = source->nextItemInFocusChain(true);
    // A list's stand-in in the Tab order speaks for the list.
    if (auto *target = fallback ? fallback->property("focusTarget").value<QQuickItem *>() : nullptr)
        fallback = target;
    if (!fallback || !fallback->isVisible() || !fallback->isEnabled() || fallback == source->window()->contentItem())
        return false;
    QQuickItem *control = fallback;
    if (fallback->inherits("QQuickItemView")) {
        // Its current item is the row that went until it has laid out.
        QMetaObject::invokeMethod(fallback, "forceLayout");
        if (fallback->property("currentIndex").toInt() < 0 && fallback->property("count").toInt() > 0)
            fallback->setProperty("currentIndex", 0);
        if (auto *row = fallback->property("currentItem").value<QQuickItem *>(); row && !QQuickItemPrivate::get(row)->culled)
            control = row;
    }
    // Told before the keys arrive, so it is heard with them, once.
    handOn(source, control);
    control->forceActiveFocus(Qt::TabFocusReason);
    // A control that hands the keys on at once (a list to its row) hands
    // the result on with them.
    QQuickItem *now = source->window()->activeFocusItem();
    if (now && now != control && QQuickItemPrivate::get(now)->isAccessible) {
        letGo(control);
        handOn(source, now);
    }
    return true;
}

QString ScreenReader::handedOnWith(const QQuickItem *control)
{
    const QPointer<QQuickItem> source = handedOn().value(const_cast<QQuickItem *>(control));
    if (!source || !source->isVisible())
        return {};
    if (const QVariant words = source->property("handedOnWords"); words.isValid())
        return words.toString();
    QStringList found;
    // A phase holding the control: what heads it before the control.
    if (isAncestor(source, control)) {
        collect(source, control, found);
        return found.join(QLatin1Char('\n'));
    }
    // A result shown beside it: its headings, else all it says.
    collect(source, nullptr, found);
    if (found.isEmpty())
        collectTexts(source, found);
    return found.join(QLatin1Char('\n'));
}

void ScreenReader::silence(QQuickItem *item)
{
    if (!item)
        return;
    for (QQuickItem *child : item->childItems()) {
        if (AccessibleItems::declaredRole(child) == QAccessible::Notification) {
            child->setProperty("saying", false);
            child->setVisible(false);
        }
        else
            silence(child);
    }
}

QStringList ScreenReader::headings(const QQuickItem *item)
{
    QStringList found;
    if (item)
        collect(item, nullptr, found);
    return found;
}

} // namespace Nimbral
