#include "RowKeeper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>

namespace Nimbral {

namespace {

// How many controls told as having the keys a lagging reader may still
// start from.
constexpr qsizetype kTold = 4;

struct Told {
    QPointer<QQuickItem> control;
    // The row item of a list that holds it, if any.
    QPointer<QQuickItem> row;
    QPointer<QQuickWindow> window;
};

QList<Told> &recent()
{
    static QList<Told> told;
    return told;
}

// Rows kept from deletion, and those let go again.
QList<QPointer<QObject>> &kept()
{
    static QList<QPointer<QObject>> rows;
    return rows;
}
QSet<QObject *> &released()
{
    static QSet<QObject *> rows;
    return rows;
}

// The item of a list's row that holds `item`: the child of a view's content.
QQuickItem *rowOf(QQuickItem *item)
{
    for (QQuickItem *p = item; p && p->parentItem(); p = p->parentItem()) {
        QQuickItem *content = p->parentItem();
        if (content->parentItem() && content->parentItem()->inherits("QQuickItemView")
            && content == content->parentItem()->property("contentItem").value<QQuickItem *>())
            return p;
    }
    return nullptr;
}

} // namespace

void RowKeeper::install()
{
    static const bool installed = [] {
        static constexpr QtStartUpFunction start = [] {
            QCoreApplication *app = QCoreApplication::instance();
            app->installEventFilter(new RowKeeper(app));
        };
        if (QCoreApplication::instance())
            start();
        else
            qAddPreRoutine(start);
        return true;
    }();
    Q_UNUSED(installed);
}

int RowKeeper::keptCount()
{
    int count = 0;
    for (const QPointer<QObject> &row : std::as_const(kept()))
        count += row ? 1 : 0;
    return count;
}

void RowKeeper::told(QQuickItem *item)
{
    QList<Told> &told = recent();
    told.append(Told{item, rowOf(item), item->window()});
    while (told.size() > kTold)
        told.removeFirst();
    // A kept row no lagging reader can start from any more goes.
    QSet<QObject *> still;
    for (const Told &t : std::as_const(told))
        still.insert(t.row.data());
    for (qsizetype i = kept().size() - 1; i >= 0; --i) {
        QObject *row = kept().at(i);
        if (row && still.contains(row))
            continue;
        kept().removeAt(i);
        if (row) {
            released().insert(row);
            row->deleteLater();
        }
    }
}

bool RowKeeper::keep(QObject *object)
{
    if (released().remove(object))
        return false;
    auto *row = qobject_cast<QQuickItem *>(object);
    if (!row)
        return false;
    const auto toldOf = std::find_if(recent().cbegin(), recent().cend(), [row](const Told &t) {
        return t.control && t.row == row;
    });
    if (toldOf == recent().cend() || kept().contains(row))
        return toldOf != recent().cend();
    // Its window closing lets it go as well.
    if (QQuickWindow *window = toldOf->window)
        QObject::connect(window, &QObject::destroyed, row, [row] {
            if (kept().removeAll(row) > 0) {
                released().insert(row);
                row->deleteLater();
            }
        });
    row->setVisible(false);
    row->setParentItem(nullptr);
    // Deleted with the app, at the latest.
    if (!row->parent())
        row->setParent(QCoreApplication::instance());
    QObject::connect(row, &QObject::destroyed, row, [row] { released().remove(row); });
    kept().append(row);
    return true;
}

bool RowKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *item = qobject_cast<QQuickItem *>(watched))
            told(item);
    } else if (event->type() == QEvent::DeferredDelete) {
        if (keep(watched))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Nimbral
