// What a screen reader is given by the app's accessible layer: dialogs read
// by their question, a result heard where the keyboard lands, and disabled
// controls that ignore what a reader asks of them.
#include "InputModality.h"
#include "QmlTestHarness.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Opens the scene's "sheet" and waits until its "cancel" has the keys; the
// dialog a screen reader finds around it, or null.
QAccessibleInterface *openDialog(Scene &scene, QQuickItem **cancel)
{
    QObject *sheet = scene.root->findChild<QObject *>(QStringLiteral("sheet"));
    if (!sheet)
        return nullptr;
    QMetaObject::invokeMethod(sheet, "open");
    if (!waitUntil([&] { return (*cancel = findNamed(scene.window->contentItem(), QStringLiteral("cancel"))); }))
        return nullptr;
    // As when a screen reader listens (the offscreen platform has none).
    QAccessible::setActive(true);
    if (!waitUntil([&] { return (*cancel)->hasActiveFocus(); }))
        return nullptr;
    for (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(*cancel); i; i = i->parent()) {
        if (i->role() == QAccessible::Dialog)
            return i;
    }
    return nullptr;
}

// Every kind of control a reader can press or toggle, disabled: neither
// action does anything; the same control enabled answers both, so the
// actions are there to be refused.
TEST(AccessibleItemsTest, ADisabledControlIgnoresTheActionsAReaderAsksOf)
{
    QAccessible::setActive(true);
    WarningCollector warnings;
    const struct {
        const char *name;
        const char *control;
    } cases[] = {
        {"primary", "PrimaryButton { text: \"Clean\"; onClicked: root.acted++ }"},
        {"secondary", "SecondaryButton { text: \"Scan Again\"; onClicked: root.acted++ }"},
        {"checkable", "SecondaryButton { text: \"Keep\"; checkable: true; onClicked: root.acted++ }"},
        {"row", "Item { width: 100; height: 20; Accessible.role: Accessible.ListItem; Accessible.name: \"Row\";"
                " Accessible.focusable: true; Accessible.onPressAction: root.acted++;"
                " Accessible.onToggleAction: root.acted++ }"},
    };
    for (const auto &[name, control] : cases) {
        for (const bool enabled : {false, true}) {
            SCOPED_TRACE(std::string(name) + (enabled ? " enabled" : " disabled"));
            Scene scene = showSnippet(QStringLiteral("Column { id: root; property int acted: 0\n"
                                                     "  Item { objectName: \"holder\"; width: 200; height: 60;"
                                                     " enabled: %1\n    %2\n  }\n}")
                                          .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"),
                                               QString::fromLatin1(control)),
                                      300, 200);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            QQuickItem *target = findNamed(scene.root, QStringLiteral("holder"))->childItems().value(0);
            ASSERT_TRUE(target);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
            ASSERT_TRUE(iface && iface->actionInterface());
            EXPECT_EQ(iface->state().disabled, !enabled);
            const bool checked = target->property("checked").toBool();
            for (const QString &action :
                 {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()})
                iface->actionInterface()->doAction(action);
            if (enabled) {
                EXPECT_GE(scene.root->property("acted").toInt(), 1) << "the actions act on the enabled control";
            } else {
                EXPECT_EQ(scene.root->property("acted").toInt(), 0);
                EXPECT_EQ(target->property("checked").toBool(), checked);
            }
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A dialog arrives named by its question and described by the items it names
// and its warning, in that order (a screen reader says both as the dialog
// appears, before its buttons); those texts are not read a second time, and
// the button it opens on reads the question.
TEST(AccessibleItemsTest, ADialogIsReadByItsQuestionThenItsItemsAndWarning)
{
    WarningCollector warnings;
    Scene scene = showSnippet(QStringLiteral(R"(
import QtQuick.Controls.Basic
Item {
    id: root
    anchors.fill: parent
    Dialog {
        id: sheet
        objectName: "sheet"
        modal: true
        focus: true
        width: 320
        contentItem: Column {
            Text { Accessible.role: Accessible.Heading; Accessible.name: text; text: "Shred 2 items?" }
            Repeater {
                model: ["first.txt", "second.txt"]
                Text { required property string modelData; text: modelData }
            }
            Text { text: "They will be overwritten and deleted." }
            Row {
                SecondaryButton { objectName: "cancel"; focus: true; text: "Cancel" }
                PrimaryButton { objectName: "confirm"; text: "Shred" }
            }
        }
    }
}
)"),
                              480, 360);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *cancel = nullptr;
    QAccessibleInterface *dialog = openDialog(scene, &cancel);
    ASSERT_TRUE(dialog) << "the sheet is a dialog";
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Shred 2 items?"));
    QStringList read;
    std::function<void(QAccessibleInterface *)> visit = [&](QAccessibleInterface *i) {
        for (int c = 0; c < i->childCount(); ++c) {
            QAccessibleInterface *child = i->child(c);
            if (!child || child->state().invisible)
                continue;
            read << child->text(QAccessible::Name);
            visit(child);
        }
    };
    visit(dialog);
    EXPECT_EQ(dialog->text(QAccessible::Description),
              QStringLiteral("first.txt\nsecond.txt\nThey will be overwritten and deleted."));
    const QStringList inOrder{QStringLiteral("Shred 2 items?"), QStringLiteral("Cancel"), QStringLiteral("Shred")};
    EXPECT_EQ(read, inOrder);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(cancel)->text(QAccessible::Description),
              QStringLiteral("Shred 2 items?"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A phase that appears where the keyboard was (a clean's done state after
// the clean button went) hands the keys on to its first control, which is
// heard with the phase's headline; the headline goes once the phase does.
TEST(AccessibleItemsTest, APhaseThatTakesOverTheKeysIsHeardWithItsHeadline)
{
    WarningCollector warnings;
    InputModality::instance().setKeyboard(true);
    const auto restore = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    Scene scene = showSnippet(QStringLiteral(R"(
Item {
    id: root
    anchors.fill: parent
    property bool done: false
    SecondaryButton { objectName: "clean"; text: "Clean"; visible: !root.done }
    PhaseLayer {
        shown: root.done
        fadeMs: 0
        Column {
            Text { Accessible.role: Accessible.Heading; Accessible.name: text; text: "1.3 MB freed" }
            Text { text: "12 items went to the Trash." }
            SecondaryButton { objectName: "again"; text: "Scan Again"; onClicked: root.done = false }
        }
    }
}
)"),
                              480, 360);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *clean = findNamed(scene.root, QStringLiteral("clean"));
    QQuickItem *again = findNamed(scene.root, QStringLiteral("again"));
    ASSERT_TRUE(clean && again);
    QAccessible::setActive(true);
    clean->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(clean->hasActiveFocus());
    // What a reader asks for as the focus event arrives.
    QStringList heard;
    QObject::connect(again, &QQuickItem::activeFocusChanged, again, [&](bool focused) {
        if (focused)
            heard << QAccessible::queryAccessibleInterface(again)->text(QAccessible::Description);
    });
    scene.root->setProperty("done", true);
    ASSERT_TRUE(waitUntil([&] { return again->hasActiveFocus(); })) << "the keys go on at Scan Again";
    EXPECT_EQ(heard, QStringList{QStringLiteral("1.3 MB freed")}) << "heard as it took the focus";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(again)->text(QAccessible::Description),
              QStringLiteral("1.3 MB freed"));
    // Said once: a later visit reads the button alone.
    scene.root->forceActiveFocus(Qt::TabFocusReason);
    again->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(again->hasActiveFocus());
    EXPECT_EQ(heard, (QStringList{QStringLiteral("1.3 MB freed"), QString()})) << "read again at a later visit";

    // Back to the start and done again by a click: the keys were not there,
    // so nothing is handed on, and the old headline is not read.
    scene.root->setProperty("done", false);
    InputModality::instance().setKeyboard(false);
    ASSERT_TRUE(waitUntil([&] { return !again->isVisible(); }));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(again)->text(QAccessible::Description).isEmpty())
        << "the headline goes with its phase";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A phase that takes over the keys is heard with its own headline, never
// with the screen's title above it: a results screen's button has no
// description of its own ("Clean 15.6 MB" is not "Smart Cleanup").
TEST(AccessibleItemsTest, AControlIsNotDescribedByTheScreensTitle)
{
    WarningCollector warnings;
    InputModality::instance().setKeyboard(true);
    const auto restore = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    const struct {
        const char *name;
        const char *headline;
        QString heard;
    } cases[] = {
        {"a results list under the title", "", QString()},
        {"a done state with its headline", "Text { Accessible.role: Accessible.Heading; Accessible.name: text; text: \"15.6 MB freed\" }",
         QStringLiteral("15.6 MB freed")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = showSnippet(QStringLiteral(R"(
Item {
    id: root
    anchors.fill: parent
    property bool shown: false
    SecondaryButton { objectName: "scan"; text: "Scan"; visible: !root.shown }
    PhaseLayer {
        shown: root.shown
        fadeMs: 0
        Column {
            width: 400
            ScreenHeader { width: 400; title: "Smart Cleanup"; subtitle: "15.6 MB in 5 categories" }
            %1
            SecondaryButton { objectName: "clean"; text: "Clean 15.6 MB" }
        }
    }
}
)").arg(QString::fromUtf8(c.headline)),
                                  480, 360);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *scan = findNamed(scene.root, QStringLiteral("scan"));
        QQuickItem *clean = findNamed(scene.root, QStringLiteral("clean"));
        ASSERT_TRUE(scan && clean);
        QAccessible::setActive(true);
        scan->forceActiveFocus(Qt::TabFocusReason);
        scene.root->setProperty("shown", true);
        ASSERT_TRUE(waitUntil([&] { return clean->hasActiveFocus(); })) << "the keys go on at the phase's button";
        EXPECT_EQ(QAccessible::queryAccessibleInterface(clean)->text(QAccessible::Description), c.heard);
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A sheet that declares what it says besides its question is a dialog
// described by it; the lines that description reads are not read again as
// loose texts of the dialog (a reader would say those instead).
TEST(AccessibleItemsTest, ADialogIsDescribedByWhatItsSheetDeclares)
{
    WarningCollector warnings;
    Scene scene = showSnippet(QStringLiteral(R"(
import QtQuick.Controls.Basic
Item {
    anchors.fill: parent
    Popup {
        objectName: "sheet"
        focus: true
        property string accessibleDescription: "Moves 2 items to the Trash: a.log, b.log. You can restore them."
        width: 300
        height: 200
        Column {
            Text { Accessible.role: Accessible.Heading; Accessible.name: text; text: "Confirm clean-up" }
            Text { text: "Moves 2 items to the Trash: a.log, b.log." }
            Text { text: "You can restore them." }
            SecondaryButton { objectName: "cancel"; text: "Cancel"; focus: true }
        }
    }
}
)"),
                              480, 360);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *cancel = nullptr;
    QAccessibleInterface *dialog = openDialog(scene, &cancel);
    ASSERT_TRUE(dialog) << "the sheet is a dialog";
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Confirm clean-up"));
    EXPECT_EQ(dialog->text(QAccessible::Description),
              QStringLiteral("Moves 2 items to the Trash: a.log, b.log. You can restore them."));
    QStringList loose;
    for (int c = 0; c < dialog->childCount(); ++c) {
        if (dialog->child(c)->role() == QAccessible::StaticText)
            loose << dialog->child(c)->text(QAccessible::Name);
    }
    EXPECT_TRUE(loose.isEmpty()) << loose.join(" | ").toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A removal's done line appears beside a list that stays (an uninstall, a
// removed login item). Where the keys stay on a live control, or nobody is
// using them, it is said at once, as a notification that shows (a reader
// drops a description changed under it); no control reads it later.
TEST(AccessibleItemsTest, ADoneLineIsSaidAtOnceWhereTheKeysStay)
{
    WarningCollector warnings;
    QAccessible::setActive(true);
    for (const bool focusGone : {false, true}) {
        SCOPED_TRACE(focusGone ? "nobody has the keys" : "the keys stay on a control");
        Scene scene = showSnippet(QStringLiteral(R"(
Column {
    id: root
    property string said
    DoneLine { width: 300; text: root.said }
    SecondaryButton { objectName: "remove"; text: "Remove" }
    SecondaryButton { objectName: "next"; text: "Scan Again" }
}
)"),
                                  480, 360);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *remove = findNamed(scene.root, QStringLiteral("remove"));
        QQuickItem *next = findNamed(scene.root, QStringLiteral("next"));
        QQuickItem *announcement = findNamed(scene.root, QStringLiteral("doneLineSaid"));
        ASSERT_TRUE(remove && next && announcement);
        const auto description = [](QQuickItem *item) {
            return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Description);
        };
        if (focusGone)
            scene.window->contentItem()->forceActiveFocus();
        else
            remove->forceActiveFocus(Qt::TabFocusReason);
        const QString line = QStringLiteral("“Nextcloud” was moved to the Trash.");
        scene.root->setProperty("said", line);
        EXPECT_TRUE(waitUntil([&] {
            return announcement->isVisible()
                   && QAccessible::queryAccessibleInterface(announcement)->text(QAccessible::Name) == line;
        }));
        EXPECT_TRUE(description(remove).isEmpty()) << description(remove).toStdString();
        next->forceActiveFocus(Qt::TabFocusReason);
        EXPECT_TRUE(description(next).isEmpty()) << "not said again with the next control";
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A removal that takes away the control with the keys (a button left with
// nothing to act on, the row removed) moves them on to a control that can
// act, which reads the result first, or, where the list already moved them
// on to the next row, the result is said at once on its own; a removed row
// is gone from the tree.
TEST(AccessibleItemsTest, AfterARemovalTheKeysGoOnAtALiveControlThatReadsTheResult)
{
    WarningCollector warnings;
    QAccessible::setActive(true);
    InputModality::instance().setKeyboard(true);
    const auto typed = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    const QString said = QStringLiteral("1 file removed: 120 MB moved to the Trash.");
    const struct {
        const char *what;
        const char *qml;
        const char *keysBefore;
        const char *keysAfter;
        const char *gone;
        bool onItsOwn;
    } cases[] = {
        {"the button is disabled", R"(
Column {
    id: root
    property string said
    property bool remaining: true
    function remove(text) { remaining = false; said = text }
    DoneLine { width: 300; text: root.said }
    SecondaryButton { objectName: "remove"; text: "Move 1 to Trash"; enabled: root.remaining }
    SecondaryButton { objectName: "next"; text: "Scan" }
}
)",
         "remove", "next", "", false},
        {"the row is removed", R"(
Column {
    id: root
    property string said
    function remove(text) { rows.remove(0); said = text }
    DoneLine { width: 300; text: root.said }
    ListView {
        objectName: "list"
        width: 300
        height: 200
        reuseItems: true
        Accessible.role: Accessible.List
        model: ListModel {
            id: rows
            ListElement { label: "first" }
            ListElement { label: "second" }
        }
        delegate: Item {
            required property string label
            objectName: label
            width: 300
            height: 30
            Accessible.role: Accessible.ListItem
            Accessible.name: label
            Accessible.focusable: true
        }
    }
}
)",
         "first", "second", "first", true},
        {"a button of the removed row has the keys", R"(
Column {
    id: root
    property string said
    // The list lays out before the line is handed on, as at a frame.
    function remove(text) { rows.remove(0); said = text; list.forceLayout() }
    DoneLine { width: 300; text: root.said; keysTo: list }
    ListView {
        id: list
        objectName: "list"
        width: 300
        height: 200
        focus: true
        Accessible.role: Accessible.List
        model: ListModel {
            id: rows
            ListElement { label: "first" }
            ListElement { label: "second" }
        }
        delegate: Item {
            id: row
            required property string label
            objectName: label
            width: 300
            height: 30
            Accessible.role: Accessible.ListItem
            Accessible.name: label
            Accessible.focusable: true
            SecondaryButton {
                objectName: row.label + " remove"
                text: "Remove"
            }
        }
    }
}
)",
         "first remove", "second", "first", true},
        {"the keys go on to a list that gives them to its row", R"(
Column {
    id: root
    property string said
    property bool remaining: true
    function remove(text) { remaining = false; said = text }
    DoneLine { width: 300; text: root.said; keysTo: sections }
    SecondaryButton { objectName: "remove"; text: "Delete"; enabled: root.remaining }
    Item {
        id: sections
        width: 300
        height: 30
        Accessible.role: Accessible.List
        Accessible.name: "Sections"
        onActiveFocusChanged: if (activeFocus) row.forceActiveFocus(Qt.TabFocusReason)
        Item {
            id: row
            objectName: "row"
            width: 300
            height: 30
            Accessible.role: Accessible.ListItem
            Accessible.name: "Startup Items"
            Accessible.focusable: true
        }
    }
}
)",
         "remove", "row", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = showSnippet(QString::fromUtf8(c.qml), 480, 360);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        ASSERT_TRUE(waitUntil([&] { return findNamed(scene.root, QString::fromUtf8(c.keysBefore)) != nullptr; }));
        QQuickItem *before = findNamed(scene.root, QString::fromUtf8(c.keysBefore));
        before->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(before->hasActiveFocus());
        QMetaObject::invokeMethod(scene.root, "remove", Q_ARG(QVariant, said));
        QQuickItem *keys = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            keys = scene.window->activeFocusItem();
            QAccessibleInterface *iface = keys ? QAccessible::queryAccessibleInterface(keys) : nullptr;
            QQuickItem *announcement = findNamed(scene.root, QStringLiteral("doneLineSaid"));
            const QString announced = announcement && announcement->isVisible()
                                          ? QAccessible::queryAccessibleInterface(announcement)->text(QAccessible::Name)
                                          : QString();
            return iface && keys->objectName() == QLatin1String(c.keysAfter)
                   && iface->text(QAccessible::Description) == (c.onItsOwn ? QString() : said)
                   && announced == (c.onItsOwn ? said : QString());
        })) << (keys ? keys->objectName().toStdString() : "nothing has the keys");
        if (*c.gone) {
            QAccessibleInterface *list = QAccessible::queryAccessibleInterface(findNamed(scene.root, QStringLiteral("list")));
            ASSERT_TRUE(list);
            for (int i = 0; i < list->childCount(); ++i) {
                QAccessibleInterface *row = list->child(i);
                EXPECT_FALSE(row && row->text(QAccessible::Name) == QLatin1String(c.gone) && !row->state().invisible);
            }
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
