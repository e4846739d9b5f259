#include "ReaderLag.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QtQuick/private/qquickitem_p.h>

#include <algorithm>

namespace Nimbral {

namespace {

// Bounds for memory only, for a reader that is told everything and never
// asks (or none that listens): far beyond any reader's lag.
constexpr qsizetype kMostTold = 64;
constexpr qsizetype kMostKept = 16;

struct Told {
    QPointer<QQuickItem> control;
    QPointer<QQuickWindow> window;
    quint64 order = 0;
};

struct Lag {
    // What the reader was told had the keys, oldest first, from the control
    // it moved on from last.
    QList<Told> told;
    quint64 lastOrder = 0;
    // Where the reader is in `told` (the place of the control it asked
    // about last), and where it was before.
    quint64 caughtUp = 0;
    quint64 before = 0;
    QList<QPointer<QQuickItem>> kept;
    // Closed dialogs held in the keeping place, and the dialogs whose
    // closing is watched.
    QList<QPointer<QQuickItem>> lent;
    QList<QPointer<QQuickItem>> watched;
    QSet<QObject *> released;
    int own = 0;
};

Lag &lag()
{
    static Lag state;
    return state;
}

// Drawn inside it, or owned by it (a dialog is drawn over the window but
// belongs to the screen that opened it).
bool holds(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i == ancestor)
            return true;
    }
    for (const QObject *o = item; o; o = o->parent()) {
        if (o == ancestor)
            return true;
    }
    return false;
}

bool holdsTold(const QQuickItem *item)
{
    const QList<Told> &told = lag().told;
    return std::any_of(told.cbegin(), told.cend(), [item](const Told &t) { return t.control && holds(item, t.control); });
}

QQuickItem *keepingPlace(QQuickWindow *window);
constexpr QLatin1String kPlaceName("keptForReader");

bool inKeepingPlace(const QQuickItem *item)
{
    return item && item->parentItem() && item->parentItem()->objectName() == kPlaceName;
}

void release(QQuickItem *item)
{
    if (!item)
        return;
    lag().released.insert(item);
    item->deleteLater();
}

// Lets go of the told controls the reader is past, and of the kept items
// that hold none of the rest.
void settle()
{
    Lag &l = lag();
    while (!l.told.isEmpty() && (l.told.constFirst().order < l.before || l.told.size() > kMostTold))
        l.told.removeFirst();
    for (qsizetype i = l.kept.size() - 1; i >= 0; --i) {
        QQuickItem *item = l.kept.at(i);
        if (item && holdsTold(item))
            continue;
        l.kept.removeAt(i);
        release(item);
    }
    for (qsizetype i = l.lent.size() - 1; i >= 0; --i) {
        QQuickItem *dialog = l.lent.at(i);
        if (inKeepingPlace(dialog) && holdsTold(dialog))
            continue;
        l.lent.removeAt(i);
        // Closed as the dialog itself leaves it, out of the window.
        if (inKeepingPlace(dialog))
            dialog->setParentItem(nullptr);
    }
}

// A dialog closing takes its item out of the window: one holding a control
// the reader has not caught up with stays in the keeping place meanwhile,
// so the reader finds where that control is.
void watchClosing(QQuickItem *control, QQuickWindow *window)
{
    QQuickItem *dialog = control;
    while (dialog && !dialog->inherits("QQuickPopupItem"))
        dialog = dialog->parentItem();
    Lag &l = lag();
    if (!dialog || l.watched.contains(dialog))
        return;
    l.watched.removeAll(nullptr);
    l.watched.append(dialog);
    QPointer<QQuickWindow> where(window);
    QObject::connect(dialog, &QQuickItem::parentChanged, dialog, [dialog, where](QQuickItem *parent) {
        Lag &state = lag();
        if (parent || !where || state.lent.contains(dialog) || state.released.contains(dialog) || !holdsTold(dialog))
            return;
        state.lent.append(dialog);
        dialog->setParentItem(keepingPlace(where));
    });
}

// The item the reader was told has the keys, or the nearest item around it
// that takes part in the tree.
void told(QObject *focused)
{
    QQuickItem *control = nullptr;
    for (QObject *o = focused; o && !control; o = o->parent()) {
        auto *item = qobject_cast<QQuickItem *>(o);
        if (item && QQuickItemPrivate::get(item)->isAccessible)
            control = item;
    }
    if (!control)
        return;
    Lag &l = lag();
    l.told.append({control, control->window(), ++l.lastOrder});
    if (control->window())
        watchClosing(control, control->window());
    if (l.told.size() > kMostTold)
        settle();
}

// Hidden and disabled: nothing in it is drawn, clicked or reached by Tab.
// A focus scope of its own: a kept item that had the focus in its view
// takes none from the window.
QQuickItem *keepingPlace(QQuickWindow *window)
{
    QQuickItem *root = window->contentItem();
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == kPlaceName)
            return child;
    }
    auto *place = new QQuickItem(root);
    place->setObjectName(kPlaceName);
    place->setFlag(QQuickItem::ItemIsFocusScope);
    place->setVisible(false);
    place->setEnabled(false);
    place->setParentItem(root);
    return place;
}

// Gone for the app itself: nothing finds a kept item by its name.
void unname(QQuickItem *item)
{
    item->setObjectName(QString());
    for (QObject *inside : item->findChildren<QObject *>(Qt::FindDirectChildrenOnly))
        inside->setObjectName(QString());
    for (QQuickItem *child : item->childItems())
        unname(child);
}

bool keep(QObject *watched)
{
    Lag &l = lag();
    if (l.released.remove(watched) || !QAccessible::isActive())
        return false;
    auto *item = qobject_cast<QQuickItem *>(watched);
    if (!item)
        return false;
    if (l.kept.contains(item))
        return true;
    const auto heard = std::find_if(l.told.cbegin(), l.told.cend(), [item](const Told &t) {
        return t.control && t.window && holds(item, t.control);
    });
    if (heard == l.told.cend())
        return false;
    QQuickItem *place = keepingPlace(heard->window);
    if (holds(item, place))
        return false;
    item->setParent(place);
    item->setParentItem(place);
    unname(item);
    // A shortcut answers wherever its window has the keys: a kept one
    // would make the live one's keys ambiguous. A dialog is drawn over the
    // window, not in its screen: an open one would stay over the next
    // screen, holding the keys.
    for (QObject *inside : item->findChildren<QObject *>()) {
        if (inside->inherits("QQuickShortcut"))
            inside->setProperty("enabled", false);
        else if (inside->inherits("QQuickPopup"))
            QMetaObject::invokeMethod(inside, "close");
    }
    l.kept.append(item);
    QObject::connect(item, &QObject::destroyed, item, [item] { lag().released.remove(item); });
    while (l.kept.size() > kMostKept)
        release(l.kept.takeFirst());
    return true;
}

} // namespace

void ReaderLag::install()
{
    static const bool installed = [] {
        static constexpr QtStartUpFunction start = [] {
            QCoreApplication *app = QCoreApplication::instance();
            app->installEventFilter(new ReaderLag(app));
        };
        if (QCoreApplication::instance())
            start();
        else
            qAddPreRoutine(start);
        return true;
    }();
    Q_UNUSED(installed);
}

void ReaderLag::asked(const QObject *object)
{
    Lag &l = lag();
    if (l.own > 0 || !object)
        return;
    // As it speaks of where it is, a reader asks for the ancestors of that
    // control too: that is not moving on, even if one of them was told of
    // again later.
    const auto here = std::find_if(l.told.cbegin(), l.told.cend(), [&l](const Told &t) { return t.order == l.caughtUp; });
    if (here != l.told.cend() && here->control) {
        if (const auto *item = qobject_cast<const QQuickItem *>(object); item && holds(item, here->control))
            return;
    }
    // A reader goes through what it was told in order: a control told more
    // than once is, for it, the next time after where it is, never the
    // last (the keys may have come back to it long after).
    const auto next = std::find_if(l.told.cbegin(), l.told.cend(), [&l, object](const Told &t) {
        return t.order > l.caughtUp && t.control == object;
    });
    if (next == l.told.cend())
        return;
    l.before = l.caughtUp;
    l.caughtUp = next->order;

    settle();
}

void ReaderLag::toldFocus(const QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus)
        told(event->object());
}

ReaderLag::OwnQuestions::OwnQuestions() { ++lag().own; }

ReaderLag::OwnQuestions::~OwnQuestions() { --lag().own; }

bool ReaderLag::readerAsks() { return lag().own == 0; }

int ReaderLag::keptCount()
{
    const QList<QPointer<QQuickItem>> &kept = lag().kept;
    return int(std::count_if(kept.cbegin(), kept.cend(), [](const QPointer<QQuickItem> &item) { return !item.isNull(); }));
}

bool ReaderLag::eventFilter(QObject *watched, QEvent *event)
{
    return event->type() == QEvent::DeferredDelete && keep(watched);
}

} // namespace Nimbral
