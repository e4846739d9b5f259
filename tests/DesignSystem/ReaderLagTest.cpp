#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "ReaderLag.h"
#include "ReaderListening.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace Nimbral {
using namespace Nimbral::Test;

namespace {

// A list whose first row goes; each row has a button, as a card's Remove.
constexpr const char *kList = R"(
Item {
    id: root
    function removeFirst() { rows.remove(0) }
    %1 {
        id: list
        objectName: "list"
        width: 300
        height: 200
        %2
        Accessible.role: Accessible.List
        model: ListModel {
            id: rows
            ListElement { label: "first" }
            ListElement { label: "second" }
            ListElement { label: "third" }
        }
        delegate: Item {
            id: row
            required property string label
            objectName: label
            width: 300
            height: 40
            activeFocusOnTab: true
            Accessible.role: Accessible.ListItem
            Accessible.name: label
            Accessible.focusable: true
            SecondaryButton {
                objectName: row.label + " remove"
                x: 150
                text: "Remove " + row.label
            }
        }
    }
    SecondaryButton { objectName: "after"; y: 210; text: "Scan Again" }
}
)";

// What a reader looks at as the event naming `item` comes in.
void glance(QQuickItem *item)
{
    if (QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr) {
        iface->text(QAccessible::Name);
        iface->role();
        iface->state();
    }
}

// What a reader asks of `item`, as it speaks of it.
void ask(QQuickItem *item)
{
    if (QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr) {
        iface->text(QAccessible::Name);
        iface->state();
        iface->parent();
    }
}

// A reader lags behind the keys: as it speaks of the row they went on at, it
// starts from the control it was last told had them. When a removal took
// that control's row, the control is still there for it to ask (the same
// object on the bus, with a parent it can ask for), hidden and out of the
// list, however far the keys went on meanwhile; once the reader has caught
// up with them, it goes.
TEST(ReaderLagTest, TheControlAReaderWasLastToldOfOutlivesItsRemovedRowUntilTheReaderCaughtUp)
{
    WarningCollector warnings;
    const ReaderListening reader;
    const struct {
        const char *what;
        const char *view;
        const char *more;
        const char *keysBefore;
    } cases[] = {
        {"the row's button had the keys", "KeyboardListView", "", "first remove"},
        {"the row itself had the keys", "KeyboardListView", "", "first"},
        {"a plain list, the row's button", "ListView", "", "first remove"},
        {"a grid's cell", "GridView", "cellWidth: 300; cellHeight: 40", "first remove"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = showSnippet(QString::fromUtf8(kList).arg(QString::fromUtf8(c.view), QString::fromUtf8(c.more)), 480, 360);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        ASSERT_TRUE(waitUntil([&] { return findNamed(scene.root, QString::fromUtf8(c.keysBefore)) != nullptr; }));
        QPointer<QQuickItem> control = findNamed(scene.root, QString::fromUtf8(c.keysBefore));
        QPointer<QQuickItem> row = findNamed(scene.root, QStringLiteral("first"));
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());
        const QAccessible::Id id = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(control));

        QMetaObject::invokeMethod(scene.root, "removeFirst");
        // The list let go of the row: it is deleted, or kept out of the list.
        QQuickItem *listItem = findNamed(scene.root, QStringLiteral("list"));
        EXPECT_TRUE(waitUntil([&] { return !row || (!listItem->isAncestorOf(row) && !row->isVisible()); }));
        ASSERT_TRUE(control) << "the control the reader was last told of went with its row";
        QAccessibleInterface *iface = QAccessible::accessibleInterface(id);
        ASSERT_TRUE(iface) << "the reader's handle of the control no longer answers";
        EXPECT_EQ(iface->object(), control.data());
        QAccessibleInterface *parent = iface->parent();
        EXPECT_TRUE(!parent || parent->isValid());
        EXPECT_FALSE(control->isVisible());
        EXPECT_EQ(ReaderLag::keptCount(), 1);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(findNamed(scene.root, QStringLiteral("list")));
        ASSERT_TRUE(list);
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *child = list->child(i);
            EXPECT_FALSE(child && child->object() == row.data()) << "the removed row is still in the list";
        }

        // The keys move on, again and again, faster than the reader: it has
        // not caught up, and may still start from the control.
        QQuickItem *after = findNamed(scene.root, QStringLiteral("after"));
        QQuickItem *second = findNamed(scene.root, QStringLiteral("second"));
        ASSERT_TRUE(after && second);
        QList<QQuickItem *> toldSince;
        for (int i = 0; i < 12; ++i) {
            QQuickItem *next = i % 2 ? second : after;
            next->forceActiveFocus(Qt::TabFocusReason);
            toldSince << next;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(control) << "let go while the reader was still behind";
        EXPECT_EQ(ReaderLag::keptCount(), 1);
        // As each event comes in, the reader looks at its control's name,
        // role and states, long before it speaks of any: still behind.
        for (QQuickItem *next : std::as_const(toldSince))
            glance(next);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(control) << "let go as the reader only noted the events coming in";
        EXPECT_EQ(ReaderLag::keptCount(), 1);

        // The reader speaks of each place the keys went, in turn: once it is
        // past the control, no reader starts from it any more.
        for (QQuickItem *next : std::as_const(toldSince))
            ask(next);
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !control && !row;
        })) << "kept past the reader catching up";
        EXPECT_EQ(ReaderLag::keptCount(), 0);
        EXPECT_FALSE(QAccessible::accessibleInterface(id));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A row that goes while none of its controls had the keys goes at once; a
// row kept for a reader goes with its window.
TEST(ReaderLagTest, ARowTheKeysWereNotOnGoesAtOnceAndAKeptOneWithItsWindow)
{
    WarningCollector warnings;
    const ReaderListening reader;
    for (const bool keysOnIt : {false, true}) {
        SCOPED_TRACE(keysOnIt ? "kept, then its window closes" : "the keys were elsewhere");
        Scene scene = showSnippet(QString::fromUtf8(kList).arg(QStringLiteral("KeyboardListView"), QString()), 480, 360);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        ASSERT_TRUE(waitUntil([&] { return findNamed(scene.root, QStringLiteral("first remove")) != nullptr; }));
        QPointer<QQuickItem> row = findNamed(scene.root, QStringLiteral("first"));
        findNamed(scene.root, keysOnIt ? QStringLiteral("first remove") : QStringLiteral("after"))
            ->forceActiveFocus(Qt::TabFocusReason);
        QMetaObject::invokeMethod(scene.root, "removeFirst");
        if (keysOnIt) {
            ASSERT_TRUE(waitUntil([&] { return ReaderLag::keptCount() == 1; }));
            dispose(scene);
        }
        EXPECT_TRUE(waitUntil([&] { return !row; }));
        EXPECT_EQ(ReaderLag::keptCount(), 0);
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
