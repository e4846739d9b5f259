// What the app says on its own is said once and never empty: an
// announcement without words stays hidden (a reader would say an empty
// notification), and a phase's result handed on with the keys is not handed
// on again when the window gets the keys back from another window.
#include "AccessibleItems.h"
#include "InputModality.h"
#include "QmlTestHarness.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QtQuick/private/qquickitem_p.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

QString described(QQuickItem *item)
{
    return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Description);
}

// Until the zero-time timers started so far have run.
bool settled()
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    return waitUntil([&] { return ran; });
}

TEST(SaidOnceTest, AnAnnouncementWithoutWordsIsNeverShown)
{
    WarningCollector warnings;
    QAccessible::setActive(true);
    Scene scene = showSnippet(QStringLiteral(R"(
Item {
    Announcement { objectName: "said" }
}
)"),
                              200, 100);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *said = findNamed(scene.root, QStringLiteral("said"));
    ASSERT_TRUE(said);
    const struct {
        const char *what;
        QString words;
        bool shown;
    } steps[] = {{"nothing to say", QString(), false},
                 {"a section opened", QStringLiteral("Duplicates"), true},
                 {"nothing again", QString(), false},
                 {"said again", QStringLiteral("Duplicates"), true}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        QMetaObject::invokeMethod(said, "say", Q_ARG(QVariant, s.words));
        EXPECT_EQ(said->isVisible(), s.shown);
        if (s.shown) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(said)->text(QAccessible::Name), s.words);
        }
    }
    // Words taken away while it shows.
    said->setProperty("text", QString());
    EXPECT_FALSE(said->isVisible());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST(SaidOnceTest, APhasesResultIsNotHandedOnAgainWhenTheWindowGetsTheKeysBack)
{
    WarningCollector warnings;
    QAccessible::setActive(true);
    InputModality::instance().setKeyboard(true);
    const auto typed = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    Scene scene = showSnippet(QStringLiteral(R"(
Item {
    id: root
    property bool done: false
    PhaseLayer {
        shown: !root.done
        fadeMs: 0
        SecondaryButton { objectName: "clean"; text: "Clean" }
    }
    PhaseLayer {
        shown: root.done
        fadeMs: 0
        Column {
            Text { text: "All clean"; Accessible.role: Accessible.Heading; Accessible.name: text }
            SecondaryButton { objectName: "again"; text: "Scan Again" }
        }
    }
}
)"),
                              480, 360);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    scene.window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scene.window.get()));
    QQuickItem *clean = findNamed(scene.root, QStringLiteral("clean"));
    QQuickItem *again = findNamed(scene.root, QStringLiteral("again"));
    ASSERT_TRUE(clean && again);
    clean->forceActiveFocus(Qt::TabFocusReason);
    scene.root->setProperty("done", true);
    ASSERT_TRUE(waitUntil([&] { return again->hasActiveFocus(); }));
    EXPECT_TRUE(described(again).contains(QStringLiteral("All clean"))) << "heard with the keys as it appears";
    ASSERT_TRUE(settled());

    // Another window takes the keys, then this one gets them back.
    QQuickWindow other;
    other.resize(200, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(settled());
    scene.window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scene.window.get()));
    ASSERT_TRUE(waitUntil([&] { return again->hasActiveFocus(); }));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(again->hasActiveFocus());
    EXPECT_FALSE(described(again).contains(QStringLiteral("All clean"))) << described(again).toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// What a reader was told of an announcement, to be asked about later.
struct Told {
    QPointer<QObject> item;
    QAccessible::Event type;
};
QList<Told> g_told;
QAccessible::UpdateHandler g_onward = nullptr;

void tell(QAccessibleEvent *event)
{
    if (AccessibleItems::declaredRole(qobject_cast<QQuickItem *>(event->object())) == QAccessible::Notification
        && !AccessibleItems::saysNothing(event))
        g_told.append({event->object(), event->type()});
    if (g_onward)
        g_onward(event);
}

TEST(SaidOnceTest, ARowDroppedFromAListTellsNoReaderOfItsAnnouncement)
{
    WarningCollector warnings;
    QAccessible::setActive(true);
    Scene scene = showSnippet(QStringLiteral(R"(
ListView {
    width: 200; height: 100
    model: ListModel { id: rows; ListElement { name: "Orphaned" } ListElement { name: "Apps" } }
    delegate: Item {
        width: 200; height: 30
        Announcement { objectName: "said" + model.index; Component.onCompleted: say(model.name) }
    }
    function drop() { rows.remove(0) }
}
)"),
                              200, 100);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([&] { return findNamed(scene.root, QStringLiteral("said0")) != nullptr; }));
    g_told.clear();
    g_onward = QAccessible::installUpdateHandler(tell);
    const auto restore = qScopeGuard([] { QAccessible::installUpdateHandler(g_onward); g_onward = nullptr; });
    QMetaObject::invokeMethod(scene.root, "drop");
    ASSERT_TRUE(settled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A reader asks about each event after it came: the item must still be
    // there, shown with its words.
    for (const Told &t : g_told) {
        SCOPED_TRACE(int(t.type));
        ASSERT_TRUE(t.item);
        EXPECT_FALSE(AccessibleItems::shownText(qobject_cast<QQuickItem *>(t.item.data())).isEmpty());
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A result handed on to a list goes to its current row once the list has
// let go of the rows that went: never to the item of a removed row, which a
// list that reuses its rows keeps, hidden from drawing, where the keys could
// still land, and which a reader finds nowhere.
TEST(SaidOnceTest, AResultHandedOnToAListReachesARowThatIsStillThere)
{
    WarningCollector warnings;
    QAccessible::setActive(true);
    InputModality::instance().setKeyboard(true);
    const auto typed = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    const struct {
        const char *what;
        bool reuse;
        // The rows removed (by index, as the list holds them then), where
        // the keys were, and the row the keys must land on.
        QList<int> removed;
        bool keysOnButton;
        const char *landsOn;
    } cases[] = {
        {"the first of three, by the button, rows reused", true, {0}, true, "Beach"},
        {"the first of three, by the button, rows made anew", false, {0}, true, "Beach"},
        {"the last of three, from the list, rows reused", true, {2}, false, "Beach"},
        {"two of three, by the button, rows reused", true, {1, 0}, true, "Backup"},
        {"the middle one, from the list, rows reused", true, {1}, false, "Backup"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = showSnippet(QStringLiteral(R"(
Column {
    id: root
    property alias list: rows
    SecondaryButton { objectName: "move"; text: "Move"; enabled: files.count === 3 }
    DoneLine { objectName: "done"; width: 300; keysTo: rows }
    ListView {
        id: rows
        objectName: "rows"
        width: 300; height: 120
        reuseItems: %1
        model: ListModel {
            id: files
            ListElement { name: "Holiday" }
            ListElement { name: "Beach" }
            ListElement { name: "Backup" }
        }
        delegate: Rectangle {
            required property string name
            objectName: "row-" + name
            width: 300; height: 30
            activeFocusOnTab: true
            Accessible.role: Accessible.CheckBox
            Accessible.name: name
        }
    }
    function drop(index) { files.remove(index) }
}
)").arg(c.reuse ? QStringLiteral("true") : QStringLiteral("false")),
                                  320, 200);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        scene.window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scene.window.get()));
        auto *list = findNamed(scene.root, QStringLiteral("rows"));
        auto *done = findNamed(scene.root, QStringLiteral("done"));
        ASSERT_TRUE(list && done);
        const int current = c.keysOnButton ? 0 : c.removed.constFirst();
        list->setProperty("currentIndex", current);
        if (c.keysOnButton) {
            findNamed(scene.root, QStringLiteral("move"))->forceActiveFocus(Qt::TabFocusReason);
        } else {
            list->forceActiveFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return list->property("currentItem").value<QQuickItem *>() != nullptr; }));
            list->property("currentItem").value<QQuickItem *>()->forceActiveFocus(Qt::TabFocusReason);
        }
        // The removal and its outcome arrive together, before the list has
        // laid out again.
        for (int index : c.removed)
            QMetaObject::invokeMethod(scene.root, "drop", Q_ARG(QVariant, index));
        done->setProperty("text", QStringLiteral("1 file removed."));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(settled());
        QQuickItem *keys = scene.window->activeFocusItem();
        ASSERT_TRUE(keys);
        EXPECT_EQ(keys->objectName().toStdString(), std::string("row-") + c.landsOn);
        EXPECT_FALSE(QQuickItemPrivate::get(keys)->culled) << "the keys are on a row hidden for reuse";
        EXPECT_TRUE(described(keys).startsWith(QStringLiteral("1 file removed."))
                    || findNamed(scene.root, QStringLiteral("doneLineSaid"))->isVisible())
            << described(keys).toStdString();
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
